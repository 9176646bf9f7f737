// The windows of the comment dialog and of the argument dialog of a
// user-defined module, views over LineTextForm.
#pragma once

#include "manager/editor/CommandDialogParts.h"
#include "manager/editor/LineTextForm.h"

namespace corv {

class LineTextDialog : public CommandDialog {
public:
    // The comment of the line.
    LineTextDialog(ManagerApp &app, LineTextForm &form, int left, int top, QWidget *parent = nullptr);
    // The argument the line hands to the user-defined module `moduleName`.
    LineTextDialog(ManagerApp &app, LineTextForm &form, const QString &moduleName, int left, int top,
                   QWidget *parent = nullptr);
};

} // namespace corv
