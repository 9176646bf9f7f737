// The window of the add/edit dialog of a user-defined module, a view over
// UserModuleDialog, and the runner that shows it modally.
#pragma once

#include "manager/editor/CommandDialogParts.h"
#include "manager/editor/ManagerUserModules.h"

namespace corv {

class UserModuleDialogView : public CommandDialog {
public:
    UserModuleDialogView(ManagerApp &app, UserModuleDialog &dialog, QWidget *parent = nullptr);
};

class WidgetUserModuleDialog : public UserModuleDialogRunner {
public:
    // Set once the manager exists; without it the dialog counts as cancelled.
    ManagerApp *app = nullptr;
    QWidget *parent = nullptr;
    void showModal(UserModuleDialog &dialog) override;
};

} // namespace corv
