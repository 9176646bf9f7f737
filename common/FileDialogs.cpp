/*
 * Turns open, save and folder requests given as plain strings into dialog runs, and the answers
 * back into strings. The show functions work out the flags, build a request and hand it to
 * whichever FileDialogs object the caller passes, so real windows and queued answers follow the
 * same path. The argument structs serve both ways: their fields are read into the request first
 * and then overwritten with the result. Filters go through the NUL-separated list before they
 * become Qt name filters, so both forms split a filter at the same characters.
 */
#include "common/FileDialogs.h"

#include "core/MessageBoxes.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace corvane {

namespace {

constexpr QChar kNul(u'\0');

// Description/pattern pairs of a filter, read from its dialog list up to
// the empty entry that ends it.
std::vector<std::pair<QString, QString>> filterPairs(const QString &filter)
{
    // "Text|*.txt" splits into "Text", "*.txt", "", "" and gives one pair. An empty filter gives
    // only empty entries and so no pair.
    const QStringList items = filterToNulList(filter).split(kNul);
    std::vector<std::pair<QString, QString>> pairs;
    for (int i = 0; i + 1 < items.size(); i += 2) {
        if (items[i].isEmpty())
            break;
        pairs.emplace_back(items[i], items[i + 1]);
    }
    return pairs;
}

// The suffix Qt appends: the first of "exe;com" and the like; wildcards
// ("*") mean none.
QString defaultSuffix(const QString &defaultExt)
{
    QString ext = defaultExt.section(QLatin1Char(';'), 0, 0).trimmed();
    // Leading dots go, so ".txt;.log" gives "txt".
    while (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    if (ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?')))
        return {};
    return ext;
}

} // namespace

// ------------------------------------------------------------------ texts

QString cancelMarker()
{
    // The marker is not an empty string: isEmpty() is false for it, and isCancelled() tests its
    // length instead.
    return QString(kNul);
}

QString trimAtNull(const QString &text)
{
    const qsizetype at = text.indexOf(kNul);
    return at < 0 ? text : text.left(at);
}

QString filterToNulList(const QString &filter)
{
    QString out = filter;
    for (QChar &c : out)
        if (c == QLatin1Char('|') || c == QLatin1Char(':'))
            c = kNul;
    // The two closing NULs leave an empty entry after the last pattern, which is where filterPairs
    // stops.
    out += kNul;
    out += kNul;
    return out;
}

QStringList qtNameFilters(const QString &filter)
{
    QStringList out;
    for (const auto &[description, pattern] : filterPairs(filter)) {
        QString desc = description;
        // The patterns are appended in parentheses below, so the description's own are cut first:
        // "All files (*.*)|*.*" becomes "All files (*)". A description that starts with a
        // parenthesis is kept whole, as cutting it would leave nothing.
        const qsizetype paren = desc.indexOf(QLatin1Char('('));
        if (paren > 0)
            desc = desc.left(paren);
        desc = desc.trimmed();
        QStringList patterns;
        for (QString p : pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            p = p.trimmed();
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
            if (!p.isEmpty() && !patterns.contains(p))
                patterns << p;
        }
        if (patterns.isEmpty())
            continue; // matches nothing
        out << desc + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

// ------------------------------------------------------------ Qt dialogs

FileDialogAnswer QtFileDialogs::runFileDialog(const FileDialogRequest &r)
{
    FileDialogAnswer answer;
    // Set before the early returns, so a cancelled answer still carries the requested index.
    answer.filterIndex = r.filterIndex;
    if (!hasDisplay())
        return answer;
    QFileDialog dlg(r.owner, r.title, r.initialDir);
    dlg.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (r.save)
        dlg.setFileMode(QFileDialog::AnyFile);
    else if (r.flags & DialogFlag::AllowMultiSelect)
        dlg.setFileMode(QFileDialog::ExistingFiles);
    else
        dlg.setFileMode((r.flags & DialogFlag::FileMustExist) ? QFileDialog::ExistingFile
                                                              : QFileDialog::AnyFile);
    // Qt asks before overwriting unless told not to, so the flag is passed on inverted.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !(r.flags & DialogFlag::OverwritePrompt));
    const QStringList filters = qtNameFilters(r.filter);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        // The index is 1-based and the list 0-based. A value outside the list, such as the -1 a
        // cancelled open dialog leaves behind, preselects nothing.
        if (r.filterIndex >= 1 && r.filterIndex <= filters.size())
            dlg.selectNameFilter(filters.at(r.filterIndex - 1));
    }
    const QString suffix = defaultSuffix(r.defaultExt);
    if (!suffix.isEmpty())
        dlg.setDefaultSuffix(suffix);
    if (!r.fileName.isEmpty())
        dlg.selectFile(r.fileName);
    if (dlg.exec() != QDialog::Accepted)
        return answer;
    answer.files = dlg.selectedFiles();
    answer.accepted = !answer.files.isEmpty();
    // Without filters nothing is found and the requested index stays; a match at position 1 is
    // reported as 2.
    const qsizetype used = filters.indexOf(dlg.selectedNameFilter());
    if (used >= 0)
        answer.filterIndex = int(used) + 1;
    return answer;
}

QString QtFileDialogs::runFolderDialog(const FolderDialogRequest &r)
{
    if (!hasDisplay())
        return {};
    QFileDialog dlg(r.owner, r.title);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    if (!r.initialFolder.isEmpty())
        dlg.setDirectory(r.initialFolder);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().first();
}

FileDialogs &defaultFileDialogs()
{
    // Built on the first call and shared by all callers, who must not delete it.
    static QtFileDialogs dialogs;
    return dialogs;
}

// ------------------------------------------------------- scripted dialogs

void ScriptedFileDialogs::choose(const QString &path, int filterIndex)
{
    FileDialogAnswer a;
    a.accepted = true;
    a.files = {path};
    a.filterIndex = filterIndex;
    fileAnswers.push_back(a);
}

void ScriptedFileDialogs::cancel()
{
    // A default answer is not accepted. Queuing it keeps a cancel in its place between two
    // choices, which an empty queue cannot do.
    fileAnswers.push_back(FileDialogAnswer{});
}

FileDialogAnswer ScriptedFileDialogs::runFileDialog(const FileDialogRequest &request)
{
    // Recorded before the queue is looked at, so a request that finds no answer can still be
    // inspected.
    fileRequests.push_back(request);
    if (fileAnswers.empty())
        return {};
    FileDialogAnswer a = fileAnswers.front();
    fileAnswers.pop_front();
    return a;
}

QString ScriptedFileDialogs::runFolderDialog(const FolderDialogRequest &request)
{
    folderRequests.push_back(request);
    return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
}

// -------------------------------------------------------------- routines

int openDialogFlags(const OpenDialogArgs &a)
{
    // The switches only add bits; a false one does not clear a bit the caller set in flags. With
    // flags 0x21 and multiSelect, the hook bit is dropped and the result is 0x201.
    int flags = a.flags & ~(DialogFlag::EnableHook | DialogFlag::EnableTemplate);
    if (a.fileMustExist)
        flags |= DialogFlag::FileMustExist;
    if (a.multiSelect)
        flags |= DialogFlag::AllowMultiSelect;
    if (a.readOnly)
        flags |= DialogFlag::ReadOnly;
    if (a.hideReadOnly)
        flags |= DialogFlag::HideReadOnly;
    return flags;
}

int saveDialogFlags(const SaveDialogArgs &a)
{
    int flags = a.flags & ~(DialogFlag::EnableHook | DialogFlag::EnableTemplate);
    if (a.overwritePrompt)
        flags |= DialogFlag::OverwritePrompt;
    // The read-only box is hidden in every save dialog; with overwritePrompt alone the result is
    // 0x6.
    return flags | DialogFlag::HideReadOnly;
}

namespace {

// Runs one open or save dialog and fills the out-values; cancelFilterIndex
// is what a cancelled dialog leaves in filterIndex.
template <typename Args>
bool runFileDialog(FileDialogs &dialogs, Args &args, bool save, int flags, int cancelFilterIndex)
{
    FileDialogRequest r;
    r.save = save;
    r.owner = args.owner;
    r.title = args.title;
    r.initialDir = args.initialDir;
    r.defaultExt = args.defaultExt;
    // A cancel marker left by an earlier call becomes empty here, so reusing the same arguments
    // preselects no file.
    r.fileName = trimAtNull(args.fileName);
    r.filter = args.filter;
    r.filterIndex = args.filterIndex;
    r.flags = flags;
    const FileDialogAnswer answer = dialogs.runFileDialog(r);
    const QString chosen = answer.files.isEmpty() ? QString() : trimAtNull(answer.files.first());
    // An accepted answer without a usable path counts as cancelled, so callers never get true with
    // an empty fileName.
    if (!answer.accepted || chosen.isEmpty()) {
        args.fileName = cancelMarker();
        args.fileTitle = cancelMarker();
        args.flags = 0;
        args.filterIndex = cancelFilterIndex;
        return false;
    }
    args.fileName = chosen;
    args.fileTitle = QFileInfo(chosen).fileName();
    args.filterIndex = answer.filterIndex;
    args.flags = flags | (answer.readOnlyTicked ? DialogFlag::ReadOnly : 0);
    return true;
}

} // namespace

bool showOpenDialog(FileDialogs &dialogs, OpenDialogArgs &args)
{
    // The flags are computed from args before the run replaces args.flags with the resulting ones.
    const bool ok = runFileDialog(dialogs, args, false, openDialogFlags(args), -1);
    if (ok && (args.flags & DialogFlag::ReadOnly))
        args.readOnly = true;
    return ok;
}

bool showSaveDialog(FileDialogs &dialogs, SaveDialogArgs &args)
{
    return runFileDialog(dialogs, args, true, saveDialogFlags(args), 0);
}

QString showFolderDialog(FileDialogs &dialogs, QWidget *owner, const QString &title,
                         const QString &initialFolder)
{
    return trimAtNull(dialogs.runFolderDialog(FolderDialogRequest{owner, title, initialFolder}));
}

QString browseFolder(FileDialogs &dialogs, QWidget *owner, const QString &title,
                     const QString &initialFolder)
{
    const QString chosen = showFolderDialog(dialogs, owner, title, initialFolder);
    // An empty answer means cancelled, so the caller gets its starting folder back and cannot tell
    // a cancel from choosing that folder again.
    return chosen.isEmpty() ? initialFolder : chosen;
}

QString emptyBoxStartFolder()
{
    return QDir::homePath();
}

QString browseFolderForBox(FileDialogs &dialogs, QWidget *owner, const QString &title,
                           const QString &boxText)
{
    // An empty box bypasses browseFolder, which would return the home folder on cancel and so fill
    // a box the user left empty.
    if (boxText.isEmpty())
        return showFolderDialog(dialogs, owner, title, emptyBoxStartFolder());
    return browseFolder(dialogs, owner, title, boxText);
}

} // namespace corvane
