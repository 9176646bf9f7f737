// The "Global" tab of the main window: a view over GlobalSettingsModel.
// Typing goes straight to the model's setters; leaving a box runs its
// check, which may hand the focus back.
#pragma once

#include "manager/app/ManagerApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QWidget>
#include <functional>
#include <map>

namespace corv {

class GlobalTab : public QWidget {
    Q_OBJECT
public:
    explicit GlobalTab(ManagerApp &app, QWidget *parent = nullptr);
    void refresh();

    QLineEdit *txtDirwatchTitle = nullptr;
    QComboBox *cmbFontlist = nullptr;
    QSlider *sldFontSize = nullptr;
    QLabel *lblFontSize = nullptr;
    QCheckBox *chkProcessRO = nullptr, *chkIdleTimestamp = nullptr, *chkEncrypt = nullptr;
    QLineEdit *txtPollingRate = nullptr, *txtIdleTimestampValue = nullptr, *txtAutoRestart = nullptr;
    QCheckBox *chkEnableLogging = nullptr, *chkAutoLogInternal = nullptr, *chkDailyLogging = nullptr;
    QLineEdit *txtLogdir = nullptr, *txtMaxlinesLogfile = nullptr;
    QPushButton *cmdBrowseLogdir = nullptr;
    // AutoStart Settings
    QCheckBox *chkAutoStart = nullptr;
    QRadioButton *optNormal = nullptr, *optSystemTray = nullptr, *optHidden = nullptr, *optNTService = nullptr;
    QPushButton *cmdSetupService = nullptr;
    QPushButton *cmdSetGlobalConstants = nullptr; // the main window connects it to the constants dialog
    QLabel *picAutoCreateStatus = nullptr;
    QMenu *mnuAutoStart = nullptr;
    QAction *mnuAutoCreate = nullptr;

    // Shows a modal dialog (the service setup); tests look at it instead.
    std::function<void(QDialog &)> showModal;
    void openServiceSetup();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRadioButton *optionOf(AutoStartForm form) const;
    ManagerApp &app_;
    std::map<QLineEdit *, QString GlobalSettingsModel::*> texts_;
    bool refreshing_ = false;
};

} // namespace corv
