// The window of the IfThenElse dialog, a view over IfThenElseForm.
#pragma once

#include "manager/editor/CommandDialogParts.h"
#include "manager/editor/IfThenElseForm.h"

namespace corv {

class IfThenElseDialog : public CommandDialog {
public:
    IfThenElseDialog(ManagerApp &app, IfThenElseForm &form, int left, int top, QWidget *parent = nullptr);
};

} // namespace corv
