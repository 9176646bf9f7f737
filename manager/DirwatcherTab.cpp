/*
 * Builds the tab's widgets once and then keeps them in step with the DirwatcherList of the
 * application. User input runs through the connected handlers into the list's setters; refresh()
 * carries the list's editor fields the other way, into the widgets. refresh() is hooked to the
 * list's change signal, so an edit can come straight back to the box it started from. The flag
 * refreshing_ and the comparison in setText() keep that round trip from disturbing the user.
 */
#include "manager/DirwatcherTab.h"

#include "common/FileDialogs.h"
#include "manager/BoxChecks.h"
#include "manager/WatchModel.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corv {

DirwatcherTab::DirwatcherTab(ManagerApp &app, QWidget *parent) : QWidget(parent), app_(app)
{
    // The handlers below capture this reference and stay connected for the life of the tab, so the
    // ManagerApp must outlive it.
    DirwatcherList &list = app_.list;
    auto *top = new QVBoxLayout(this);

    auto *head = new QHBoxLayout;
    cmbDirwatcherList = new QComboBox(this);
    cmbDirwatcherList->setObjectName("cmbDirwatcherList");
    chkEnabled = new QCheckBox(QStringLiteral("Disabled"), this);
    // The third state is for an enabled value other than 0 and 1, which refresh() shows as
    // partially checked.
    chkEnabled->setTristate(true);
    head->addWidget(new QLabel(QStringLiteral("Dirwatcher:"), this));
    head->addWidget(cmbDirwatcherList, 1);
    head->addWidget(chkEnabled);
    top->addLayout(head);

    fraScannerOptions = new QGroupBox(QStringLiteral("Dirwatcher"), this);
    auto *form = new QFormLayout(fraScannerOptions);
    // The boxes are children of fraScannerOptions, so disabling that frame disables them too,
    // whatever their own enabled state is.
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(fraScannerOptions);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    txtDescription = edit("txtDescription");
    form->addRow(QStringLiteral("Description:"), txtDescription);

    optTimeTrigger = new QRadioButton(QStringLiteral("Scheduled"), fraScannerOptions);
    optFileTrigger = new QRadioButton(QStringLiteral("Hotfolder"), fraScannerOptions);
    auto *triggers = new QHBoxLayout;
    triggers->addWidget(optTimeTrigger);
    triggers->addWidget(optFileTrigger);
    triggers->addStretch();
    form->addRow(QStringLiteral("Trigger:"), triggers);

    txtInterval = edit("txtInterval");
    lblIntervalType = new QLabel(fraScannerOptions);
    auto *interval = new QHBoxLayout;
    interval->addWidget(txtInterval);
    interval->addWidget(lblIntervalType);
    form->addRow(QStringLiteral("Interval:"), interval);

    txtScanDirectory = edit("txtScanDirectory");
    cmdInput = new QPushButton(QStringLiteral("..."), fraScannerOptions);
    cmdInput->setToolTip(QStringLiteral("Select Input Directory"));
    auto *scan = new QHBoxLayout;
    scan->addWidget(txtScanDirectory);
    scan->addWidget(cmdInput);
    form->addRow(QStringLiteral("Scan directory:"), scan);

    txtFilter = edit("txtFilter");
    form->addRow(QStringLiteral("Filter:"), txtFilter);
    txtReject = edit("txtReject");
    form->addRow(QStringLiteral("Reject:"), txtReject);
    chkIncludeSubdir = new QCheckBox(QStringLiteral("Include subdirectories"), fraScannerOptions);
    chkSingleFiles = new QCheckBox(QStringLiteral("Single file handling"), fraScannerOptions);
    form->addRow(chkIncludeSubdir);
    form->addRow(chkSingleFiles);
    txtStabletimer = edit("txtStabletimer");
    form->addRow(QStringLiteral("Stable timer (sec.):"), txtStabletimer);

    fraReject = new QGroupBox(QStringLiteral("Rejected files"), fraScannerOptions);
    auto *rej = new QHBoxLayout(fraReject);
    optRejectSkip = new QRadioButton(QStringLiteral("Skip"), fraReject);
    optRejectRemove = new QRadioButton(QStringLiteral("Delete"), fraReject);
    optRejectMove = new QRadioButton(QStringLiteral("Move"), fraReject);
    txtRejectMove = new QLineEdit(fraReject);
    txtRejectMove->setObjectName("txtRejectMove");
    cmdBrowseRejectMove = new QPushButton(QStringLiteral("..."), fraReject);
    cmdBrowseRejectMove->setToolTip(QStringLiteral("Select Move-Rejected Directory"));
    // The casts are needed because a braced list in a range-for must have one element type; mixed
    // button and line edit pointers would not compile.
    for (QWidget *w : {static_cast<QWidget *>(optRejectSkip), static_cast<QWidget *>(optRejectRemove),
                       static_cast<QWidget *>(optRejectMove), static_cast<QWidget *>(txtRejectMove),
                       static_cast<QWidget *>(cmdBrowseRejectMove)})
        rej->addWidget(w);
    form->addRow(fraReject);

    cmdCommands = new QPushButton(QStringLiteral("Command Script"), fraScannerOptions);
    form->addRow(cmdCommands);
    top->addWidget(fraScannerOptions, 1);

    // Option groups of their own: the trigger pair and the reject trio
    // live in the same frame.
    auto *trig = new QButtonGroup(this);
    // Button groups are exclusive by default, so refresh() has to check only one button of a group
    // and the others go off by themselves.
    trig->addButton(optTimeTrigger);
    trig->addButton(optFileTrigger);
    auto *rejGroup = new QButtonGroup(this);
    rejGroup->addButton(optRejectSkip);
    rejGroup->addButton(optRejectRemove);
    rejGroup->addButton(optRejectMove);

    // --- model hand-over. While refreshing, the view only shows.
    auto guard = [this](auto f) {
        // Wraps a handler so that it takes whatever arguments the signal sends and drops the call
        // while refresh() is running. The signals connected below (activated, clicked, textEdited)
        // report user actions and are not sent by setCurrentIndex(), setChecked() or setText(). A
        // handler on currentIndexChanged, toggled or textChanged would rely on this guard alone.
        return [this, f](auto &&...args) {
            if (!refreshing_)
                f(args...);
        };
    };
    connect(cmbDirwatcherList, &QComboBox::activated, this, guard([&list](int i) { list.select(i); }));
    // The state sent by the click is ignored, because a tristate box steps through partially
    // checked on its own. The next value comes from the model instead: 0 becomes 1, while 1 or any
    // other value becomes 0.
    connect(chkEnabled, &QCheckBox::clicked, this, guard([this, &list](bool) {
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
    // Pairs each box with the setter that receives its text. The table is gone when the
    // constructor returns, so the handlers capture the setter by value.
    const std::pair<QLineEdit *, void (DirwatcherList::*)(const QString &)> texts[] = {
        {txtDescription, &DirwatcherList::setDescription}, {txtInterval, &DirwatcherList::setInterval},
        {txtScanDirectory, &DirwatcherList::setScanDirectory}, {txtFilter, &DirwatcherList::setFilter},
        {txtReject, &DirwatcherList::setReject}, {txtStabletimer, &DirwatcherList::setStableTimer},
        {txtRejectMove, &DirwatcherList::setRejectMove}};
    for (const auto &[box, setter] : texts)
        connect(box, &QLineEdit::textEdited, this, guard([&list, setter](const QString &t) { (list.*setter)(t); }));
    auto *checks = new BoxChecks(this);
    // Turns a leave method of the list into the yes-or-no callback that BoxChecks takes; true
    // stands for KeepFocus. The description and the scan directory are added without such a
    // callback, so no check of the list runs for them here.
    auto check = [&list](LeaveResult (DirwatcherList::*leave)()) {
        return [&list, leave] { return (list.*leave)() == LeaveResult::KeepFocus; };
    };
    checks->add(txtDescription);
    checks->add(txtScanDirectory);
    checks->add(txtInterval, check(&DirwatcherList::leaveInterval));
    checks->add(txtFilter, check(&DirwatcherList::leaveFilter));
    checks->add(txtReject, check(&DirwatcherList::leaveReject));
    checks->add(txtStabletimer, check(&DirwatcherList::leaveStableTimer));

    // The folder goes to the model and not into the box; the box shows it when refresh() runs. The
    // current text is passed along to the browse call.
    connect(cmdInput, &QPushButton::clicked, this, [this, &list] {
        list.setScanDirectory(corvane::browseFolderForBox(app_.dialogs(), this,
                                                          QStringLiteral("Select Input Directory:"),
                                                          txtScanDirectory->text()));
    });
    connect(cmdBrowseRejectMove, &QPushButton::clicked, this, [this, &list] {
        list.setRejectMove(corvane::browseFolderForBox(app_.dialogs(), this,
                                                       QStringLiteral("Select Move-Rejected Directory:"),
                                                       txtRejectMove->text()));
    });
    // openScriptEditor is a public member that the owner sets after construction, so it is tested
    // at the click and not here. With no Dirwatcher selected (index below 0) the click does
    // nothing.
    connect(cmdCommands, &QPushButton::clicked, this, [this] {
        if (app_.list.selectedIndex >= 0 && openScriptEditor)
            openScriptEditor();
    });

    // Each call starts from the widget the previous one ended with, which makes one unbroken
    // chain. A new widget has to be put in by splitting a pair, as in A to B becoming A to new and
    // new to B.
    setTabOrder(cmbDirwatcherList, chkEnabled);
    setTabOrder(chkEnabled, txtDescription);
    setTabOrder(txtDescription, optTimeTrigger);
    setTabOrder(optTimeTrigger, optFileTrigger);
    setTabOrder(optFileTrigger, txtInterval);
    setTabOrder(txtInterval, txtScanDirectory);
    setTabOrder(txtScanDirectory, cmdInput);
    setTabOrder(cmdInput, txtFilter);
    setTabOrder(txtFilter, txtReject);
    setTabOrder(txtReject, chkIncludeSubdir);
    setTabOrder(chkIncludeSubdir, chkSingleFiles);
    setTabOrder(chkSingleFiles, txtStabletimer);
    setTabOrder(txtStabletimer, optRejectSkip);
    setTabOrder(optRejectSkip, txtRejectMove);
    setTabOrder(txtRejectMove, cmdBrowseRejectMove);
    setTabOrder(cmdBrowseRejectMove, cmdCommands);

    // This comes last because refresh() uses the widgets made above and would meet null pointers
    // earlier. The direct call shows what the list already holds without waiting for its next
    // change.
    watchModel(app_.list.changed, this);
    refresh();
}

// QLineEdit::setText() also moves the caret to the end and clears the undo history. During typing
// the model normally holds the box's text already, so the comparison makes the way back a no-op.
void DirwatcherTab::setText(QLineEdit *box, const QString &text)
{
    // Only a changed text is put back, so typing keeps its caret.
    if (box->text() != text)
        box->setText(text);
}

// Copies the whole state of the list into the widgets and changes nothing in the list, so it can
// be called at any time to bring the tab up to date.
void DirwatcherTab::refresh()
{
    // A plain flag and not a counter: an early return added before the end would leave it set, and
    // the guarded handlers would ignore the user from then on.
    refreshing_ = true;
    const DirwatcherList &list = app_.list;
    const DirwatcherEditorFields &e = list.editor;
    QStringList shown;
    for (int i = 0; i < cmbDirwatcherList->count(); ++i)
        shown << cmbDirwatcherList->itemText(i);
    // The entries are rebuilt only when the names or their order differ. Rebuilding loses the
    // current entry, so the index is set afterwards in either case; -1 leaves the box without a
    // selection.
    if (shown != list.names) {
        cmbDirwatcherList->clear();
        cmbDirwatcherList->addItems(list.names);
    }
    cmbDirwatcherList->setCurrentIndex(list.selectedIndex);
    // 0 gives unchecked, 1 checked and any other value, such as 2, partially checked. This also
    // corrects the step the box took by itself when it was clicked.
    chkEnabled->setCheckState(e.enabled == 0 ? Qt::Unchecked : e.enabled == 1 ? Qt::Checked : Qt::PartiallyChecked);
    chkEnabled->setText(e.enabledCaption);
    chkEnabled->setEnabled(e.chkEnabledEnabled);

    setText(txtDescription, e.description);
    setText(txtInterval, e.interval);
    lblIntervalType->setText(list.intervalUnit());
    setText(txtScanDirectory, e.scanDirectory);
    setText(txtFilter, e.filter);
    setText(txtReject, e.reject);
    setText(txtStabletimer, e.stableTimer);
    setText(txtRejectMove, e.rejectMove);
    (e.fileTrigger ? optFileTrigger : optTimeTrigger)->setChecked(true);
    chkIncludeSubdir->setChecked(e.includeSubdir != 0);
    chkSingleFiles->setChecked(e.singleFiles != 0);
    (e.rejectOption == RejectOption::Skip     ? optRejectSkip
     : e.rejectOption == RejectOption::Remove ? optRejectRemove
                                              : optRejectMove)
        ->setChecked(true);

    // A disabled Dirwatcher offers nothing inside the frame; a scheduled one
    // no hot-folder fields.
    fraScannerOptions->setEnabled(e.scannerOptionsEnabled);
    // Qt combines a widget's own state with that of its parents: a box enabled here still takes no
    // input while the frame around it is disabled.
    for (QWidget *w : std::initializer_list<QWidget *>{txtScanDirectory, cmdInput, txtFilter, txtReject,
                                                       chkIncludeSubdir, chkSingleFiles, txtStabletimer})
        w->setEnabled(e.fileTrigger);
    fraReject->setEnabled(e.fraRejectEnabled);
    // The target folder matters only for the Move option. Both widgets also sit in fraReject, so
    // they need that frame enabled as well.
    const bool move = e.rejectOption == RejectOption::Move;
    txtRejectMove->setEnabled(move);
    cmdBrowseRejectMove->setEnabled(move);
    cmdCommands->setEnabled(list.selectedIndex >= 0);
    refreshing_ = false;
}

} // namespace corv
