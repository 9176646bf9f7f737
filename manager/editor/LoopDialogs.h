// The windows of the ForkDirwatcher and DoWhile dialogs, views over their
// forms.
#pragma once

#include "manager/editor/CommandDialogParts.h"
#include "manager/editor/LoopForms.h"

namespace corv {

class ForkDirwatcherDialog : public CommandDialog {
public:
    ForkDirwatcherDialog(ManagerApp &app, ForkDirwatcherForm &form, int left, int top, QWidget *parent = nullptr);
};

class DoWhileDialog : public CommandDialog {
public:
    DoWhileDialog(ManagerApp &app, DoWhileForm &form, int left, int top, QWidget *parent = nullptr);
};

} // namespace corv
