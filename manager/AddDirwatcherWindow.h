// The name dialog of Add and Copy: one box for the new Dirwatcher's name.
#pragma once

#include "manager/DialogWindows.h"

#include <QLineEdit>

namespace corv {

class AddDirwatcherWindow : public ModelDialog<NameDialog> {
public:
    AddDirwatcherWindow(NameDialog &model, QWidget *parent = nullptr);
    QLineEdit *txtAddDirwatch = nullptr;
    OkCancel buttons;

protected:
    void okAction() override;
    void afterRefusal() override;
};

} // namespace corv
