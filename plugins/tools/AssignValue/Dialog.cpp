/*
 * Lets the user edit an AssignValue line in a dialog whose rows change with the chosen function.
 * setup() loads the line into an AssignValueForm, showForm() copies the form into the controls and
 * collect() copies them back, so the form is the state both sides work on. Choosing a function
 * sets its captions, and these decide which rows are visible and how many texts save() keeps.
 * Controls must be collected before the form is changed or saved, and shown again after a change.
 */
#include "Dialog.h"

#include "AssignValue.h"
#include "plugins/framework/SetupHooks.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::plugins::assignvalue {

namespace {

// Row captions per function (upper case); an empty caption hides the row.
std::array<QString, 3> captionsFor(const QString &function)
{
    // Captions fill the rows from the front without a gap; save() needs this, as it keeps the
    // first shownRows() texts. Their order is that of Data1 to Data3: SubString takes start,
    // length and then the text, whereas StripChar has the text second.
    const QString s = QStringLiteral("String :");
    const QString on = QStringLiteral("String to Perform Function on :");
    const QString src = QStringLiteral("Sourcefile :");
    const QString f = function.toUpper();
    if (f == QLatin1String("INITVARIABLE"))
        return {QStringLiteral("New Value of Variable :"), {}, {}};
    if (f == QLatin1String("SUBSTRING"))
        return {QStringLiteral("Start of SubString :"), QStringLiteral("Length of SubString :"), on};
    if (f == QLatin1String("STRINGLENGTH") || f == QLatin1String("UPPERCASE") || f == QLatin1String("LOWERCASE"))
        return {s, {}, {}};
    if (f == QLatin1String("FINDSTRING"))
        return {QStringLiteral("Start at Position :"), QStringLiteral("Search for String :"), on};
    if (f == QLatin1String("TRIMSTRING"))
        return {on, {}, {}};
    if (f == QLatin1String("REPLACECHAR"))
        return {QStringLiteral("Search for String :"), QStringLiteral("Replace With String :"), on};
    if (f == QLatin1String("REPLACESPACE"))
        return {on, QStringLiteral("Replace String :"), {}};
    if (f == QLatin1String("STRIPCHAR"))
        return {QStringLiteral("String to Strip :"), on, {}};
    if (f == QLatin1String("INT"))
        return {QStringLiteral("Value :"), {}, {}};
    if (f == QLatin1String("ADD") || f == QLatin1String("SUBTRACT") || f == QLatin1String("MULTIPLY")
        || f == QLatin1String("DIVIDE"))
        return {QStringLiteral("Value-1 :"), QStringLiteral("Value-2 :"), {}};
    if (f == QLatin1String("GETPSINFO"))
        return {QStringLiteral("Sourcefile to Get PS-Info From :"),
                QStringLiteral("Postscript String to Look For :"), {}};
    if (f == QLatin1String("GETNTPRINTERNAME"))
        return {QStringLiteral("Printjob Headerfile :"), {}, {}};
    if (f == QLatin1String("GETPDCNAME"))
        return {QStringLiteral("Specify ComputerName or Leave Blank :"),
                QStringLiteral("Specify DomainName or Leave Blank :"), {}};
    if (f == QLatin1String("GETFILETOTALLINES") || f == QLatin1String("GETFILECONTENT"))
        return {src, {}, {}};
    if (f == QLatin1String("GETFILELINE"))
        return {src, QStringLiteral("Line-number :"), {}};
    if (f == QLatin1String("GETPDFPAGECOUNT"))
        return {QStringLiteral("PDF-file :"), {}, {}};
    // A name not known here, as a hand-edited line may hold, shows no rows, and saving it drops
    // all three texts.
    return {};
}

// formHeight() is divided by this to get pixels: 4500 would give 300.
constexpr int kTwipsPerPixel = 15;

} // namespace

// Resets the three texts along with the captions, since a text typed for one function means
// something else in another's row. Callers that want to keep texts must set them afterwards, as
// load() does.
void AssignValueForm::chooseFunction(const QString &name)
{
    function = name;
    captions_ = captionsFor(name);
    data = {};
    if (name.toUpper() == QLatin1String("GETPSINFO"))
        data[1] = QStringLiteral("%%Title:");
}

int AssignValueForm::shownRows() const
{
    int n = 0;
    for (const QString &c : captions_)
        n += c.isEmpty() ? 0 : 1;
    return n;
}

// Entries 1 to 6 are read; missing ones come back empty. Without a function name the form starts
// as InitVariable, with any texts in the line ignored.
void AssignValueForm::load(const QStringList &d)
{
    global = d.value(1) == QLatin1String("Global"); // exact, as the option was saved
    varNumber = d.value(2);
    if (d.value(3).isEmpty()) {
        chooseFunction(QStringLiteral("InitVariable"));
        return;
    }
    // Has to come before the texts are copied, because it empties them. Only non-empty entries are
    // copied, so a GetPSInfo line with no second text shows "%%Title:".
    chooseFunction(d.value(3));
    for (int i = 0; i < 3; ++i)
        if (!d.value(4 + i).isEmpty())
            data[size_t(i)] = d.value(4 + i);
}

// Gives six entries, the scope first, or nothing while the variable number or the function is
// missing. load() expects the same six at indexes 1 to 6.
std::optional<QStringList> AssignValueForm::save() const
{
    if (varNumber.isEmpty() || function.isEmpty())
        return std::nullopt;
    QStringList out{global ? QStringLiteral("Global") : QStringLiteral("Local"), varNumber, function};
    // A hidden row's text is dropped.
    const int rows = shownRows();
    // Hidden rows still add an empty entry, which keeps the length fixed: InitVariable has one
    // row, so Data2 and Data3 are saved empty.
    for (int i = 0; i < 3; ++i)
        out << (i < rows ? data[size_t(i)] : QString());
    return out;
}

AssignValueDialog::AssignValueDialog(AssignValueForm &form, const corvane::plugin::SetupContext &context,
                                     QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      form_(form), context_(context)
{
    setObjectName(QStringLiteral("frmCommandAssignValue"));
    setWindowTitle(QStringLiteral("Edit Command: Assign Value"));
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    frame_ = new QGroupBox(QStringLiteral("Command: AssignValue"), this);
    frame_->setObjectName(QStringLiteral("fraCommand"));
    auto *body = new QVBoxLayout(frame_);

    auto *top = new QHBoxLayout;
    auto *choices = new QVBoxLayout;
    auto *numRow = new QHBoxLayout;
    numRow->addWidget(new QLabel(QStringLiteral("Var Number:"), frame_));
    varNum_ = new QComboBox(frame_);
    varNum_->setObjectName(QStringLiteral("cmbVarNum"));
    for (int i = 1; i <= 15; ++i)
        varNum_->addItem(QString::number(i));
    numRow->addWidget(varNum_);
    choices->addLayout(numRow);
    auto *fnRow = new QHBoxLayout;
    fnRow->addWidget(new QLabel(QStringLiteral("Function:"), frame_));
    function_ = new QComboBox(frame_);
    function_->setObjectName(QStringLiteral("cmbVarFunction"));
    function_->addItems(functionNames());
    fnRow->addWidget(function_);
    choices->addLayout(fnRow);
    top->addLayout(choices);
    // Both radio buttons have this box as parent, which makes them exclude each other: showForm()
    // checks just one, and collect() needs to read only global_.
    auto *type = new QGroupBox(QStringLiteral("Type"), frame_);
    type->setObjectName(QStringLiteral("fraVarType"));
    auto *typeColumn = new QVBoxLayout(type);
    local_ = new QRadioButton(QStringLiteral("Local"), type);
    local_->setObjectName(QStringLiteral("optLocal"));
    global_ = new QRadioButton(QStringLiteral("Global"), type);
    global_->setObjectName(QStringLiteral("optGlobal"));
    typeColumn->addWidget(local_);
    typeColumn->addWidget(global_);
    top->addWidget(type);
    body->addLayout(top);

    // All three rows are built once and stay; showForm() only hides or shows them. Object names
    // count from 1, the arrays from 0.
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        labels_[size_t(i)] = new QLabel(frame_);
        labels_[size_t(i)]->setObjectName(QStringLiteral("lblData") + n);
        body->addWidget(labels_[size_t(i)]);
        auto *row = new QHBoxLayout;
        auto *picker = new QToolButton(frame_);
        picker->setObjectName(QStringLiteral("picPopup") + n);
        picker->setText(QStringLiteral("<>"));
        picker->setToolTip(QStringLiteral("click to select command/variable"));
        auto *edit = new QLineEdit(frame_);
        edit->setObjectName(QStringLiteral("txtData") + n);
        edit->setMinimumWidth(300);
        auto *browse = new QToolButton(frame_);
        browse->setObjectName(QStringLiteral("cmdBrowse") + n);
        browse->setToolTip(QStringLiteral("browse to select"));
        row->addWidget(picker);
        row->addWidget(edit);
        row->addWidget(browse);
        body->addLayout(row);
        boxes_[size_t(i)] = edit;
        pickers_[size_t(i)] = picker;
        browsers_[size_t(i)] = browse;
        // The lambdas copy the pointer, so each row's buttons act on their own box after the loop
        // has ended.
        connect(picker, &QToolButton::pressed, this, [this, edit] {
            edit->setFocus();
            corvane::plugin::popupPicker(edit, context_.localConstantCaptions, context_.globalConstantCaptions, this);
        });
        connect(browse, &QToolButton::clicked, this, [this, edit] {
            edit->setText(corvane::plugin::browseForFile(QStringLiteral("FILE"), edit->text(), this));
        });
    }
    body->addStretch();
    outer->addWidget(frame_);

    buttons_ = new QWidget(this);
    auto *buttonRow = new QHBoxLayout(buttons_);
    buttonRow->addStretch();
    auto *ok = new QPushButton(QStringLiteral("&Ok"), buttons_);
    ok->setObjectName(QStringLiteral("cmdSave"));
    ok->setToolTip(QStringLiteral("save"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), buttons_);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setToolTip(QStringLiteral("cancel"));
    buttonRow->addWidget(ok);
    buttonRow->addWidget(cancel);
    outer->addWidget(buttons_);
    // Ok goes to save() and not straight to accept(), so the dialog stays open when the form
    // cannot be saved.
    connect(ok, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The function box is connected only after it has been filled: adding the names already
    // changes its current text, and a connected handler would then replace the loaded function and
    // empty its texts.
    showForm();
    // Choosing a function relabels the rows and empties the boxes.
    connect(function_, &QComboBox::currentTextChanged, this, [this](const QString &name) {
        // Collecting first keeps a scope or number the user has just changed, as showForm() writes
        // both back from the form. The texts collected here are emptied by the next call.
        collect();
        form_.chooseFunction(name);
        showForm();
    });
    context_.place(this);
}

// Puts the form's state into the controls.
void AssignValueDialog::showForm()
{
    // Adding or selecting a function below would otherwise run the handler for a changed function,
    // which empties the form's texts before they reach the boxes.
    const QSignalBlocker block(function_);
    (form_.global ? global_ : local_)->setChecked(true);
    // A number that is not in the list, such as "16", gives index -1 and so no selection.
    // collect() then reads an empty number, and save() refuses until the user picks one.
    varNum_->setCurrentIndex(varNum_->findText(form_.varNumber));
    if (function_->findText(form_.function) < 0)
        function_->addItem(form_.function); // a name from a hand-edited line is kept
    // The search is case-sensitive, so a name that differs from a listed one only in case has been
    // added above as an entry of its own; its captions are found all the same, as captionsFor()
    // ignores case.
    function_->setCurrentIndex(function_->findText(form_.function));
    for (int i = 0; i < 3; ++i) {
        const QString caption = form_.caption(i);
        labels_[size_t(i)]->setText(caption);
        boxes_[size_t(i)]->setText(form_.data[size_t(i)]);
        // A row disappears as a whole: caption, box, picker and browse button share one condition.
        for (QWidget *w : {static_cast<QWidget *>(labels_[size_t(i)]), static_cast<QWidget *>(boxes_[size_t(i)]),
                           static_cast<QWidget *>(pickers_[size_t(i)]), static_cast<QWidget *>(browsers_[size_t(i)])})
            w->setVisible(!caption.isEmpty());
    }
    // the form grows and shrinks with the rows it shows
    setMinimumHeight(form_.formHeight() / kTwipsPerPixel);
    // Comes last because the size is computed from the rows visible now and the minimum height
    // just set.
    adjustSize();
}

// Reads hidden boxes too; the form's save() leaves their texts out.
void AssignValueDialog::collect()
{
    form_.global = global_->isChecked();
    form_.varNumber = varNum_->currentText();
    for (int i = 0; i < 3; ++i)
        form_.data[size_t(i)] = boxes_[size_t(i)]->text();
}

// When the form refuses, the beep is the only sign and the dialog stays open with its contents.
// saved_ is set before accept(), so it is ready when exec() returns in setup().
void AssignValueDialog::save()
{
    collect();
    saved_ = form_.save();
    if (!saved_) {
        QApplication::beep();
        return;
    }
    accept();
}

// exec() returns once the dialog is closed; Cancel or the window's close button gives no result,
// whatever was typed. The form is declared before the dialog so that it is destroyed after it.
std::optional<QStringList> AssignValueCommand::setup(const SetupContext &context, const QStringList &data)
{
    AssignValueForm form;
    form.load(data);
    AssignValueDialog dialog(form, context);
    dialog.exec();
    return dialog.result() == QDialog::Accepted ? dialog.saved() : std::nullopt;
}

} // namespace corvane::plugins::assignvalue
