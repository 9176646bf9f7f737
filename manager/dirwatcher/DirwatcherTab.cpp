/*
 * Builds the main window's tab for choosing and editing Dirwatchers and connects it to the list
 * model. User input goes from a widget to a setter of the list or to one of the actions; the model
 * then announces the change, and refresh() paints every field from it. The widgets hold no state
 * of their own that matters: what the model says overwrites what they show. A flag set during
 * refresh() keeps that painting from being taken for input. Mouse presses on a few controls are
 * caught by an event filter, while the keyboard reaches the same functions through the normal
 * click signals.
 */
#include "manager/dirwatcher/DirwatcherTab.h"

#include "manager/app/BoxChecks.h"
#include "manager/app/WatchModel.h"

#include <QButtonGroup>
#include <QMouseEvent>
#include <QStyle>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corv {

namespace {

// The font comes in by value, so the widget it was read from is unchanged until setFont is called.
QFont bold(QFont f)
{
    f.setBold(true);
    return f;
}

} // namespace

// Creates the widgets from top to bottom, then connects them, and only at the end listens to the
// model and paints for the first time.
DirwatcherTab::DirwatcherTab(ManagerApp &app, QWidget *parent)
    : QWidget(parent), app_(app), runner_(this),
      actions_(app.list, app.st, app.settings, app.boxes(), app.dialogs(), runner_), picker_(this)
{
    // The lambdas below capture this list by reference, so it has to outlive the tab's
    // connections.
    DirwatcherList &list = app_.list;
    actions_.owner = this;
    auto *top = new QVBoxLayout(this);

    auto *heading = new QLabel(QStringLiteral("Dirwatcher List :"), this);
    heading->setFont(bold(heading->font()));
    top->addWidget(heading);
    auto *head = new QHBoxLayout;
    cmbDirwatcherList = new QComboBox(this);
    cmbDirwatcherList->setObjectName("cmbDirwatcherList");
    cmbDirwatcherList->setToolTip(QStringLiteral("available dirwatchers"));
    head->addWidget(cmbDirwatcherList, 1);
    chkEnabled = new QCheckBox(QStringLiteral("Disabled"), this);
    chkEnabled->setObjectName("chkEnabled");
    // The third state shows Standby as a partly checked box; refresh() sets it from the model.
    chkEnabled->setTristate(true);
    chkEnabled->setFont(bold(chkEnabled->font()));
    chkEnabled->setToolTip(QStringLiteral("right-click to setup"));
    head->addWidget(chkEnabled);
    picAbout = new QToolButton(this);
    picAbout->setObjectName("picAbout");
    picAbout->setAutoRaise(true);
    picAbout->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    head->addWidget(picAbout);
    top->addLayout(head);

    auto *listButtons = new QHBoxLayout;
    // Each call also appends its button to the row, so the order of the calls is the order on
    // screen.
    auto button = [this, listButtons](const char *name, const QString &caption, const QString &tip) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        listButtons->addWidget(b);
        return b;
    };
    // The object names differ from the member names here. Anything that looks a button up by name
    // needs the string as it is written.
    cmdAddDirwatcher = button("cmdAddSpooler", QStringLiteral("&Add"), QStringLiteral("add new dirwatcher"));
    cmdRemoveDirwatcher = button("cmdRemoveSpooler", QStringLiteral("Re&move"),
                                 QStringLiteral("remove selected dirwatcher"));
    cmdRenameDirwatcher = button("cmdRenameScanner", QStringLiteral("Re&name"),
                                 QStringLiteral("rename selected dirwatcher"));
    cmdCopy = button("cmdCopy", QStringLiteral("&Copy"), QStringLiteral("copy selected dirwatcher"));
    // Takes up the spare width, which keeps the buttons together at the left.
    listButtons->addStretch();
    top->addLayout(listButtons);

    fraDirwatcherOptions = new QGroupBox(QStringLiteral("Dirwatcher Configuration"), this);
    fraDirwatcherOptions->setFont(bold(fraDirwatcherOptions->font()));
    // The frame's caption alone is bold: its contents get a font whose
    // weight is set explicitly, so they do not inherit the frame's.
    auto *inner = new QWidget(fraDirwatcherOptions);
    QFont plain = font();
    plain.setBold(false);
    inner->setFont(plain);
    (new QVBoxLayout(fraDirwatcherOptions))->addWidget(inner);
    auto *form = new QFormLayout(inner);
    // Only creates the box; the caller still has to put it into a layout.
    auto edit = [inner](const char *name, const QString &tip) {
        auto *e = new QLineEdit(inner);
        e->setObjectName(QLatin1String(name));
        e->setToolTip(tip);
        return e;
    };
    // The parent is a parameter because some of these buttons sit directly in the form and others
    // in the reject frame.
    auto small = [](QWidget *in, const char *name, const QString &tip) {
        auto *b = new QToolButton(in);
        b->setObjectName(QLatin1String(name));
        b->setText(QStringLiteral("..."));
        b->setToolTip(tip);
        return b;
    };
    // The layout returned has no parent yet; adding it to the form hands over its ownership. With
    // stretch set, the widgets stay at the left instead of spreading over the row.
    auto row = [](std::initializer_list<QWidget *> widgets, bool stretch = false) {
        auto *l = new QHBoxLayout;
        for (QWidget *w : widgets)
            l->addWidget(w);
        if (stretch)
            l->addStretch();
        return l;
    };

    txtDescription = edit("txtDescription", QStringLiteral("dirwatcher description"));
    form->addRow(QStringLiteral("Description :"), txtDescription);

    auto *fraTrigger = new QGroupBox(QStringLiteral("Trigger Type"), inner);
    optTimeTrigger = new QRadioButton(QStringLiteral("Scheduled"), fraTrigger);
    optFileTrigger = new QRadioButton(QStringLiteral("Hotfolder"), fraTrigger);
    auto *triggers = new QHBoxLayout(fraTrigger);
    triggers->addWidget(optTimeTrigger);
    triggers->addWidget(optFileTrigger);
    triggers->addStretch();
    form->addRow(fraTrigger);

    picTrigger = small(inner, "picTrigger", QStringLiteral("click to setup trigger"));
    // A tool button with an icon shows the icon alone by default, so it takes the place of the
    // "..." that small() set.
    picTrigger->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    txtInterval = edit("txtInterval", QStringLiteral("interval in seconds or absolute date/time"));
    txtInterval->setAlignment(Qt::AlignRight);
    // The text is a start value: refresh() replaces it with the unit that fits the interval, or
    // with nothing for a time or a date. The label beside the stable timer is fixed, as that value
    // is always in seconds.
    lblIntervalType = new QLabel(QStringLiteral("sec."), inner);
    form->addRow(QStringLiteral("Trigger :"), row({picTrigger, txtInterval, lblIntervalType}));

    txtStabletimer = edit("txtStabletimer", QStringLiteral("dirwatcher stable-timer"));
    txtStabletimer->setAlignment(Qt::AlignRight);
    form->addRow(QStringLiteral("Stabletimer :"), row({txtStabletimer, new QLabel(QStringLiteral("sec."), inner)}));

    txtScanDirectory = edit("txtScanDirectory", QStringLiteral("dirwatcher scandirectory"));
    cmdBrowseScanDirectory = small(inner, "cmdInput", QStringLiteral("browse to select scan-directory"));
    form->addRow(QStringLiteral("Scan Directory :"), row({txtScanDirectory, cmdBrowseScanDirectory}));
    chkIncludeSubdir = new QCheckBox(QStringLiteral("Include Subdirectories"), inner);
    chkIncludeSubdir->setToolTip(QStringLiteral("enable/disable including subdirectories during scan"));
    chkSingleFiles = new QCheckBox(QStringLiteral("Single File Handling"), inner);
    chkSingleFiles->setToolTip(QStringLiteral("enable/disable single-file-handling"));
    form->addRow(row({chkIncludeSubdir, chkSingleFiles}, true));

    txtFilter = edit("txtFilter", QStringLiteral("input-filter pattern(s), separate by ;"));
    form->addRow(QStringLiteral("Filter :"), txtFilter);
    txtReject = edit("txtReject", QStringLiteral("reject pattern(s), separate by ;"));
    form->addRow(QStringLiteral("Reject :"), txtReject);

    // The options and the directory box share this frame so that refresh() can switch them off
    // together when there is nothing to reject.
    fraReject = new QGroupBox(QStringLiteral("Reject Options"), inner);
    auto *rej = new QHBoxLayout(fraReject);
    optRejectSkip = new QRadioButton(QStringLiteral("Skip"), fraReject);
    optRejectRemove = new QRadioButton(QStringLiteral("Delete"), fraReject);
    optRejectMove = new QRadioButton(QStringLiteral("Move"), fraReject);
    txtRejectMove = new QLineEdit(fraReject);
    txtRejectMove->setObjectName("txtRejectMove");
    txtRejectMove->setToolTip(QStringLiteral("<shift><click> to popup variable-menu"));
    picRejectVariables = small(fraReject, "picShowPopup2", QStringLiteral("click to variable"));
    // Replaces the "..." from small(), since this button offers variables and does not browse.
    picRejectVariables->setText(QStringLiteral("<>"));
    cmdBrowseRejectMove = small(fraReject, "cmdBrowseRejectMove", QStringLiteral("browse to select directory"));
    // The list type is spelled out because the widgets are of different classes and a bare braced
    // list could not find a common one. They appear from left to right in this order.
    for (QWidget *w : std::initializer_list<QWidget *>{optRejectSkip, optRejectRemove, optRejectMove,
                                                       new QLabel(QStringLiteral("Dir:"), fraReject), txtRejectMove,
                                                       picRejectVariables, cmdBrowseRejectMove})
        rej->addWidget(w);
    form->addRow(fraReject);

    cmdCommands = new QPushButton(QStringLiteral("Command Script"), inner);
    cmdCommands->setObjectName("cmdCommands");
    cmdCommands->setToolTip(QStringLiteral("setup command-script"));
    cmdParameters = new QPushButton(QStringLiteral("Local Constants"), inner);
    cmdParameters->setObjectName("cmdParameters");
    cmdParameters->setToolTip(QStringLiteral("setup local constants"));
    // The surrounding widget's font was made plain above, so these two need bold set again.
    for (QPushButton *b : {cmdCommands, cmdParameters})
        b->setFont(bold(b->font()));
    form->addRow(row({cmdCommands, cmdParameters}, true));
    // The stretch of 1 gives the frame the height left over by the rows above it.
    top->addWidget(fraDirwatcherOptions, 1);

    // Option groups of their own: the trigger pair and the reject trio
    // live in the same frame.
    auto *trig = new QButtonGroup(this);
    trig->addButton(optTimeTrigger);
    trig->addButton(optFileTrigger);
    auto *rejGroup = new QButtonGroup(this);
    rejGroup->addButton(optRejectSkip);
    rejGroup->addButton(optRejectRemove);
    rejGroup->addButton(optRejectMove);
    buildMenus();

    // --- model hand-over. While refreshing, the view only shows.
    auto guard = [this](auto f) {
        // Wraps a handler so that it does nothing while refresh() is running. The signals used
        // below already come from user actions rather than from setting values in code, so this is
        // a second barrier against the view writing back what it has just been given.
        return [this, f](auto &&...args) {
            if (!refreshing_)
                f(args...);
        };
    };
    // The activated signal comes from a choice by the user. Refilling the box and setting its
    // index in refresh() doesn't raise it, so repainting never selects an entry.
    connect(cmbDirwatcherList, &QComboBox::activated, this, guard([&list](int i) { list.select(i); }));
    // The state the box has moved to is ignored, because a three-state box would step through its
    // partly checked state. The model's state decides instead: 0 becomes 1, while 1 and 2 both
    // become 0.
    connect(chkEnabled, &QCheckBox::clicked, this, guard([&list](bool) {
                // A click toggles between enabled and disabled; Standby comes
                // only from the state menu or a loaded record.
                list.setEnabled(list.editor.enabled == 0 ? 1 : 0);
            }));
    connect(optTimeTrigger, &QRadioButton::clicked, this, guard([&list](bool) { list.setTrigger(false); }));
    connect(optFileTrigger, &QRadioButton::clicked, this, guard([&list](bool) { list.setTrigger(true); }));
    connect(optRejectSkip, &QRadioButton::clicked, this,
            guard([&list](bool) { list.setRejectOption(RejectOption::Skip); }));
    connect(optRejectRemove, &QRadioButton::clicked, this,
            guard([&list](bool) { list.setRejectOption(RejectOption::Remove); }));
    connect(optRejectMove, &QRadioButton::clicked, this,
            guard([&list](bool) { list.setRejectOption(RejectOption::Move); }));
    connect(chkIncludeSubdir, &QCheckBox::clicked, this, guard([&list](bool on) { list.setIncludeSubdir(on ? 1 : 0); }));
    connect(chkSingleFiles, &QCheckBox::clicked, this, guard([&list](bool on) { list.setSingleFiles(on ? 1 : 0); }));
    // Pairs each text box with its setter, so a single loop can connect them all.
    const std::pair<QLineEdit *, void (DirwatcherList::*)(const QString &)> texts[] = {
        {txtDescription, &DirwatcherList::setDescription}, {txtInterval, &DirwatcherList::setInterval},
        {txtScanDirectory, &DirwatcherList::setScanDirectory}, {txtFilter, &DirwatcherList::setFilter},
        {txtReject, &DirwatcherList::setReject}, {txtStabletimer, &DirwatcherList::setStableTimer},
        {txtRejectMove, &DirwatcherList::setRejectMove}};
    // The textEdited signal is raised by typing and not by setText, so text painted by refresh()
    // is not stored again as input.
    for (const auto &[box, setter] : texts)
        connect(box, &QLineEdit::textEdited, this, guard([&list, setter](const QString &t) { (list.*setter)(t); }));
    auto *checks = new BoxChecks(this);
    // Turns a leave function into a check that answers true when the focus is to stay in the box.
    // The function itself shows the message and corrects the text.
    auto check = [&list](LeaveResult (DirwatcherList::*leave)()) {
        return [&list, leave] { return (list.*leave)() == LeaveResult::KeepFocus; };
    };
    // These two are added without a check, as any text is accepted in them.
    checks->add(txtDescription);
    checks->add(txtScanDirectory);
    checks->add(txtInterval, check(&DirwatcherList::leaveInterval));
    checks->add(txtFilter, check(&DirwatcherList::leaveFilter));
    checks->add(txtReject, check(&DirwatcherList::leaveReject));
    checks->add(txtStabletimer, check(&DirwatcherList::leaveStableTimer));

    // A mouse button going down acts on these at once (the filter below);
    // the keyboard reaches them through their clicks.
    for (QWidget *w : std::initializer_list<QWidget *>{cmdBrowseScanDirectory, picTrigger, picRejectVariables,
                                                       txtRejectMove, chkEnabled})
        w->installEventFilter(this);
    // A click from the keyboard has no mouse button or modifiers, so it is passed on as a plain
    // left click. A mouse press is consumed by the event filter before the button sees it, so the
    // action doesn't run twice.
    connect(cmdBrowseScanDirectory, &QToolButton::clicked, this,
            [this] { actions_.scanFolderButton(Qt::LeftButton, Qt::NoModifier); });
    // Opened from the keyboard there is no mouse position to use, so the menu drops from the
    // button's lower left corner.
    connect(picTrigger, &QToolButton::clicked, this,
            [this] { mnuTrigger->popup(picTrigger->mapToGlobal(picTrigger->rect().bottomLeft())); });
    connect(picRejectVariables, &QToolButton::clicked, this,
            [this] { showPicker(picRejectVariables->mapToGlobal(picRejectVariables->rect().bottomLeft())); });
    // These buttons have no event filter, so mouse and keyboard both arrive through the click
    // signal.
    connect(cmdBrowseRejectMove, &QToolButton::clicked, this, [this] { actions_.browseRejectMove(); });
    connect(cmdAddDirwatcher, &QPushButton::clicked, this, [this] { actions_.add(); });
    connect(cmdCopy, &QPushButton::clicked, this, [this] { actions_.copy(); });
    connect(cmdRenameDirwatcher, &QPushButton::clicked, this, [this] { actions_.rename(); });
    connect(cmdRemoveDirwatcher, &QPushButton::clicked, this, [this] { actions_.remove(); });
    connect(cmdParameters, &QPushButton::clicked, this, [this] { actions_.localConstants(); });
    connect(picAbout, &QToolButton::clicked, this, [this] {
        // The callback may be unset, and the button then does nothing.
        if (openAbout)
            openAbout();
    });
    connect(cmdCommands, &QPushButton::clicked, this, [this] {
        // Needs a selected Dirwatcher as well as a callback, since the script belongs to a record.
        if (app_.list.selectedIndex >= 0 && openScriptEditor)
            openScriptEditor();
    });

    QWidget *order[] = {cmbDirwatcherList, chkEnabled, cmdAddDirwatcher, cmdRemoveDirwatcher, cmdRenameDirwatcher,
                        cmdCopy, txtDescription, optTimeTrigger, optFileTrigger, picTrigger, txtInterval,
                        txtStabletimer, txtScanDirectory, cmdBrowseScanDirectory, chkIncludeSubdir, chkSingleFiles,
                        txtFilter, txtReject, optRejectSkip, txtRejectMove, picRejectVariables, cmdBrowseRejectMove,
                        cmdCommands, cmdParameters};
    // Tab order is set pair by pair, first with second, then second with third. Working from front
    // to back keeps the links already made; a new control has to be put into the array at its
    // place.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Comes after all widgets exist, because refresh() touches nearly every one of them. The
    // direct call shows the state the model already has, for which no change will be announced.
    watchModel(app_.list.changed, this);
    refresh();
}

// Builds the state menu of the check box and the trigger menu. Both stay alive as children of the
// tab and are opened at different positions on demand.
void DirwatcherTab::buildMenus()
{
    auto entry = [](QMenu *menu, const char *name, const QString &caption) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    mnuDirwatchStatus = new QMenu(QStringLiteral("DirwatcherStatus"), this);
    mnuDirwatchStatus->setObjectName("mnuDirwatchStatus");
    // The menu's order is not the numeric order of the states, so each entry carries its value:
    // the second entry, Disable, sends 0. The captions in the next array are matched by position
    // and must be kept in the same order.
    const std::pair<const char *, int> states[] = {
        {"mnuDirwatchEnabled", 1}, {"mnuDirwatchDisabled", 0}, {"mnuDirwatchStandby", 2}};
    const QString stateCaptions[] = {QStringLiteral("Enable"), QStringLiteral("Disable"), QStringLiteral("Standby")};
    // The value is copied into the lambda, because the array is gone by the time the user picks an
    // entry.
    for (size_t i = 0; i < std::size(states); ++i)
        connect(entry(mnuDirwatchStatus, states[i].first, stateCaptions[i]), &QAction::triggered, this,
                [this, v = states[i].second] { actions_.setState(v); });

    mnuTrigger = new QMenu(QStringLiteral("Trigger"), this);
    mnuTrigger->setObjectName("mnuTrigger");
    // Creates an entry and connects it to its trigger action in one step. The menu is a parameter
    // so that the submenu below can use it too.
    auto trigger = [this, entry](QMenu *menu, const char *name, const QString &caption, TriggerEntry e) {
        connect(entry(menu, name, caption), &QAction::triggered, this, [this, e] { actions_.trigger(e); });
    };
    trigger(mnuTrigger, "mnuTriggerStartup", QStringLiteral("On Startup"), TriggerEntry::OnStartup);
    trigger(mnuTrigger, "mnuScheduledInterval", QStringLiteral("Interval"), TriggerEntry::Interval);
    trigger(mnuTrigger, "mnuScheduledRundays", QStringLiteral("Valid RunDays"), TriggerEntry::RunDays);
    QMenu *scheduled = mnuTrigger->addMenu(QStringLiteral("Scheduled"));
    scheduled->setObjectName("mnuTriggerScheduled");
    trigger(scheduled, "mnuScheduledDate", QStringLiteral("Date"), TriggerEntry::Date);
    trigger(scheduled, "mnuScheduledTime", QStringLiteral("Time"), TriggerEntry::Time);
    // The doubled "&" shows as a single one; one alone would mark the next letter as the shortcut
    // key.
    trigger(scheduled, "mnuScheduledDateTime", QStringLiteral("Date&&Time"), TriggerEntry::DateTime);
}

// Opens the variable menu for the reject directory box. The button's click, a mouse press on the
// button and a click with a modifier key in the box all end here.
void DirwatcherTab::showPicker(const QPoint &globalPos)
{
    DirwatcherList &list = app_.list;
    // The captions are renewed first, so the menu shows the constants' present values and those of
    // the Dirwatcher selected now. They are handed to the picker as copies, which is why this is
    // repeated at every opening.
    list.refreshGlobalConstantMenu();
    list.refreshLocalConstantMenu();
    picker_.setLocalConstantCaptions(QStringList(list.localCaptions.begin(), list.localCaptions.end()));
    picker_.setGlobalConstantCaptions(QStringList(list.globalCaptions.begin(), list.globalCaptions.end()));
    picker_.popup(txtRejectMove, globalPos);
}

// Returning true consumes the event, so the widget never sees it; returning false lets the widget
// handle it as usual.
bool DirwatcherTab::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    // Has to come before the cast below, which is valid for mouse events only.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint at = mouse->globalPosition().toPoint();
    // The check box is dealt with first because it reacts to the release of the button, while the
    // others react to the press. A left click is let through and becomes the normal click that
    // toggles the state.
    if (watched == chkEnabled) {
        if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::RightButton) {
            mnuDirwatchStatus->popup(at);
            return true;
        }
        return false;
    }
    // Releases over the other controls are left to the widgets.
    if (type != QEvent::MouseButtonPress)
        return false;
    if (watched == cmdBrowseScanDirectory) {
        // The button and the modifier keys are passed on, as the action decides by them what to
        // do. Consuming the press also means that no click signal follows it.
        actions_.scanFolderButton(mouse->button(), mouse->modifiers());
        return true;
    }
    if (watched == picTrigger) {
        mnuTrigger->popup(at);
        return true;
    }
    if (watched == picRejectVariables) {
        showPicker(at);
        return true;
    }
    // A plain left click still places the caret, and a right click keeps the box's own context
    // menu. Any one of Shift, Ctrl or Alt is enough to open the picker.
    if (watched == txtRejectMove && mouse->button() == Qt::LeftButton
        && (mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        showPicker(at);
        return true;
    }
    return false;
}

void DirwatcherTab::setText(QLineEdit *box, const QString &text)
{
    // Only a changed text is put back, so typing keeps its caret.
    if (box->text() != text)
        box->setText(text);
}

// Paints everything from the model and may be called at any time, as running it again with the
// same model changes nothing on screen.
void DirwatcherTab::refresh()
{
    refreshing_ = true;
    const DirwatcherList &list = app_.list;
    const DirwatcherEditorFields &e = list.editor;
    // The entries are compared with the model first, so the box is refilled only when a name was
    // added, removed, renamed or moved. Typing a description, for example, leaves it alone.
    QStringList shown;
    for (int i = 0; i < cmbDirwatcherList->count(); ++i)
        shown << cmbDirwatcherList->itemText(i);
    if (shown != list.names) {
        cmbDirwatcherList->clear();
        cmbDirwatcherList->addItems(list.names);
    }
    // Must follow the refill, because clearing and adding entries moves the current index. With -1
    // the box shows no entry.
    cmbDirwatcherList->setCurrentIndex(list.selectedIndex);
    // 0 is unchecked and 1 is checked; what remains, Standby with its 2, is partly checked.
    chkEnabled->setCheckState(e.enabled == 0 ? Qt::Unchecked : e.enabled == 1 ? Qt::Checked : Qt::PartiallyChecked);
    chkEnabled->setText(e.enabledCaption);
    chkEnabled->setEnabled(e.chkEnabledEnabled);

    setText(txtDescription, e.description);
    setText(txtInterval, e.interval);
    // Worked out again at each refresh, so the unit disappears as soon as a ":" is typed into the
    // interval.
    lblIntervalType->setText(list.intervalUnit());
    setText(txtScanDirectory, e.scanDirectory);
    setText(txtFilter, e.filter);
    setText(txtReject, e.reject);
    setText(txtStabletimer, e.stableTimer);
    setText(txtRejectMove, e.rejectMove);
    (e.fileTrigger ? optFileTrigger : optTimeTrigger)->setChecked(true);
    // The model keeps these as numbers; anything other than 0 shows as ticked.
    chkIncludeSubdir->setChecked(e.includeSubdir != 0);
    chkSingleFiles->setChecked(e.singleFiles != 0);
    (e.rejectOption == RejectOption::Skip     ? optRejectSkip
     : e.rejectOption == RejectOption::Remove ? optRejectRemove
                                              : optRejectMove)
        ->setChecked(true);

    // A disabled Dirwatcher offers nothing inside the frame; a scheduled one
    // no hot-folder fields.
    fraDirwatcherOptions->setEnabled(e.scannerOptionsEnabled);
    // A widget inside a disabled frame stays disabled whatever is set here, so a disabled
    // Dirwatcher with a hot folder still has all of these greyed out. The stable timer follows the
    // trigger too.
    for (QWidget *w : std::initializer_list<QWidget *>{txtScanDirectory, cmdBrowseScanDirectory, txtFilter, txtReject,
                                                       chkIncludeSubdir, chkSingleFiles, txtStabletimer})
        w->setEnabled(e.fileTrigger);
    fraReject->setEnabled(e.fraRejectEnabled);
    // The directory matters for Move alone. With a hot folder, a reject filter of "*.tmp" and
    // Delete chosen, the three options can be used while the directory box and its two buttons are
    // grey.
    const bool move = e.rejectOption == RejectOption::Move;
    for (QWidget *w : std::initializer_list<QWidget *>{txtRejectMove, cmdBrowseRejectMove, picRejectVariables})
        w->setEnabled(move);
    // Has to be reached on every path: if the function returned earlier, the guarded handlers
    // would go on ignoring the user's input.
    refreshing_ = false;
}

} // namespace corv
