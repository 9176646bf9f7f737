/*
 * Lists a directory on an FTP server, logs the first file or directory found and the number of all
 * of that kind, and stores name, size, permission and count in script variables where asked. The
 * command object's values are shared by run and dialog: a run overlays them with the parameters it
 * is given, and the dialog loads, shows and replaces them. Parameter positions stand in a few
 * constants, used for reading and for building the form, while the writer relies on its own order
 * matching them.
 */
#include "RemoteCatalog.h"

#include "ProxySetup.h"

#include <limits>

namespace corvane::plugins::remotecatalog {

namespace {
const QString kTag = QStringLiteral("ERROR_REMOTECATALOG");
// The last position, 15, is where the proxy's values begin, between the count group and the size
// group.
constexpr ConnectionParams kConnection{1, 2, 3, 4, 5, 6, 7, 15};

// Where each save group lives in the line: flag, scope, number.
struct GroupParams {
    int flag, scope, number;
};
// Positions 15 to 19 between kCount and kSize belong to the proxy, so the groups do not follow
// each other without a gap.
constexpr GroupParams kName{9, 10, 11}, kCount{12, 13, 14}, kSize{20, 21, 22}, kPerm{23, 24, 25};

// A run's reading of a group: the flag is on for any text but "0" and the
// empty one (a short line switches no saving on); scope and number keep
// their working values when empty.
void readGroup(const QStringList &d, const GroupParams &at, SaveGroup &g)
{
    // The flag is set anew by each run, unlike scope and number: with an empty flag the group is
    // off, even if an earlier run had it on.
    g.on = !d.value(at.flag).isEmpty() && runFlag(d.value(at.flag));
    if (!d.value(at.scope).isEmpty())
        g.scope = d.value(at.scope);
    if (!d.value(at.number).isEmpty())
        g.number = toInt16(d.value(at.number), QStringLiteral("<VariableNumber>"));
}

// The dialog's counterpart of readGroup for the same three positions. It leaves the checks to the
// SetupReader and gives it the signed 16-bit range for the number.
void setupGroup(const SetupReader &r, const GroupParams &at, SaveGroup &g)
{
    r.flag(at.flag, g.on);
    r.text(at.scope, g.scope);
    r.number(at.number, g.number, QStringLiteral("<VariableNumber>"), -32768, 32767);
}

} // namespace

void RemoteCatalogCommand::run(Work &w, const QStringList &data)
{
    FtpRun session(w, kTag);
    CatalogValues &v = values;
    try {
        // Assigns only the connection part of the values, so list kind and save groups keep what
        // they held until the lines below change them. Reading writes straight into the shared
        // values; what was read before an error stays.
        static_cast<ConnectionInputs &>(v) = readConnection(data, kConnection);
        // An empty parameter keeps the list kind of the run or dialog before.
        if (!data.value(8).isEmpty())
            v.listKind = toInt16(data.value(8), QStringLiteral("<ListKind>"));
        readGroup(data, kName, v.name);
        readGroup(data, kCount, v.count);
        readGroup(data, kSize, v.size);
        readGroup(data, kPerm, v.perm);
    } catch (const RunError &e) {
        session.errorPath(QString::fromUtf8(e.what()));
        return;
    }
    if (!session.openNonEmptyListing(v))
        return;
    // A reference into the session, which therefore has to outlive the loop.
    const std::vector<RemoteFileEntry> &files = session.files;
    // Any number but 0 means directories here.
    const bool directories = v.listKind != 0;
    const QString where = v.host + QLatin1Char(':') + v.remoteDir;
    int count = 0;
    try {
        for (const RemoteFileEntry &e : files) {
            if (e.IsDirectory != directories)
                continue;
            // Only the first entry of the wanted kind is logged and stored; the others are just
            // counted. With files a and b and directory c, a file listing reports a and a total of
            // 2.
            if (++count > 1)
                continue;
            if (directories)
                w.info(QStringLiteral("Found directory [%1] in [%2]").arg(e.Name, where));
            else
                w.info(QStringLiteral("Found file [%1] (%2 Bytes) in [%3]").arg(e.Name, e.Size, where));
            if (v.name.on)
                w.setVariable(QString::number(v.name.number), v.name.scope, e.Name);
            if (!directories && v.size.on)
                w.setVariable(QString::number(v.size.number), v.size.scope, e.Size);
            if (v.perm.on)
                w.setVariable(QString::number(v.perm.number), v.perm.scope, e.Permission);
        }
        w.info(QStringLiteral("Total number of %1 found in [%2] : %3")
                   .arg(directories ? QStringLiteral("directories") : QStringLiteral("files"), where)
                   .arg(count));
        // Written even when nothing matched, then as "0"; the name, size and permission variables
        // are left untouched in that case.
        if (v.count.on)
            w.setVariable(QString::number(v.count.number), v.count.scope, QString::number(count));
    } catch (const RunError &e) {
        session.errorPath(QString::fromUtf8(e.what()));
        return;
    }
    session.close();
}

FormSpec setupForm()
{
    FormSpec spec;
    spec.formName = QStringLiteral("frmCommandRemoteCatalog");
    spec.title = QStringLiteral("Edit Command: RemoteCatalog");
    spec.frame = QStringLiteral("Command: RemoteCatalog");
    spec.paramCount = 25;
    const QStringList scopes{QStringLiteral("LOCAL"), QStringLiteral("GLOBAL")};
    // Adds one save group: box, scope and variable number, with the rules that the box enables the
    // other two and, when ticked, requires a number. It captures spec by reference and appends to
    // it.
    auto group = [&](const QString &check, const QString &label, const QString &list, const QString &opt,
                     const QString &frame, const GroupParams &at) {
        spec.fields.push_back(FormField::check(check, label, at.flag));
        spec.fields.push_back(FormField::options(opt, frame, at.scope, scopes, FormField::Store::Text));
        spec.fields.push_back(FormField::variableNumber(list, frame, at.number));
        spec.rules.push_back(FormRule::enableWhen({list, opt}, check));
        spec.rules.push_back(FormRule::requireWhen({list}, check));
    };
    // This assignment replaces the whole field list, so it must come before the first call of
    // group.
    spec.fields = connectionFields(kConnection, QStringLiteral("Remote-directory on FTP-Server :"));
    spec.fields.push_back(
        FormField::options(QStringLiteral("optList"), QStringLiteral("List Configuration"), 8,
                           {QStringLiteral("List Files"), QStringLiteral("List Directories")}));
    group(QStringLiteral("chkSaveFilename"), QStringLiteral("Save Name"), QStringLiteral("cmbVarNum"),
          QStringLiteral("optNameScope"), QStringLiteral("Save File/Directory Name"), kName);
    group(QStringLiteral("chkSaveNumfiles"), QStringLiteral("Save NumFiles"), QStringLiteral("cmbVarNumfiles"),
          QStringLiteral("optNumScope"), QStringLiteral("Save Number of Files/Directories"), kCount);
    group(QStringLiteral("chkSaveSize"), QStringLiteral("Save Filesize"), QStringLiteral("cmbSaveSizeVarNum"),
          QStringLiteral("optSizeScope"), QStringLiteral("Save Filesize"), kSize);
    group(QStringLiteral("chkSavePerm"), QStringLiteral("Save Perm."), QStringLiteral("cmbSavePermVarNum"),
          QStringLiteral("optPermScope"), QStringLiteral("Save Permission"), kPerm);
    // Directories have no size: listing them unticks and disables its frame.
    const QString list = QStringLiteral("optList"), files = QStringLiteral("0");
    // "0" and "1" are the stored values of optList, for files and directories. The size group's
    // number and scope thus appear in two enabling rules, one for its own box and one for the list
    // kind.
    spec.rules.push_back(FormRule::clearWhen({QStringLiteral("chkSaveSize")}, list, {QStringLiteral("1")}));
    spec.rules.push_back(FormRule::enableWhen(
        {QStringLiteral("chkSaveSize"), QStringLiteral("cmbSaveSizeVarNum"), QStringLiteral("optSizeScope")}, list,
        {files}));
    finishFtpForm(spec);
    return spec;
}

// The order is the parameter order: eight values up to the list kind, name at 9 to 11, count at 12
// to 14, proxy, size at 20 to 22, permission at 23 to 25. proxyParams must therefore give exactly
// five texts, or the groups behind it shift. There is no leading slot, so parameter 1 is at index
// 0.
QStringList toParams(const CatalogValues &v)
{
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    auto group = [&](const SaveGroup &g) { return QStringList{flag(g.on), g.scope, QString::number(g.number)}; };
    QStringList p{v.host, v.user, v.password, QString::number(v.port), QString::number(v.timeout), flag(v.passive),
                  v.remoteDir, QString::number(v.listKind)};
    p += group(v.name);
    p += group(v.count);
    p += proxyParams(v.proxy);
    p += group(v.size);
    p += group(v.perm);
    return p;
}

// Expects a list with parameter 1 at index 1; edit puts an empty entry in front of what toParams
// or the dialog gives.
void takeSetupParams(CatalogValues &v, const QStringList &d)
{
    const SetupReader r(d);
    takeConnectionSetup(d, kConnection, v);
    r.number(8, v.listKind, QStringLiteral("<ListKind>"), -32768, 32767);
    setupGroup(r, kName, v.name);
    setupGroup(r, kCount, v.count);
    setupGroup(r, kSize, v.size);
    setupGroup(r, kPerm, v.perm);
}

std::optional<QStringList> RemoteCatalogCommand::edit(const SetupContext &context, const QStringList &data)
{
    CatalogValues &v = values;
    // The stored line goes into the shared values before the dialog opens, so they stay loaded
    // even when the user cancels.
    takeSetupParams(v, data);
    showDefaults(v);
    QStringList shown = QStringList{QString()} + toParams(v);
    // The dialog has just two options, so any kind other than 1 is shown as files.
    shown[8] = v.listKind == 1 ? QStringLiteral("1") : QStringLiteral("0");
    std::optional<QStringList> saved = runFtpSetupForm(setupForm(), context, shown, v.proxy);
    if (!saved)
        return std::nullopt;
    const QStringList d = QStringList{QString()} + *saved;
    // The answers are read into a copy, which replaces the shared values only at the end; an
    // exception on the way leaves those as they were.
    CatalogValues next = v;
    takeSetupParams(next, d);
    next.remoteDir = trimRemoteDir(d.value(7));
    // Directories have no size to save.
    if (next.listKind == 1)
        next.size.on = false;
    v = next;
    // Returns the list rebuilt from the values, not the dialog's own texts, so the trimmed
    // directory and the size flag switched off for directories are what gets saved.
    return toParams(v);
}

} // namespace corvane::plugins::remotecatalog
