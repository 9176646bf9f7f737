// The interval dialog: a number of seconds, checked when the box is left.
#pragma once

#include "manager/DialogWindows.h"

#include <QLineEdit>

namespace corv {

class IntervalWindow : public ModelDialog<IntervalDialog> {
public:
    IntervalWindow(IntervalDialog &model, QWidget *parent = nullptr);
    QLineEdit *txtInterval = nullptr;
    OkCancel buttons;

protected:
    void okAction() override;
    void afterRefusal() override;
};

} // namespace corv
