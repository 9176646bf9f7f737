// The constants dialog, local or global: fifteen boxes with browse
// buttons in two columns, the preset of the variables, OK, Clear All and
// Cancel.
#pragma once

#include "manager/dirwatcher/DialogWindows.h"

#include <QLineEdit>
#include <QToolButton>
#include <array>

namespace corv {

class ConstantsWindow : public ModelDialog<ConstantsDialog> {
public:
    ConstantsWindow(ConstantsDialog &model, QWidget *parent = nullptr);
    void refresh();
    std::array<QLineEdit *, ConstantsDialog::kCount> txtConstant{};
    std::array<QToolButton *, ConstantsDialog::kCount> cmdBrowseConstant{};
    QLineEdit *txtPreset = nullptr; // txtInitialLocals or txtInitialGlobalValue
    QPushButton *cmdClearAll = nullptr;
    OkCancel buttons;
};

} // namespace corv
