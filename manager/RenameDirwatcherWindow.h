// The rename dialog: one box for the current Dirwatcher's new name.
#pragma once

#include "manager/DialogWindows.h"

#include <QLineEdit>

namespace corv {

class RenameDirwatcherWindow : public ModelDialog<RenameDialog> {
public:
    RenameDirwatcherWindow(RenameDialog &model, QWidget *parent = nullptr);
    QLineEdit *txtRenameDirwatch = nullptr;
    OkCancel buttons;

protected:
    void okAction() override;
    void afterRefusal() override { txtRenameDirwatch->setFocus(); }
};

} // namespace corv
