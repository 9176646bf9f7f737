// The Dirwatcher tab of the main window: a view over DirwatcherList. Every
// edit goes straight to the model's change handler; leaving a box runs the
// model's check, which may hand the focus back. The buttons, small pictures
// and pop-up menus go to DirwatcherActions, whose dialogs open modally over
// the tab.
#pragma once

#include "common/PlaceholderPicker.h"
#include "manager/app/ManagerApp.h"
#include "manager/dirwatcher/DialogWindows.h"
#include "manager/dirwatcher/DirwatcherActions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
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
    // Opens the about box (the picture beside the list).
    std::function<void()> openAbout;

    DirwatcherActions &actions() { return actions_; }
    corvane::PlaceholderPicker &picker() { return picker_; }

    // The controls keep their historic object names ("cmdAddSpooler",
    // "cmdInput", "picShowPopup2", ...), by which outside tools find them;
    // the members say what each control is.
    QComboBox *cmbDirwatcherList = nullptr;
    QPushButton *cmdAddDirwatcher = nullptr, *cmdRemoveDirwatcher = nullptr, *cmdRenameDirwatcher = nullptr,
                *cmdCopy = nullptr;
    QCheckBox *chkEnabled = nullptr;
    QToolButton *picAbout = nullptr;
    QGroupBox *fraDirwatcherOptions = nullptr;
    QLineEdit *txtDescription = nullptr;
    QRadioButton *optTimeTrigger = nullptr, *optFileTrigger = nullptr;
    QToolButton *picTrigger = nullptr;
    QLineEdit *txtInterval = nullptr;
    QLabel *lblIntervalType = nullptr;
    QLineEdit *txtScanDirectory = nullptr;
    QToolButton *cmdBrowseScanDirectory = nullptr;
    QLineEdit *txtFilter = nullptr, *txtReject = nullptr, *txtStabletimer = nullptr;
    QCheckBox *chkIncludeSubdir = nullptr, *chkSingleFiles = nullptr;
    QGroupBox *fraReject = nullptr;
    QRadioButton *optRejectSkip = nullptr, *optRejectRemove = nullptr, *optRejectMove = nullptr;
    QLineEdit *txtRejectMove = nullptr;
    QToolButton *picRejectVariables = nullptr;
    QToolButton *cmdBrowseRejectMove = nullptr;
    QPushButton *cmdCommands = nullptr;
    QPushButton *cmdParameters = nullptr;
    // The pop-up menus of the state box and of the trigger picture.
    QMenu *mnuDirwatchStatus = nullptr;
    QMenu *mnuTrigger = nullptr;

public slots:
    // For the menus: Organize Dirwatchers, and the global settings' Global
    // Constants button.
    void organizeDirwatchers() { actions_.organize(); }
    void editGlobalConstants() { actions_.globalConstants(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    // The placeholder picker for the move folder, its constant entries
    // showing the current values.
    void showPicker(const QPoint &globalPos);
    void setText(QLineEdit *box, const QString &text);
    ManagerApp &app_;
    WidgetDialogRunner runner_;
    DirwatcherActions actions_;
    corvane::PlaceholderPicker picker_;
    bool refreshing_ = false;
};

} // namespace corv
