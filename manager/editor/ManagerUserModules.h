// User-defined modules: external programs offered as script commands, kept
// in the configuration and shown in the palette's "User Defined" branch.
#pragma once

#include "common/FileDialogs.h"
#include "core/MessageBoxes.h"
#include "manager/app/ManagerState.h"
#include "manager/editor/ModuleCatalogue.h"

#include <QString>
#include <functional>

namespace corv {

// The add/edit dialog of a user-defined module as a model. Its caption
// chooses the mode: "Add User-Defined Module" adds, any other edits the
// record at ManagerState::editUserModuleIndex.
class UserModuleDialog {
public:
    static inline const QString kAddCaption = QStringLiteral("Add User-Defined Module");

    UserModuleDialog(ManagerState &state, MessageBoxes &boxes, corvane::FileDialogs &dialogs);

    QString caption;
    int left = 0, top = 0; // twips
    QString moduleName, commandLine;
    QString runState = QStringLiteral("Normal");
    QString timeout = QStringLiteral("0");
    bool wait = true, trapError = true, terminateTimeout = true;
    bool closed = false;
    int beeps = 0; // OK refused for missing input
    QWidget *dialogOwner = nullptr; // of the browse dialog

    // Every change keeps the time-out a whole number of 0 or more.
    void setTimeout(const QString &text);
    // OK: true when the dialog closed (record added or overwritten).
    bool ok();
    void cancel() { closed = true; }
    // The browse button of the command line.
    void browseCommand();

private:
    ManagerState &st_;
    MessageBoxes &boxes_;
    corvane::FileDialogs &dialogs_;
};

// Shows the dialog modally: the window in the program, a script in tests.
class UserModuleDialogRunner {
public:
    virtual ~UserModuleDialogRunner() = default;
    virtual void showModal(UserModuleDialog &dialog) = 0;
};

class ManagerUserModules {
public:
    ManagerUserModules(ManagerState &state, MessageBoxes &boxes, corvane::FileDialogs &dialogs,
                       ModuleCatalogue &catalogue, UserModuleDialogRunner &runner);

    void addUserDefinedModule();
    void editUserDefinedModule();
    void removeUserDefinedModule();

    QWidget *dialogOwner = nullptr; // of the module dialog's browse dialog

private:
    // The list index of the module the palette's selected node names, or -1.
    int selectedModule() const;

    ManagerState &st_;
    MessageBoxes &boxes_;
    corvane::FileDialogs &dialogs_;
    ModuleCatalogue &catalogue_;
    UserModuleDialogRunner &runner_;
};

} // namespace corv
