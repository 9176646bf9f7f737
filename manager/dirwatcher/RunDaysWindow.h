// The run-days dialog: one box per weekday, Monday first.
#pragma once

#include "manager/dirwatcher/DialogWindows.h"

#include <QCheckBox>
#include <array>

namespace corv {

class RunDaysWindow : public ModelDialog<RunDaysDialog> {
public:
    RunDaysWindow(RunDaysDialog &model, QWidget *parent = nullptr);
    // chkMonday .. chkSunday
    std::array<QCheckBox *, 7> days{};
    OkCancel buttons;

protected:
    void okAction() override;
};

} // namespace corv
