// The window of the ErrorAction dialog, a view over ErrorActionForm.
#pragma once

#include "manager/CommandDialogParts.h"
#include "manager/ErrorActionForm.h"

namespace corv {

class ErrorActionDialog : public CommandDialog {
public:
    ErrorActionDialog(ManagerApp &app, ErrorActionForm &form, int left, int top, QWidget *parent = nullptr);
};

} // namespace corv
