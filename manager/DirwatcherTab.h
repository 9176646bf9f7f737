// The Dirwatcher tab of the main window: a view over DirwatcherList. Every
// edit goes straight to the model's change handler; leaving a box runs the
// model's check, which may hand the focus back.
#pragma once

#include "manager/ManagerApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <functional>

namespace corv {

class DirwatcherTab : public QWidget {
    Q_OBJECT
public:
    explicit DirwatcherTab(ManagerApp &app, QWidget *parent = nullptr);
    void refresh();

    // Opens the script editor on the selected Dirwatcher.
    std::function<void()> openScriptEditor;

    QComboBox *cmbDirwatcherList = nullptr;
    QCheckBox *chkEnabled = nullptr;
    QGroupBox *fraScannerOptions = nullptr;
    QLineEdit *txtDescription = nullptr;
    QRadioButton *optTimeTrigger = nullptr, *optFileTrigger = nullptr;
    QLineEdit *txtInterval = nullptr;
    QLabel *lblIntervalType = nullptr;
    QLineEdit *txtScanDirectory = nullptr;
    QPushButton *cmdInput = nullptr;
    QLineEdit *txtFilter = nullptr, *txtReject = nullptr, *txtStabletimer = nullptr;
    QCheckBox *chkIncludeSubdir = nullptr, *chkSingleFiles = nullptr;
    QGroupBox *fraReject = nullptr;
    QRadioButton *optRejectSkip = nullptr, *optRejectRemove = nullptr, *optRejectMove = nullptr;
    QLineEdit *txtRejectMove = nullptr;
    QPushButton *cmdBrowseRejectMove = nullptr;
    QPushButton *cmdCommands = nullptr;

private:
    void setText(QLineEdit *box, const QString &text);
    ManagerApp &app_;
    bool refreshing_ = false;
};

} // namespace corv
