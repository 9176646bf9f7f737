// "Setup Corvane Service": a view over ServiceSetupModel.
#pragma once

#include "manager/settings/ServiceSetup.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace corv {

class ServiceSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit ServiceSetupDialog(ServiceSetupModel &model, QWidget *parent = nullptr);
    void refresh();

    QLineEdit *txtServiceName = nullptr, *txtDisplayName = nullptr, *txtDependService = nullptr,
              *txtDependGroup = nullptr;
    QComboBox *cmbStartupMode = nullptr;
    QPushButton *cmdInstall = nullptr, *cmdUninstall = nullptr, *cmdOk = nullptr, *cmdCancel = nullptr;

private:
    // The model keeps what is typed while the manager runs; Cancel and the
    // close box leave the stored values alone.
    ServiceSetupModel &model_;
};

} // namespace corv
