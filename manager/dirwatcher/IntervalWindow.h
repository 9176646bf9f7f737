// The interval dialog: a number of seconds, checked when the box is left.
#pragma once

#include "manager/dirwatcher/DialogWindows.h"

namespace corv {

class IntervalWindow : public OneBoxDialog<IntervalDialog, &IntervalDialog::text> {
public:
    IntervalWindow(IntervalDialog &model, QWidget *parent = nullptr);
    QLineEdit *txtInterval = nullptr;
    OkCancel buttons;
};

} // namespace corv
