// The rename dialog: one box for the current Dirwatcher's new name.
#pragma once

#include "manager/dirwatcher/DialogWindows.h"

namespace corv {

class RenameDirwatcherWindow : public OneBoxDialog<RenameDialog, &RenameDialog::name> {
public:
    RenameDirwatcherWindow(RenameDialog &model, QWidget *parent = nullptr);
    QLineEdit *txtRenameDirwatch = nullptr;
    OkCancel buttons;
};

} // namespace corv
