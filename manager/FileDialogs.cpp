/*
 * Translates a FileDialogRequest into the arguments of the shared open or save dialog and returns
 * the resulting path. The scripted variant shows nothing: it records the request and hands out
 * prepared answers in order.
 */
#include "manager/FileDialogs.h"

namespace corv {

QtFileDialogs::QtFileDialogs(QWidget *owner) : QtFileDialogs(corvane::defaultFileDialogs(), owner) {}

QtFileDialogs::QtFileDialogs(corvane::FileDialogs &dialogs, QWidget *owner) : dialogs_(dialogs), owner_(owner) {}

QStringList QtFileDialogs::nameFilters(const QString &filter)
{
    return corvane::qtNameFilters(filter);
}

QString QtFileDialogs::run(const FileDialogRequest &r)
{
    // Each branch passes on only the flag that fits it: overwritePrompt for saving, mustExist for
    // opening.
    if (r.save) {
        corvane::SaveDialogArgs a;
        a.fileName = r.fileName;
        a.overwritePrompt = r.overwritePrompt;
        a.filter = r.filter;
        a.filterIndex = r.filterIndex;
        a.initialDir = r.initialFolder;
        a.title = r.title;
        a.defaultExt = r.defaultExtension;
        a.owner = owner_;
        // fileName goes in as the preselection and comes back as the choice, so the result
        // decides: false gives an empty string, not the preselected name.
        return corvane::showSaveDialog(dialogs_, a) ? a.fileName : QString();
    }
    corvane::OpenDialogArgs a;
    a.fileName = r.fileName;
    a.fileMustExist = r.mustExist;
    a.hideReadOnly = true;
    a.filter = r.filter;
    a.filterIndex = r.filterIndex;
    a.initialDir = r.initialFolder;
    a.title = r.title;
    a.defaultExt = r.defaultExtension;
    a.owner = owner_;
    return corvane::showOpenDialog(dialogs_, a) ? a.fileName : QString();
}

QString ScriptedFileDialogs::run(const FileDialogRequest &request)
{
    requests.push_back(request);
    return answers.isEmpty() ? QString() : answers.takeFirst();
}

} // namespace corv
