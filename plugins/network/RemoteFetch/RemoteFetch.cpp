/*
 * Downloads files from an FTP folder into a local one, optionally deleting each from the server
 * afterwards and putting a file name into a script variable. A run builds a complete set of values
 * from its parameters, opens the session with the name filter and passes the chosen entries of the
 * listing one by one to a transfer step, which also decides whether the run may go on. The dialog
 * path fills the same working values, settles options that exclude each other, shows them and
 * takes the saved parameters back. Parameter numbers tie the two paths together, so reading,
 * writing and form fields must change as one.
 */
#include "RemoteFetch.h"

#include "ProxySetup.h"

#include "core/FileSystem.h"

#include <QDateTime>
#include <algorithm>
#include <limits>

namespace corvane::plugins::remotefetch {

namespace {
const QString kTag = QStringLiteral("ERROR_REMOTEFETCH");
// The last number, 5, is the transfer type, which sits between port and timeout. The proxy values
// start at 13 and fill the gap up to parameter 18, where the variable settings begin.
constexpr ConnectionParams kConnection{1, 2, 3, 4, 6, 7, 8, 13, 5};

// A run reads every parameter; a number that does not convert fails it.
FetchValues runValues(const QStringList &d)
{
    // Starting from defaults leaves nothing over from an earlier run or dialog. The caller assigns
    // only a finished result, so a number that fails to convert leaves the working values as they
    // were.
    FetchValues v;
    static_cast<ConnectionInputs &>(v) = readConnection(d, kConnection);
    v.transferType = toNumber(d.value(5), QStringLiteral("<TransferType>"), 0, 2);
    v.localDir = d.value(9);
    v.deleteAfter = runFlag(d.value(10));
    v.all = runFlag(d.value(11));
    v.overwrite = runFlag(d.value(12));
    v.saveName = runFlag(d.value(18));
    v.scope = d.value(19);
    // Converted even when no name is to be saved, so an unreadable number fails the run either
    // way.
    v.varNumber = toInt16(d.value(20), QStringLiteral("<VariableNumber>"));
    v.named = runFlag(d.value(21));
    v.namedFile = d.value(22);
    v.filter = d.value(23);
    return v;
}

} // namespace

void RemoteFetchCommand::run(Work &w, const QStringList &data)
{
    FtpRun session(w, kTag);
    try {
        values = runValues(data);
    } catch (const RunError &e) {
        session.errorPath(QString::fromUtf8(e.what()));
        return;
    }
    FetchValues &v = values;
    if (!session.open(v, true, splitNameFilter(v.filter)))
        return;
    const std::vector<RemoteFileEntry> &files = session.files;
    if (files.empty())
        w.info(QStringLiteral("No files found."));
    else
        w.info(QStringLiteral("Number of files & directories found: %1").arg(files.size()));
    // The test for empty is needed because all_of is true for an empty range. An empty listing
    // thus goes on to the closing report of 0 downloads, while a listing of directories alone ends
    // here without that report.
    const bool onlyDirectories =
        !files.empty() && std::all_of(files.begin(), files.end(), [](const auto &e) { return e.IsDirectory; });
    if (onlyDirectories) {
        session.close();
        return;
    }

    int downloaded = 0;
    // false: the run took the error path and ends.
    auto transfer = [&](const RemoteFileEntry &e) -> bool {
        // The name comes from the server and becomes the end of a local path, so one with path
        // parts could lead outside the local folder. Such an entry is skipped with a warning and
        // does not fail the run.
        if (!isSafeRemoteName(e.Name)) {
            w.warning(QStringLiteral("Refused remote name [%1]: it is no plain file name").arg(e.Name));
            return true;
        }
        // A slash is added only where it is missing: both "in" and "in/" give "in/a.txt".
        const QString local =
            v.localDir + (v.localDir.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + e.Name;
        if (!v.overwrite && corvane::fs::pathExists(local)) {
            w.info(QStringLiteral("Skipped file [%1] - file exists and OVERWRITE=Off").arg(e.Name));
            return true;
        }
        w.info(QStringLiteral("Downloading [%1] to [%2] (%3 Bytes) ...").arg(e.Name, local, e.Size));
        session.ftp.transferType = v.transferType;
        // The clock counts whole seconds, so a quick transfer can give rateText an elapsed time of
        // 0.
        const qint64 start = QDateTime::currentSecsSinceEpoch();
        qint64 bytes = 0;
        try {
            // The only copy must be on disk before the server's goes.
            bytes = session.ftp.get(e.Name, local, v.overwrite, e.Size.toLongLong(), v.deleteAfter);
        } catch (const FtpFailure &f) {
            w.fail(QStringLiteral("%1: Could not download [%2] [%3]").arg(kTag, e.Name, f.description()));
            // The state after the failure decides what follows: with 2 the failure is logged and
            // the loop may go on to other files, with anything else the run ends on the error
            // path.
            if (session.ftp.state() != 2) {
                session.errorPath(f.description());
                return false;
            }
            return true;
        }
        ++downloaded;
        w.info(QStringLiteral("Downloaded [%1] %2 kBps")
                   .arg(e.Name, rateText(bytes, QDateTime::currentSecsSinceEpoch() - start)));
        // Reached only when the download did not throw. If the deletion fails and the state is
        // still 2, the file remains counted as downloaded and its name can still go into the
        // variable.
        if (v.deleteAfter) {
            w.info(QStringLiteral("Deleting remote-file [%1] ...").arg(e.Name));
            try {
                session.ftp.remove(e.Name);
            } catch (const FtpFailure &f) {
                w.fail(QStringLiteral("%1: Could not delete [%2] [%3]").arg(kTag, e.Name, f.description()));
                if (session.ftp.state() != 2) {
                    session.errorPath(f.description());
                    return false;
                }
            }
        }
        // A name is stored only when the run is after a single file. A named file outranks the all
        // flag here just as it does in the loop below.
        if (v.saveName && (v.named || !v.all)) {
            try {
                w.setVariable(QString::number(v.varNumber), v.scope, e.Name);
            } catch (const RunError &r) {
                session.errorPath(QString::fromUtf8(r.what()));
                return false;
            }
        }
        return true;
    };

    for (const RemoteFileEntry &e : files) {
        // The name must match exactly, including case.
        if (e.IsDirectory || (v.named && e.Name != v.namedFile))
            continue;
        if (!transfer(e))
            return;
        // In first-file mode one attempt is enough, whatever came of it. If the first file already
        // exists locally and overwriting is off, it is skipped, no second file is tried and the
        // count stays 0.
        if (!v.named && !v.all)
            break;
    }
    w.info(QStringLiteral("Number of files downloaded : %1").arg(downloaded));
    session.close();
}

// ---------------------------------------------------------------- setup

FormSpec setupForm()
{
    FormSpec spec;
    spec.formName = QStringLiteral("frmCommandRemoteFetch");
    spec.title = QStringLiteral("Edit Command: RemoteFetch");
    spec.frame = QStringLiteral("Command: RemoteFetch");
    spec.paramCount = 23;
    spec.fields = connectionFields(kConnection, QStringLiteral("Remote-directory :"));
    const std::vector<FormField> own{
        FormField::text(QStringLiteral("txtLocalDir"), QStringLiteral("Local-directory to Copy File to :"), 9, true,
                        QStringLiteral("Picture1"), QStringLiteral("cmdBrowseDestination"), QStringLiteral("FOLDER")),
        FormField::check(QStringLiteral("chkAutoDelete"), QStringLiteral("Automatically Delete Remote File After Copy"),
                         10),
        FormField::check(QStringLiteral("chkProcesAll"), QStringLiteral("Process All Remote Files"), 11),
        FormField::options(QStringLiteral("optLocalExists"), QStringLiteral("If Localfile Exists"), 12,
                           {QStringLiteral("Skip"), QStringLiteral("Overwrite")}),
        FormField::check(QStringLiteral("chkSaveFilename"), QStringLiteral("Put Filename in Variable :"), 18),
        FormField::options(QStringLiteral("optScope"), QStringLiteral("Save Filename"), 19,
                           {QStringLiteral("LOCAL"), QStringLiteral("GLOBAL")}, FormField::Store::Text),
        FormField::variableNumber(QStringLiteral("cmbVarNum"), QStringLiteral("Variable :"), 20),
        FormField::check(QStringLiteral("chkCopySpecific"), QStringLiteral("Copy Specific File"), 21),
        FormField::text(QStringLiteral("txtSpecificFilename"), QStringLiteral("Specific Filename :"), 22, false,
                        QStringLiteral("Picture5")),
        FormField::text(QStringLiteral("txtFilter"), QStringLiteral("Filter :"), 23, false),
    };
    spec.fields.insert(spec.fields.end(), own.begin(), own.end());
    // The tooltip belongs to the filter, which has to stay the last field in the list above for
    // this to reach it.
    spec.fields.back().tooltip = QStringLiteral("separate filters by ;");
    const QString all = QStringLiteral("chkProcesAll"), named = QStringLiteral("chkCopySpecific"),
                  name = QStringLiteral("txtSpecificFilename"), save = QStringLiteral("chkSaveFilename");
    spec.rules = {
        // All files never name one file for a variable.
        FormRule::clearWhen({save}, all),
        FormRule::enableWhen({save}, all, {QStringLiteral("0")}),
        // One named file excludes all files and the filter.
        FormRule::enableWhen({name}, named),
        FormRule::requireWhen({name}, named),
        FormRule::clearWhen({all}, named),
        FormRule::clearWhen({name}, named, {QStringLiteral("0")}),
        FormRule::enableWhen({all, QStringLiteral("txtFilter")}, named, {QStringLiteral("0")}),
        // "If Localfile Exists" needs a local folder.
        FormRule::enableWhen({QStringLiteral("optLocalExists")}, QStringLiteral("txtLocalDir"), {QString()}).negated(),
        FormRule::enableWhen({QStringLiteral("cmbVarNum"), QStringLiteral("optScope")}, save),
        FormRule::requireWhen({QStringLiteral("cmbVarNum")}, save),
    };
    finishFtpForm(spec);
    return spec;
}

QStringList toParams(const FetchValues &v)
{
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // Twelve values come first, then the proxy values, then parameters 18 to 23. Moving one shifts
    // the numbers that runValues, takeSetupParams and the form rely on.
    QStringList p{v.host,        v.user,       v.password, QString::number(v.port), QString::number(v.transferType),
                  QString::number(v.timeout), flag(v.passive), v.remoteDir, v.localDir, flag(v.deleteAfter),
                  flag(v.all),   flag(v.overwrite)};
    p += proxyParams(v.proxy);
    p << flag(v.saveName) << v.scope << QString::number(v.varNumber) << flag(v.named) << v.namedFile << v.filter;
    return p;
}

void takeSetupParams(FetchValues &v, const QStringList &d)
{
    const SetupReader r(d);
    takeConnectionSetup(d, kConnection, v);
    // An empty transfer type becomes 1 instead of keeping the earlier working value.
    if (d.value(5).isEmpty())
        v.transferType = 1;
    else
        r.number(5, v.transferType, QStringLiteral("<TransferType>"), 0, 2);
    r.text(9, v.localDir);
    r.flag(10, v.deleteAfter);
    r.flag(11, v.all);
    r.flag(12, v.overwrite);
    r.flag(18, v.saveName);
    r.text(19, v.scope);
    r.number(20, v.varNumber, QStringLiteral("<VariableNumber>"), -32768, 32767);
    r.flag(21, v.named);
    r.text(22, v.namedFile);
    r.text(23, v.filter);
}

void takeSaved(FetchValues &v, const QStringList &s)
{
    QStringList d = QStringList{QString()} + s;
    // Changes are gathered in a copy, and the working values are replaced in one step at the end.
    FetchValues next = v;
    takeSetupParams(next, d);
    // Texts the user emptied are empty now.
    next.localDir = d.value(9);
    next.scope = d.value(19);
    next.namedFile = d.value(22);
    // An emptied filter is stored as the pattern the dialog shows by default.
    next.filter = d.value(23).isEmpty() ? QStringLiteral("*") : d.value(23);
    next.remoteDir = trimRemoteDir(d.value(8));
    v = next;
}

std::optional<QStringList> RemoteFetchCommand::edit(const SetupContext &context, const QStringList &data)
{
    FetchValues &v = values;
    takeSetupParams(v, data);
    // What the dialog shows for values never set.
    showDefaults(v);
    if (v.filter.isEmpty())
        v.filter = QStringLiteral("*");
    // The order of these two steps matters. With named, all and saveName set together, all is
    // cleared first, so saveName survives; the other way round the name would no longer be saved.
    if (v.named)
        v.all = false;
    if (v.all)
        v.saveName = false;
    std::optional<QStringList> saved = runFtpSetupForm(setupForm(), context, QStringList{QString()} + toParams(v), v.proxy);
    if (!saved)
        return std::nullopt;
    takeSaved(v, *saved);
    return toParams(v);
}

} // namespace corvane::plugins::remotefetch
