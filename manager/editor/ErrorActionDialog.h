// The window of the ErrorAction dialog, a view over ErrorActionForm.
#pragma once

#include "manager/editor/CommandDialogParts.h"
#include "manager/editor/ErrorActionForm.h"

namespace corv {

class ErrorActionDialog : public CommandDialog {
public:
    ErrorActionDialog(ManagerApp &app, ErrorActionForm &form, int left, int top, QWidget *parent = nullptr);
};

} // namespace corv
