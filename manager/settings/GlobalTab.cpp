/*
 * Builds a settings page and keeps it in step with a settings model. The constructor lays out the
 * group boxes and connects each input to a setter of the model, so a user's change reaches the
 * model first and comes back to the screen through refresh(), which copies values and enabled
 * states into the widgets. Most connections use signals that only user action raises, so that
 * copying does not call the setters again; the slider has no such signal and relies on the
 * refreshing_ flag instead. The autostart controls, their popup menu and the service setup dialog
 * are handled here as well.
 */
#include "manager/settings/GlobalTab.h"

#include "common/FileDialogs.h"
#include "manager/app/BoxChecks.h"
#include "manager/app/SystemServices.h"
#include "manager/app/WatchModel.h"
#include "manager/settings/ServiceSetupDialog.h"

#include <QButtonGroup>
#include <QDialog>
#include <QMouseEvent>
#include <QStyle>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corv {

// The order matters towards the end: widgets are created first, then connected, then filled by
// refresh(), which uses all of them as well as texts_. The lambdas hold a reference to the
// settings inside app_, so app_ has to outlive this tab.
GlobalTab::GlobalTab(ManagerApp &app, QWidget *parent) : QWidget(parent), app_(app)
{
    GlobalSettingsModel &m = app_.settings;
    auto *top = new QVBoxLayout(this);

    auto *window = new QGroupBox(QStringLiteral("Daemon Window Settings"), this);
    auto *wf = new QFormLayout(window);
    txtDirwatchTitle = new QLineEdit(window);
    txtDirwatchTitle->setToolTip(QStringLiteral("main-window title"));
    wf->addRow(QStringLiteral("Window Title :"), txtDirwatchTitle);
    cmbFontlist = new QComboBox(window);
    cmbFontlist->setToolTip(QStringLiteral("select log-window font"));
    wf->addRow(QStringLiteral("Logwindow Font :"), cmbFontlist);
    sldFontSize = new QSlider(Qt::Horizontal, window);
    // The limits come from the model's own constants, 6 to 20, so the slider cannot offer a size
    // that setFontSize would have to limit.
    sldFontSize->setRange(GlobalSettingsModel::kFontSizeMin, GlobalSettingsModel::kFontSizeMax);
    sldFontSize->setSingleStep(1);
    sldFontSize->setPageStep(5);
    lblFontSize = new QLabel(window);
    // The label's text is part of the model, for example "Size (8) :", and is filled in by
    // refresh(), so the number shown follows the slider.
    wf->addRow(lblFontSize, sldFontSize);
    top->addWidget(window);

    cmdSetGlobalConstants = new QPushButton(QStringLiteral("Global Constants"), this);
    top->addWidget(cmdSetGlobalConstants, 0, Qt::AlignLeft);

    auto *adv = new QGroupBox(QStringLiteral("Advanced Settings"), this);
    auto *af = new QFormLayout(adv);
    chkProcessRO = new QCheckBox(QStringLiteral("Process ReadOnly Files"), adv);
    chkProcessRO->setToolTip(QStringLiteral("enable/disable the processing of read-only files"));
    af->addRow(chkProcessRO);
    txtPollingRate = new QLineEdit(adv);
    txtPollingRate->setAlignment(Qt::AlignRight);
    txtPollingRate->setToolTip(QStringLiteral("global polling rate"));
    auto *poll = new QHBoxLayout;
    poll->addWidget(txtPollingRate);
    poll->addWidget(new QLabel(QStringLiteral("sec."), adv));
    af->addRow(QStringLiteral("Pollingrate :"), poll);
    chkIdleTimestamp = new QCheckBox(QStringLiteral("Idle Timestamp :"), adv);
    chkIdleTimestamp->setToolTip(QStringLiteral("enable/disable idle message"));
    txtIdleTimestampValue = new QLineEdit(adv);
    txtIdleTimestampValue->setAlignment(Qt::AlignRight);
    txtIdleTimestampValue->setToolTip(QStringLiteral("show idle-message every n min."));
    auto *idle = new QHBoxLayout;
    idle->addWidget(txtIdleTimestampValue);
    idle->addWidget(new QLabel(QStringLiteral("min."), adv));
    // The check box takes the place of the row's label, which puts the switch and the minutes it
    // governs on one line.
    af->addRow(chkIdleTimestamp, idle);
    txtAutoRestart = new QLineEdit(adv);
    txtAutoRestart->setToolTip(QStringLiteral("enter wake-up time in hh:mm"));
    af->addRow(QStringLiteral("Wake-up Call at :"), txtAutoRestart);
    chkEncrypt = new QCheckBox(QStringLiteral("Encrypt Configurationfile"), adv);
    af->addRow(chkEncrypt);
    top->addWidget(adv);

    auto *log = new QGroupBox(QStringLiteral("Log Settings"), this);
    auto *lf = new QFormLayout(log);
    chkEnableLogging = new QCheckBox(QStringLiteral("Log to Disk"), log);
    chkEnableLogging->setToolTip(QStringLiteral("enable/disable logging to disk"));
    chkAutoLogInternal = new QCheckBox(QStringLiteral("AutoLog Internal Commands"), log);
    chkAutoLogInternal->setToolTip(QStringLiteral("enable/disable logging of internal commands"));
    lf->addRow(chkEnableLogging, chkAutoLogInternal);
    txtLogdir = new QLineEdit(log);
    txtLogdir->setToolTip(QStringLiteral("directory to store logfiles"));
    cmdBrowseLogdir = new QPushButton(QStringLiteral("..."), log);
    cmdBrowseLogdir->setToolTip(QStringLiteral("browse to select log-directory"));
    auto *dir = new QHBoxLayout;
    dir->addWidget(txtLogdir);
    dir->addWidget(cmdBrowseLogdir);
    lf->addRow(QStringLiteral("Log Directory :"), dir);
    txtMaxlinesLogfile = new QLineEdit(log);
    txtMaxlinesLogfile->setAlignment(Qt::AlignRight);
    txtMaxlinesLogfile->setToolTip(QStringLiteral("max number of lines of logfiles"));
    auto *lines = new QHBoxLayout;
    lines->addWidget(txtMaxlinesLogfile);
    lines->addWidget(new QLabel(QStringLiteral("lines"), log));
    lf->addRow(QStringLiteral("Trim Logfiles to :"), lines);
    chkDailyLogging = new QCheckBox(QStringLiteral("Daily Logging"), log);
    chkDailyLogging->setToolTip(QStringLiteral("enable/disable daily logging"));
    lf->addRow(chkDailyLogging);
    top->addWidget(log);

    auto *autoStart = new QGroupBox(QStringLiteral("AutoStart Settings"), this);
    // A bold font on the group box would be inherited by its children. The loop below therefore
    // gives each child the tab's own font again, and only the group's title stays bold. A control
    // added to this group needs the same treatment.
    QFont bold = autoStart->font();
    bold.setBold(true);
    autoStart->setFont(bold);
    auto *as = new QHBoxLayout(autoStart);
    chkAutoStart = new QCheckBox(QStringLiteral("Enable AutoStart"), autoStart);
    chkAutoStart->setToolTip(QStringLiteral("right-click to setup"));
    // With this policy Qt emits customContextMenuRequested on a right-click, which opens
    // mnuAutoStart further down. Without it the signal would not be sent.
    chkAutoStart->setContextMenuPolicy(Qt::CustomContextMenu);
    optNormal = new QRadioButton(QStringLiteral("Normal"), autoStart);
    optNormal->setToolTip(QStringLiteral("autostart normal"));
    optSystemTray = new QRadioButton(QStringLiteral("SystemTray"), autoStart);
    optSystemTray->setToolTip(QStringLiteral("autostart in systemtray"));
    optHidden = new QRadioButton(QStringLiteral("Hidden"), autoStart);
    optNTService = new QRadioButton(QStringLiteral("Service"), autoStart);
    optNTService->setToolTip(QStringLiteral("autostart as nt-service"));
    cmdSetupService = new QPushButton(QStringLiteral("..."), autoStart);
    cmdSetupService->setToolTip(QStringLiteral("Setup Service"));
    picAutoCreateStatus = new QLabel(autoStart);
    picAutoCreateStatus->setToolTip(QStringLiteral("click to setup"));
    // A QLabel has no clicked signal, so its mouse presses are caught in eventFilter().
    picAutoCreateStatus->installEventFilter(this);
    auto *group = new QButtonGroup(autoStart);
    for (QWidget *w : {static_cast<QWidget *>(chkAutoStart), static_cast<QWidget *>(optNormal),
                       static_cast<QWidget *>(optSystemTray), static_cast<QWidget *>(optHidden),
                       static_cast<QWidget *>(optNTService), static_cast<QWidget *>(cmdSetupService),
                       static_cast<QWidget *>(picAutoCreateStatus)}) {
        w->setFont(font());
        as->addWidget(w);
    }
    as->addStretch();
    top->addWidget(autoStart);
    top->addStretch();
    mnuAutoStart = new QMenu(QStringLiteral("AutoStart"), this);
    mnuAutoCreate = mnuAutoStart->addAction(QStringLiteral("AutoCreate Startup Shortcut"));
    mnuAutoCreate->setCheckable(true);
    // QAction emits triggered for a user's choice but not for setChecked(), so the tick set by
    // refresh() does not toggle the setting a second time.
    connect(mnuAutoCreate, &QAction::triggered, this, [&m] { m.toggleAutoCreateShortcut(); });
    // The signal gives the position relative to the check box, while a popup needs screen
    // coordinates, hence the mapping.
    connect(chkAutoStart, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { mnuAutoStart->popup(chkAutoStart->mapToGlobal(at)); });
    // The signal is clicked and not toggled because setChecked() in refresh() would also raise
    // toggled. Loading settings would then look like a user's click, and chooseAutoStart is meant
    // for clicks alone, since a click may install or remove autostart.
    connect(chkAutoStart, &QCheckBox::clicked, this, [&m](bool on) { m.chooseAutoStart(on ? 1 : 0); });
    // None is left out because optionOf() has no button for it and would return null here. The
    // button group is exclusive by default, so ticking one form clears the others.
    for (AutoStartForm f : {AutoStartForm::Normal, AutoStartForm::SystemTray, AutoStartForm::Hidden,
                            AutoStartForm::Service}) {
        group->addButton(optionOf(f));
        connect(optionOf(f), &QRadioButton::clicked, this, [&m, f] { m.chooseAutoStartState(f); });
    }
    connect(cmdSetupService, &QPushButton::clicked, this, [this] { openServiceSetup(); });

    // --- text boxes: the setter on typing, the check on leaving
    struct Box {
        QLineEdit *box;
        QString GlobalSettingsModel::*text;
        void (GlobalSettingsModel::*setter)(const QString &);
        bool (GlobalSettingsModel::*leave)(MessageBoxes &);
    };
    using G = GlobalSettingsModel;
    // One row per text box: the widget, the model text it shows, the setter for typing and the
    // check for leaving. A null check means that any text is accepted on leaving, as for the title
    // and the log directory. A new text box needs a row here to be both refreshed and stored.
    const Box boxes[] = {
        {txtDirwatchTitle, &G::dirwatchTitle, &G::setDirwatchTitle, nullptr},
        {txtPollingRate, &G::pollingRate, &G::setPollingRate, &G::leavePollingRate},
        {txtIdleTimestampValue, &G::idleTimestampValueText, &G::setIdleTimestampValue, &G::leaveIdleTimestampValue},
        {txtAutoRestart, &G::autoRestart, &G::setAutoRestart, &G::leaveAutoRestart},
        {txtLogdir, &G::logDirectory, &G::setLogDirectory, nullptr},
        {txtMaxlinesLogfile, &G::maxLinesLogfile, &G::setMaxLinesLogfile, &G::leaveMaxLinesLogfile},
    };
    auto *checksOnLeave = new BoxChecks(this);
    for (const Box &b : boxes) {
        // refresh() walks this map to write the model's texts back into the boxes.
        texts_[b.box] = b.text;
        // textEdited is raised by typing but not by setText(), so refresh() cannot feed its own
        // text back into the setter. The setter pointer is copied into the lambda because the
        // table is local to the constructor.
        connect(b.box, &QLineEdit::textEdited, this, [&m, s = b.setter](const QString &t) { (m.*s)(t); });
        std::function<bool()> check;
        // The check stays an empty function for rows without a leave method. Otherwise it returns
        // the model's answer, where true asks for the focus to go back to the box.
        if (b.leave)
            check = [this, l = b.leave] { return (app_.settings.*l)(app_.boxes()); };
        checksOnLeave->add(b.box, check);
    }

    // These boxes only ever send 0 or 1, although the model also accepts 2. refresh() ticks a box
    // for exactly 1, so a stored 2 is shown as unticked.
    const std::pair<QCheckBox *, bool (GlobalSettingsModel::*)(int)> checks[] = {
        {chkProcessRO, &GlobalSettingsModel::setProcessRO},
        {chkIdleTimestamp, &GlobalSettingsModel::setIdleTimestamp},
        {chkEncrypt, &GlobalSettingsModel::setEncrypt},
        {chkEnableLogging, &GlobalSettingsModel::setEnableLogging},
        {chkAutoLogInternal, &GlobalSettingsModel::setAutoLogInternal},
        {chkDailyLogging, &GlobalSettingsModel::setDailyLogging}};
    for (const auto &[box, setter] : checks)
        connect(box, &QCheckBox::clicked, this, [&m, setter](bool on) { (m.*setter)(on ? 1 : 0); });

    // activated reports only a choice made by the user; setCurrentIndex() in refresh() does not
    // raise it.
    connect(cmbFontlist, &QComboBox::activated, this,
            [this, &m](int i) { m.selectFont(cmbFontlist->itemText(i)); });
    // valueChanged is also raised by setValue(), so the flag is needed to tell a drag from a
    // refresh. Without it, showing a newly loaded size would call setFontSize in the middle of
    // refresh().
    connect(sldFontSize, &QSlider::valueChanged, this, [this, &m](int v) {
        if (!refreshing_)
            m.setFontSize(v);
    });
    connect(cmdBrowseLogdir, &QPushButton::clicked, this, [this, &m] {
        // An empty box starts the browser at the program folder and keeps
        // it when the browser is cancelled.
        const QString start = m.logDirectory.isEmpty() ? app_.catalogue.programFolder : m.logDirectory;
        m.setLogDirectory(corvane::browseFolder(app_.dialogs(), this, QStringLiteral("Browse Log Directory"), start));
    });

    // Later changes arrive through the model's listeners; the direct refresh() gives the new,
    // still empty widgets their first contents.
    watchModel(m.changed, this);
    refresh();
}

// Copies in one direction, from the model to the widgets, and can be called at any time. The flag
// must stay set until the last widget is written, because the slider's signal runs synchronously
// inside setValue().
void GlobalTab::refresh()
{
    refreshing_ = true;
    const GlobalSettingsModel &m = app_.settings;
    for (const auto &[box, text] : texts_)
        if (box->text() != m.*text)
            box->setText(m.*text); // only a changed text, so typing keeps its caret
    QStringList shown;
    for (int i = 0; i < cmbFontlist->count(); ++i)
        shown << cmbFontlist->itemText(i);
    // The list is rebuilt only when its names or their order differ, so an ordinary refresh does
    // not empty and refill the box.
    if (shown != m.fontList) {
        cmbFontlist->clear();
        cmbFontlist->addItems(m.fontList);
    }
    // A font that is not in the list gives index -1, which leaves the combo box without a
    // selection instead of showing a wrong font.
    cmbFontlist->setCurrentIndex(m.fontList.indexOf(m.font));
    sldFontSize->setValue(m.fontSize);
    lblFontSize->setText(m.fontSizeLabel);
    chkProcessRO->setChecked(m.processRO == 1);
    chkIdleTimestamp->setChecked(m.idleTimestamp == 1);
    chkEncrypt->setChecked(m.encrypt == 1);
    chkEnableLogging->setChecked(m.enableLogging == 1);
    chkAutoLogInternal->setChecked(m.autoLogInternal == 1);
    chkDailyLogging->setChecked(m.dailyLogging == 1);
    txtIdleTimestampValue->setEnabled(m.idleValueEnabled);
    txtLogdir->setEnabled(m.logDirEnabled);
    cmdBrowseLogdir->setEnabled(m.browseLogdirEnabled);
    chkDailyLogging->setEnabled(m.dailyLoggingEnabled);
    txtMaxlinesLogfile->setEnabled(m.maxLinesEnabled);
    chkAutoStart->setChecked(m.autoStart == 1);
    // For None there is no button, and the earlier choice stays marked.
    if (QRadioButton *o = optionOf(m.autoStartState))
        o->setChecked(true);
    for (QRadioButton *o : {optNormal, optSystemTray, optHidden})
        o->setEnabled(m.autostartOptionsEnabled);
    // The service form needs Windows NT in addition to the state shared by the other three
    // options.
    optNTService->setEnabled(m.autostartOptionsEnabled && isWindowsNT());
    cmdSetupService->setEnabled(m.serviceButtonEnabled);
    mnuAutoCreate->setChecked(m.autoCreateShortcut());
    picAutoCreateStatus->setPixmap(
        style()->standardIcon(m.autoCreateShortcut() ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogCancelButton)
            .pixmap(16, 16));
    refreshing_ = false;
}

QRadioButton *GlobalTab::optionOf(AutoStartForm form) const
{
    switch (form) {
    case AutoStartForm::Normal:
        return optNormal;
    case AutoStartForm::SystemTray:
        return optSystemTray;
    case AutoStartForm::Hidden:
        return optHidden;
    case AutoStartForm::Service:
        return optNTService;
    default:
        return nullptr;
    }
}

bool GlobalTab::eventFilter(QObject *watched, QEvent *event)
{
    // The event type is tested before the cast below, which is valid only for mouse events. Any
    // mouse button opens the menu, and returning true ends the handling of that press.
    if (watched == picAutoCreateStatus && event->type() == QEvent::MouseButtonPress) {
        mnuAutoStart->popup(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void GlobalTab::openServiceSetup()
{
    // The settings are loaded before the dialog is built on them, so each opening starts from
    // freshly loaded values.
    app_.serviceSetup.loadServiceSettings();
    // The dialog lives on the stack: a showModal function may use it only during the call and must
    // not keep the reference.
    ServiceSetupDialog dialog(app_.serviceSetup, this);
    if (showModal)
        showModal(dialog);
    else
        dialog.exec();
}

} // namespace corv
