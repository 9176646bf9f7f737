/*
 * Turns the browse and picker requests of a setup dialog into calls of the shared dialogs and the
 * placeholder menu. A file or folder request carries the current text and gets back the text to
 * keep, so cancelling returns what was passed in. addDefaultChoosers fills the hook slots that are
 * still empty, which leaves a hook set earlier in force. The lambdas fetch the default dialogs
 * when they run, not when they are installed.
 */
#include "plugins/framework/FileChooser.h"

#include "common/PlaceholderPicker.h"
#include "plugins/framework/SetupHooks.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include <dlfcn.h>

namespace corvane::plugin {

QString browseForFile(FileDialogs &dialogs, const QString &kind, const QString &current,
                      QWidget *owner, const QString &startFolder)
{
    // The match is case-sensitive: "save" would go on to the open dialog below, which asks for an
    // existing file.
    if (kind == QLatin1String("SAVE")) {
        // A file to write: it need not exist yet.
        SaveDialogArgs a;
        a.overwritePrompt = false;
        a.filter = QStringLiteral("Filename (*.*)|*.*");
        a.filterIndex = 1;
        a.initialDir = QDir::rootPath();
        a.title = QStringLiteral("Save File");
        a.owner = owner;
        if (!showSaveDialog(dialogs, a))
            return current;
        // An accepted dialog without a name counts as cancelled, so it does not clear the text.
        return a.fileName.isEmpty() ? current : a.fileName;
    }
    OpenDialogArgs a;
    if (kind == QLatin1String("PROG")) {
        a.title = QStringLiteral("Select Program File");
        // Programs on this system carry no fixed extension.
        a.filter = QStringLiteral("Program files (*)|*");
        a.defaultExt = QString();
    } else {
        a.title = QStringLiteral("Select File");
        a.filter = QStringLiteral("All files (*.*)|*.*");
        a.defaultExt = QStringLiteral("*");
    }
    a.fileMustExist = true;
    a.multiSelect = false;
    a.readOnly = false;
    a.hideReadOnly = true;
    a.filterIndex = 1;
    a.initialDir = startFolder;
    a.owner = owner;
    a.flags = 0;
    showOpenDialog(dialogs, a);
    // Cancelling is read from the file name alone; the result of showOpenDialog is not used.
    return isCancelled(a.fileName) ? current : a.fileName;
}

QString browseForFolder(FileDialogs &dialogs, const QString &title, const QString &current,
                        QWidget *owner)
{
    return browseFolderForBox(dialogs, owner, title, current);
}

QString pluginLibraryFolder()
{
    // The address of this function leads dladdr to the loaded object that holds it. A path
    // ".../Plugins/a.so" gives ".../Plugins"; "a.so.1" has the suffix "1" and takes the fallback
    // at the end.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&pluginLibraryFolder), &info) && info.dli_fname
        && info.dli_fname[0]) {
        const QFileInfo lib(QString::fromLocal8Bit(info.dli_fname));
        // Linked into a program rather than a library (tests): the
        // program's Plugins folder.
        if (lib.suffix() == QLatin1String("so"))
            return lib.absolutePath();
    }
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Plugins");
}

void installDefaultSetupHooks()
{
    addDefaultChoosers(setupHooks());
}

void addDefaultChoosers(SetupHooks &h)
{
    if (!h.browseForFile)
        h.browseForFile = [](const QString &kind, const QString &current, QWidget *owner) {
            return browseForFile(defaultFileDialogs(), kind, current, owner, pluginLibraryFolder());
        };
    if (!h.browseForFolder)
        h.browseForFolder = [](const QString &title, const QString &current, QWidget *owner) {
            return browseForFolder(defaultFileDialogs(), title, current, owner);
        };
    if (!h.popupPicker)
        h.popupPicker = [](QLineEdit *target, const QStringList &localCaptions,
                           const QStringList &globalCaptions, QWidget *owner) {
            // One menu per setup dialog, made on its first pop-up and gone
            // with the dialog, so nothing of this library outlives it.
            QObject *holder = owner ? static_cast<QObject *>(owner) : static_cast<QObject *>(target);
            if (!holder)
                return;
            // The name must equal the one set below, or every pop-up would add another picker to
            // the holder.
            auto *picker = holder->findChild<PlaceholderPicker *>(QStringLiteral("frmPopUp"),
                                                                  Qt::FindDirectChildrenOnly);
            if (!picker) {
                picker = new PlaceholderPicker(holder);
                picker->setObjectName(QStringLiteral("frmPopUp"));
            }
            // Set at each pop-up, since a picker found again still has the captions of the call
            // before.
            picker->setLocalConstantCaptions(localCaptions);
            picker->setGlobalConstantCaptions(globalCaptions);
            picker->popup(target, QCursor::pos());
        };
}

} // namespace corvane::plugin
