// The name dialog of Add and Copy: one box for the new Dirwatcher's name.
#pragma once

#include "manager/dirwatcher/DialogWindows.h"

namespace corv {

class AddDirwatcherWindow : public OneBoxDialog<NameDialog, &NameDialog::name> {
public:
    AddDirwatcherWindow(NameDialog &model, QWidget *parent = nullptr);
    QLineEdit *txtAddDirwatch = nullptr;
    OkCancel buttons;
};

} // namespace corv
