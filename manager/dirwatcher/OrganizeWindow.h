// The organize dialog: the names in list order, a toolbar that moves the
// selected name or sorts them, and OK that puts the Dirwatchers in that order.
#pragma once

#include "manager/dirwatcher/DialogWindows.h"

#include <QListWidget>
#include <QToolBar>

namespace corv {

class OrganizeWindow : public ModelDialog<OrganizeDialog> {
public:
    OrganizeWindow(OrganizeDialog &model, QWidget *parent = nullptr);
    void refresh();
    QToolBar *tbToolbar = nullptr;
    QListWidget *lbList = nullptr;
    OkCancel buttons;

protected:
    void okAction() override;
};

} // namespace corv
