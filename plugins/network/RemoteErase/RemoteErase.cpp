/*
 * Deletes files from one folder of an FTP server and supplies the dialog that sets this up. A run
 * reads its parameters into the command's working values, checks the delete mode, gets the listing
 * and walks it once until the mode is satisfied or a deletion fails. Editing turns the working
 * values into a parameter list for the dialog and reads the saved list back. Both paths use the
 * same values object, so where a parameter is empty the dialog starts from what was set before.
 */
#include "RemoteErase.h"

#include "ProxySetup.h"

#include <limits>

namespace corvane::plugins::remoteerase {

namespace {
const QString kTag = QStringLiteral("ERROR_REMOTEERASE");
// Parameter numbers of host, user, password, port, timeout, passive flag, remote folder and the
// first proxy value. They must match the order in toParams, where ten values come before the proxy
// values, which therefore start at 11.
constexpr ConnectionParams kConnection{1, 2, 3, 4, 5, 6, 7, 11};
} // namespace

void RemoteEraseCommand::run(Work &w, const QStringList &data)
{
    FtpRun session(w, kTag);
    EraseValues &v = values;
    try {
        static_cast<ConnectionInputs &>(v) = readConnection(data, kConnection);
        v.mode = toInt16(data.value(8), QStringLiteral("<DeleteMode>"));
    } catch (const RunError &e) {
        session.errorPath(QString::fromUtf8(e.what()));
        return;
    }
    v.namedFile = data.value(9);
    v.caseSensitive = runFlag(data.value(10));
    // A mode nobody chose in the dialog must not delete every file.
    if (v.mode < 0 || v.mode > 2) {
        session.errorPath(QStringLiteral("Unknown delete mode [%1]: nothing deleted").arg(data.value(8)));
        return;
    }
    if (!session.openNonEmptyListing(v))
        return;
    const std::vector<RemoteFileEntry> &files = session.files;
    int count = 0;
    // false: the run took the error path.
    auto erase = [&](const RemoteFileEntry &e) {
        try {
            // A name that is not a plain file name is thrown into the same handler as a refusal by
            // the server, so it ends the run too. Files deleted before it stay deleted.
            if (!isSafeRemoteName(e.Name))
                throw FtpFailure(QStringLiteral("not a plain file name"));
            session.ftp.remove(e.Name);
        } catch (const FtpFailure &f) {
            w.fail(QStringLiteral("%1: Could not delete [%2] [%3]").arg(kTag, e.Name, f.description()));
            session.errorPath(f.description());
            return false;
        }
        w.info(QStringLiteral("File [%1] successfully deleted!").arg(e.Name));
        ++count;
        return true;
    };
    const Qt::CaseSensitivity cs = v.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (const RemoteFileEntry &e : files) {
        if (e.IsDirectory)
            continue;
        // The first match ends the search: with case ignored and a listing of A.txt then a.txt,
        // asking for a.txt deletes only A.txt. Without a match the loop runs out and the count is
        // reported as 0.
        if (v.mode == 2) {
            if (e.Name.compare(v.namedFile, cs) != 0)
                continue;
            if (!erase(e))
                return;
            break;
        }
        w.info(QStringLiteral("Deleting file [%1] on [%2:%3] ...").arg(e.Name, v.host, v.remoteDir));
        if (!erase(e))
            return;
        // Mode 0 stops after the first entry that is no directory; mode 1 goes on through the
        // listing.
        if (v.mode == 0)
            break;
    }
    w.info(QStringLiteral("Number of files deleted: %1").arg(count));
    session.close();
}

FormSpec setupForm()
{
    FormSpec spec;
    spec.formName = QStringLiteral("frmCommandRemoteErase");
    spec.title = QStringLiteral("Edit Command: RemoteErase");
    spec.frame = QStringLiteral("Command: RemoteErase");
    spec.paramCount = 15;
    spec.fields = connectionFields(kConnection, QStringLiteral("Remote-directory on FTP-Server :"));
    const std::vector<FormField> own{
        FormField::options(QStringLiteral("optDelete"), QStringLiteral("Delete Options"), 8,
                           {QStringLiteral("First File Found"), QStringLiteral("All Files"),
                            QStringLiteral("Specific File")}),
        FormField::text(QStringLiteral("txtSpecific"), QStringLiteral("Specific Filename :"), 9, false,
                        QStringLiteral("Picture1")),
        FormField::check(QStringLiteral("chkCaseSens"), QStringLiteral("Case Sensitive"), 10),
    };
    spec.fields.insert(spec.fields.end(), own.begin(), own.end());
    // The name and its case matter only for "Specific File".
    const QString specific = QStringLiteral("2");
    spec.rules = {
        FormRule::enableWhen({QStringLiteral("txtSpecific"), QStringLiteral("chkCaseSens")}, QStringLiteral("optDelete"),
                             {specific}),
        FormRule::requireWhen({QStringLiteral("txtSpecific")}, QStringLiteral("optDelete"), {specific}),
    };
    finishFtpForm(spec);
    return spec;
}

QStringList toParams(const EraseValues &v)
{
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // The order is the parameter numbering from 1. A mode outside 0 to 2, such as 7, is written as
    // 0 so that the dialog has an option to show.
    QStringList p{v.host,
                  v.user,
                  v.password,
                  QString::number(v.port),
                  QString::number(v.timeout),
                  flag(v.passive),
                  v.remoteDir,
                  QString::number(v.mode >= 0 && v.mode <= 2 ? v.mode : 0),
                  v.namedFile,
                  flag(v.caseSensitive)};
    return p + proxyParams(v.proxy);
}

void takeSetupParams(EraseValues &v, const QStringList &d)
{
    const SetupReader r(d);
    takeConnectionSetup(d, kConnection, v);
    r.number(8, v.mode, QStringLiteral("<DeleteMode>"), -32768, 32767);
    r.text(9, v.namedFile);
    r.flag(10, v.caseSensitive);
}

std::optional<QStringList> RemoteEraseCommand::edit(const SetupContext &context, const QStringList &data)
{
    EraseValues &v = values;
    takeSetupParams(v, data);
    showDefaults(v);
    std::optional<QStringList> saved = runFtpSetupForm(setupForm(), context, QStringList{QString()} + toParams(v), v.proxy);
    if (!saved)
        return std::nullopt;
    // The saved list holds parameter 1 at index 0; the blank in front makes index and parameter
    // number agree again.
    const QStringList d = QStringList{QString()} + *saved;
    EraseValues next = v;
    takeSetupParams(next, d);
    next.remoteDir = trimRemoteDir(d.value(7));
    // An empty parameter does not replace a value in takeSetupParams, so a name cleared in the
    // dialog must be copied here or the old one would return.
    next.namedFile = d.value(9);
    v = next;
    return toParams(v);
}

} // namespace corvane::plugins::remoteerase
