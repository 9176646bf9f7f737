/*
 * Builds the shared window of the command dialogs and ties its controls to values held in a model
 * outside it. Each control factory connects user edits to a referenced value and adds a closure to
 * refreshers_; refresh() runs those closures to show the model again. Signals are blocked while a
 * bound value is shown, so a refresh does not start another edit. The bound values must outlive
 * the dialog, and a derived dialog builds all its controls before it calls finish().
 */
#include "manager/editor/CommandDialogParts.h"

#include "common/PlaceholderPicker.h"
#include "manager/app/ManagerApp.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QColor>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace corv {

namespace {

// Copies all 15 entries, index 0 included, so a position in the list equals the index in the
// array.
QStringList captionList(const std::array<QString, 15> &captions)
{
    return QStringList(captions.begin(), captions.end());
}

} // namespace

PressPicture::PressPicture(const QString &name, const QString &tip, QWidget *parent) : QToolButton(parent)
{
    setObjectName(name);
    setToolTip(tip);
    setText(QStringLiteral("<>"));
    // A tool button normally joins the Tab order; without this, Tab would stop at each picture
    // between the text boxes.
    setFocusPolicy(Qt::NoFocus);
}

void PressPicture::mousePressEvent(QMouseEvent *event)
{
    // The base class handles the press first, so the button's own state is settled before onPress
    // opens something. An unset onPress is skipped, since calling an empty std::function throws.
    QToolButton::mousePressEvent(event);
    if (onPress)
        onPress();
}

// Both lambdas hold `form` by reference, so the form has to be declared before the dialog and
// destroyed after it.
CommandDialog::CommandDialog(ManagerApp &app, LineForm &form, const QString &caption, const QString &frameCaption,
                             int left, int top, QWidget *parent)
    : CommandDialog(app, [&form] { return form.ok(); }, [&form] { form.cancel(); }, caption, frameCaption, left, top,
                    parent)
{
}

CommandDialog::CommandDialog(ManagerApp &app, std::function<bool()> ok, std::function<void()> cancel,
                             const QString &caption, const QString &frameCaption, int left, int top, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      app_(app), ok_(std::move(ok)), cancel_(std::move(cancel))
{
    setWindowTitle(caption);
    setModal(true);
    move(twipsToPixels(left), twipsToPixels(top));
    auto *outer = new QVBoxLayout(this);
    // The layout keeps the window at its size hint: when a refresh hides operand B the window
    // shrinks by itself, and the user cannot resize it.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    auto *frame = new QGroupBox(frameCaption, this);
    frame->setObjectName(QStringLiteral("fraCommand"));
    // A style sheet reaches the caption alone; a font would pass to every
    // control inside.
    frame->setStyleSheet(QStringLiteral("QGroupBox#fraCommand { font-weight: bold; }"));
    body_ = new QVBoxLayout(frame);
    outer->addWidget(frame);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdSave = new QPushButton(QStringLiteral("&Ok"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdSave->setToolTip(QStringLiteral("save"));
    // Makes Enter in a text box act as a click on Ok.
    cmdSave->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("cancel"));
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdCancel);
    outer->addLayout(buttons);
    connect(cmdSave, &QPushButton::clicked, this, [this] { save(); });
    // Goes through the overridden reject(), which Esc and the window's close button reach as well,
    // so cancel_ runs on each of these ways out.
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });

    // The menu shows the values of this Dirwatcher's and the global
    // constants beside their tokens.
    picker_ = new corvane::PlaceholderPicker(this);
    picker_->setObjectName(QStringLiteral("frmPopUp"));
    picker_->setLocalConstantCaptions(captionList(app_.list.localCaptions));
    picker_->setGlobalConstantCaptions(captionList(app_.list.globalCaptions));
}

// Building a control only registers how it is shown. Until this call the controls hold Qt's
// defaults, not the model's values.
void CommandDialog::finish()
{
    refresh();
}

// Runs in the order of registration, so a closure added later sees the bound controls already
// updated. A closure must not register another one: the vector could grow and invalidate this
// loop.
void CommandDialog::refresh()
{
    for (const auto &r : refreshers_)
        r();
}

// When ok_ answers false the dialog stays open with everything the user entered.
void CommandDialog::save()
{
    if (ok_())
        accept();
}

void CommandDialog::reject()
{
    cancel_();
    QDialog::reject();
}

// The menu gets `box` at the moment of the press, so the box must live as long as the picture.
// Both are children of this dialog.
PressPicture *CommandDialog::pickerFor(QLineEdit *box, const QString &name)
{
    auto *p = new PressPicture(name, QStringLiteral("click to select command/variable"), this);
    p->onPress = [this, box] { picker_->popup(box, QCursor::pos()); };
    return p;
}

QToolButton *CommandDialog::browseFor(ActionChoice &action, const QString &name)
{
    auto *b = new QToolButton(this);
    b->setObjectName(name);
    b->setToolTip(QStringLiteral("browse to select directory"));
    b->setText(QStringLiteral("..."));
    connect(b, &QToolButton::clicked, this, [this, &action] {
        action.browseDirectory(app_.dialogs(), this);
        // browseDirectory changes only the model; the refresh carries the chosen path into the
        // text box.
        refresh();
    });
    return b;
}

QComboBox *CommandDialog::targetList(TargetList &list, const QString &name)
{
    auto *c = new QComboBox(this);
    c->setObjectName(name);
    c->setToolTip(QStringLiteral("available dirwatchers"));
    c->addItems(list.names);
    // activated comes only from the user, also when the same entry is picked again. The model may
    // refuse the choice: select() then leaves -1, and the refresh empties the list again.
    connect(c, &QComboBox::activated, this, [this, &list](int index) {
        list.select(index);
        refresh();
    });
    refreshers_.push_back([c, &list] {
        const QSignalBlocker block(c);
        c->setCurrentIndex(list.selected());
    });
    return c;
}

// `value` is written before `changed` runs, so the rule works on the new text and may replace it;
// the refresh then shows the result. Without a rule no refresh follows, because the box already
// shows what was typed.
QLineEdit *CommandDialog::textBox(QString &value, const QString &name, std::function<void(const QString &)> changed)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(name);
    connect(e, &QLineEdit::textChanged, this, [this, &value, changed](const QString &text) {
        value = text;
        if (changed) {
            changed(text);
            refresh();
        }
    });
    refreshers_.push_back([e, &value] {
        // Setting an equal text would still move the cursor to the end, so typing in the middle of
        // a word would jump after each key.
        if (e->text() != value) {
            const QSignalBlocker block(e);
            e->setText(value);
        }
    });
    return e;
}

QCheckBox *CommandDialog::checkBox(bool &value, const QString &name, const QString &text)
{
    auto *c = new QCheckBox(text, this);
    c->setObjectName(name);
    connect(c, &QCheckBox::toggled, this, [this, &value](bool on) {
        value = on;
        refresh();
    });
    refreshers_.push_back([c, &value] {
        // setChecked emits toggled when the state changes, which without the blocker would start a
        // refresh inside the running one.
        const QSignalBlocker block(c);
        c->setChecked(value);
    });
    return c;
}

// The selector names the frame itself, so font and colour do not spread to the controls inside.
// `name` therefore has to be a valid style sheet identifier, unique enough not to match another
// group box. With 9.5 points and pure red the rule ends in "font-size: 9.5pt; color: #ff0000;".
QVBoxLayout *CommandDialog::subFrame(const QString &name, const QString &caption, double points,
                                     const QColor &color)
{
    auto *frame = new QGroupBox(caption, this);
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("QGroupBox#%1 { font-weight: bold; font-size: %2pt; color: %3; }")
                             .arg(name)
                             .arg(points)
                             .arg(color.name()));
    body_->addWidget(frame);
    return new QVBoxLayout(frame);
}

// Operand boxes and the case check bind themselves; the operator list is wired here because a
// choice also decides whether operand B shows and the case check is enabled. `c` must outlive the
// dialog.
void CommandDialog::addCondition(QVBoxLayout *into, Condition &c, const QString &firstPicture, QWidget *extra)
{
    auto row = [into](QWidget *a, QWidget *b) {
        auto *r = new QHBoxLayout;
        r->addWidget(a);
        r->addWidget(b);
        into->addLayout(r);
    };
    QLineEdit *first = textBox(c.first, QStringLiteral("txtFirst"));
    row(pickerFor(first, firstPicture), first);

    auto *ops = new QHBoxLayout;
    if (extra)
        ops->addWidget(extra);
    ops->addWidget(new QLabel(QStringLiteral("Operator:"), this));
    auto *op = new QComboBox(this);
    op->setObjectName(QStringLiteral("cmbOperator"));
    op->addItems(Condition::operators());
    ops->addWidget(op, 1);
    QCheckBox *caseBox = checkBox(c.caseSensitive, QStringLiteral("chkCaseSensitive"), QStringLiteral("Case Sensitive"));
    ops->addWidget(caseBox);
    into->addLayout(ops);
    connect(op, &QComboBox::activated, this, [this, &c](int index) {
        c.chooseOperator(index);
        refresh();
    });

    QLineEdit *second = textBox(c.second, QStringLiteral("txtSecond"));
    PressPicture *secondPicture = pickerFor(second, QStringLiteral("picSecond"));
    row(secondPicture, second);
    refreshers_.push_back([op, caseBox, second, secondPicture, &c] {
        const QSignalBlocker block(op);
        // Index -1 leaves the list without a current entry, the one state in which Qt shows the
        // placeholder text set below.
        op->setCurrentIndex(c.operatorIndex());
        // A stored operator the list does not hold is shown, not lost.
        op->setPlaceholderText(c.unknownOperator().isEmpty()
                                   ? QString()
                                   : QStringLiteral("unknown: ") + c.unknownOperator());
        caseBox->setEnabled(c.caseEnabled());
        second->setVisible(c.secondVisible());
        secondPicture->setVisible(c.secondVisible());
    });
}

void CommandDialog::addActions(QVBoxLayout *into, ActionChoice &a, const std::vector<ActionOption> &options,
                               const ActionNames &names)
{
    auto *grid = new QGridLayout;
    // The group makes just these options exclude one another, so two action columns in one dialog
    // stay independent.
    auto *group = new QButtonGroup(this);
    std::vector<std::pair<QRadioButton *, Action>> buttons;
    for (size_t i = 0; i < options.size(); ++i) {
        auto *o = new QRadioButton(options[i].text, this);
        o->setObjectName(options[i].name);
        group->addButton(o);
        grid->addWidget(o, int(i), 0);
        buttons.emplace_back(o, options[i].action);
        // The action is copied into the lambda, since `options` may be gone by the time of a
        // click. clicked, unlike toggled, is not emitted by setChecked, so showing the model never
        // calls choose().
        connect(o, &QRadioButton::clicked, this, [this, &a, act = options[i].action] {
            a.choose(act);
            refresh();
        });
    }
    QComboBox *list = targetList(a.target, names.list);
    QCheckBox *commandsOnly = checkBox(a.commandsOnly, names.commandsOnly, QStringLiteral("Commands Only"));
    grid->addWidget(list, 0, 1);
    grid->addWidget(commandsOnly, 1, 1);
    auto *label = new QLabel(QStringLiteral("Directory:"), this);
    label->setObjectName(names.label);
    QLineEdit *directory = textBox(a.directory, names.directory);
    PressPicture *picture = pickerFor(directory, names.picture);
    QToolButton *browse = browseFor(a, names.browse);
    auto *dirRow = new QHBoxLayout;
    dirRow->addWidget(picture);
    dirRow->addWidget(directory, 1);
    dirRow->addWidget(browse);
    grid->addWidget(label, 2, 1);
    grid->addLayout(dirRow, 3, 1);
    QCheckBox *after = checkBox(a.after, names.after, names.afterText);
    // The directory label and row take grid rows 2 and 3. With five options this check lands in
    // row 4, just below them; with four it would share a cell with the directory row.
    grid->addWidget(after, int(options.size()) - 1, 1, Qt::AlignRight); // beside the last option
    into->addLayout(grid);

    // The pointers and the button list are copied, while `a` stays a reference to the live model.
    // Values of disabled controls are kept and still shown.
    refreshers_.push_back([=, &a] {
        for (const auto &[button, act] : buttons) {
            const QSignalBlocker block(button);
            // An exclusive group does not let its checked button be unchecked directly. The old
            // option clears when the new one is set, so the order of the buttons does not matter.
            button->setChecked(act == a.action());
        }
        list->setEnabled(a.targetEnabled());
        commandsOnly->setEnabled(a.targetEnabled());
        for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(directory),
                           static_cast<QWidget *>(picture), static_cast<QWidget *>(browse)})
            w->setEnabled(a.directoryEnabled());
        after->setEnabled(a.afterEnabled());
    });
}

} // namespace corv
