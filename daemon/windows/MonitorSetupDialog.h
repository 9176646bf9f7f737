// The activity monitor's setup: which of its columns show.
#pragma once

#include "daemon/windows/WindowModels.h"

#include <QDialog>
#include <array>

class QCheckBox;

namespace corvd::windows {

class MonitorSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit MonitorSetupDialog(QWidget *parent);
    std::array<QCheckBox *, MonitorModel::FieldCount> columnBoxes{};
    QString setupText() const;
    void showSetup(const QString &setup); // a missing character leaves its box

protected:
    void reject() override {} // closes only through its buttons
};

} // namespace corvd::windows
