// The choosers behind the browse and picker buttons of a plug-in's setup
// dialog, and their installation into the library's setup hooks.
#pragma once

#include "common/FileDialogs.h"

#include <QString>

class QWidget;

namespace corvane::plugin {

// The file behind a browse button: kind "PROG" (exactly) asks for a
// program, "SAVE" for a file to write (the save dialog, starting at the
// root folder), any other kind for any file. The dialog starts in the plug-in
// library's folder. Answers the chosen path, or current when cancelled.
QString browseForFile(FileDialogs &dialogs, const QString &kind, const QString &current,
                      QWidget *owner, const QString &startFolder);

// The folder behind a browse button: the browser opens with current
// selected (the home folder while current is empty) and answers the chosen
// folder, or current when cancelled.
QString browseForFolder(FileDialogs &dialogs, const QString &title, const QString &current,
                        QWidget *owner);

// The folder of the library this code is linked into (a plug-in's own
// folder, "Plugins" of the program folder); the program folder's "Plugins"
// when that cannot be found.
QString pluginLibraryFolder();

struct SetupHooks;

// Sets every hook of hooks that is not yet set: the choosers above over
// defaultFileDialogs(), and the picker to the placeholder menu. The
// library's hooks start with these.
void addDefaultChoosers(SetupHooks &hooks);
// The same on the library's hooks (setupHooks()).
void installDefaultSetupHooks();

} // namespace corvane::plugin
