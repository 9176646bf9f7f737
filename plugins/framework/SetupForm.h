// Setup dialogs described as data: a FormSpec lists the controls and the
// parameter each one edits; FormModel holds their values (tests drive it
// without a window) and SetupDialog shows it as a fixed-size modal dialog
// with the controls in order (label above, picker and browse buttons beside
// a text box), a row of check boxes and the "&Ok"/"&Cancel" buttons.
//
// Kinds of control and what their parameter holds:
//   text, password, multiLine  the text as typed (a password box is masked;
//                              its value is never put into a message)
//   check                      "1" or "0"
//   number                     an integer within the field's range
//   choice, options            the chosen entry's index ("0".."n-1") or its
//                              text, as the field says; a drop-down list or
//                              option buttons in a frame
//
// Rules between controls (FormRule) enable, show, require or clear fields
// while a check box, a choice or a text has given values. The model is the
// one place of this logic; the dialog only follows it. A disabled or
// hidden field keeps its value and saves it.
#pragma once

#include "core/MessageBoxes.h"
#include "plugins/framework/ToolboxModule.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLineEdit;

namespace corvane::plugin {

// A text box's check when the focus leaves it: a number from minimum to
// maximum, else the box is said, the text becomes `reset` and the focus
// goes back to the field.
struct LeaveCheck {
    double minimum = 0, maximum = 0;
    QString reset;
    corvane::BoxRequest box;
};

// The menu that a picker button beside a text box pops up in place of the
// placeholder picker.
using PickerMenu = std::function<void(QLineEdit *target, const SetupContext &context, QWidget *owner)>;

struct FormField {
    enum class Kind { Text, Check, Password, MultiLine, Number, Choice, Options };
    enum class Store { Index, Text }; // what a choice or options parameter holds
    Kind kind = Kind::Text;
    QString name;  // control name, e.g. "txtSourceFile"
    QString label; // label above a text box, text of a check box
    int param = 0; // parameter index 1..n
    bool required = false;
    QString pickerName; // placeholder picker beside a text box; empty: none
    QString browseName; // browse button beside a text box; empty: none
    QString browseKind = QStringLiteral("FILE"); // "FILE", "PROG", "SAVE" or "FOLDER"
    QString browseTooltip = QStringLiteral("browse to select file");
    QString browseTitle; // title of the folder browser; empty: the field's label
    QStringList entries;          // choice and options: the fixed entries
    Store store = Store::Index;   // choice and options
    int minimum = 0, maximum = 0; // number: the range, both ends included
    bool noneAllowed = false;     // choice: opens with nothing chosen when the value is empty
    // A text that every change turns into the whole-number part of its
    // value, at least `atLeast` ("2.7" gives "2", "abc" gives atLeast).
    std::optional<int> wholeAtLeast;
    std::optional<LeaveCheck> leaveCheck;
    PickerMenu pickerMenu; // empty: the placeholder picker
    QString tooltip;       // of a text box
    bool selectOnEntry = false; // entering the text box selects its whole text

    // True for the kinds whose value is kept as text in the model.
    bool holdsText() const { return kind != Kind::Check; }
    // A choice or options field.
    bool isChoice() const { return kind == Kind::Choice || kind == Kind::Options; }

    // A text box; picker and browse name the buttons beside it (empty: none).
    static FormField text(const QString &name, const QString &label, int param, bool required,
                          const QString &picker = {}, const QString &browse = {},
                          const QString &browseKind = QStringLiteral("FILE"))
    {
        FormField f;
        f.name = name;
        f.label = label;
        f.param = param;
        f.required = required;
        f.pickerName = picker;
        f.browseName = browse;
        f.browseKind = browseKind;
        return f;
    }
    static FormField check(const QString &name, const QString &label, int param)
    {
        return plain(Kind::Check, name, label, param, false);
    }
    // A masked text box.
    static FormField password(const QString &name, const QString &label, int param, bool required = false)
    {
        return plain(Kind::Password, name, label, param, required);
    }
    static FormField multiLine(const QString &name, const QString &label, int param, bool required = false)
    {
        return plain(Kind::MultiLine, name, label, param, required);
    }
    // A whole number from minimum to maximum; empty only when not required.
    static FormField number(const QString &name, const QString &label, int param, int minimum, int maximum,
                            bool required = true)
    {
        FormField f = plain(Kind::Number, name, label, param, required);
        f.minimum = minimum;
        f.maximum = maximum;
        return f;
    }
    // A drop-down list of fixed entries; the first is chosen by default.
    static FormField choice(const QString &name, const QString &label, int param, const QStringList &entries,
                            Store store = Store::Index)
    {
        FormField f = plain(Kind::Choice, name, label, param, false);
        f.entries = entries;
        f.store = store;
        return f;
    }
    // The drop-down list of variable numbers "1" to "15", nothing chosen
    // for an empty value; a stored value that is no entry ("0", "16") is
    // shown as none and saved back unchanged.
    static FormField variableNumber(const QString &name, const QString &label, int param)
    {
        QStringList numbers;
        for (int i = 1; i <= 15; ++i)
            numbers << QString::number(i);
        FormField f = choice(name, label, param, numbers, Store::Text);
        f.noneAllowed = true;
        return f;
    }
    // Option buttons in a frame captioned label; the first is chosen by
    // default. Button i is named name + i ("optMode0", "optMode1", ...).
    static FormField options(const QString &name, const QString &label, int param, const QStringList &entries,
                             Store store = Store::Index)
    {
        FormField f = choice(name, label, param, entries, store);
        f.kind = Kind::Options;
        return f;
    }

private:
    static FormField plain(Kind kind, const QString &name, const QString &label, int param, bool required)
    {
        FormField f;
        f.kind = kind;
        f.name = name;
        f.label = label;
        f.param = param;
        f.required = required;
        return f;
    }
};

// A rule between controls: while `control`'s value (a check box "1"/"0",
// a choice's stored value, a text) is one of `values` (or, negated, none of
// them) the targets are enabled, shown or required; a Clear rule empties or
// unticks its targets when a change of the control makes it hold.
struct FormRule {
    enum class Effect { Enable, Show, Require, Clear };
    Effect effect = Effect::Enable;
    QStringList targets;
    QString control;
    QStringList values;
    bool negate = false;

    static FormRule enableWhen(const QStringList &targets, const QString &control,
                               const QStringList &values = {QStringLiteral("1")})
    {
        return {Effect::Enable, targets, control, values, false};
    }
    static FormRule showWhen(const QStringList &targets, const QString &control,
                             const QStringList &values = {QStringLiteral("1")})
    {
        return {Effect::Show, targets, control, values, false};
    }
    static FormRule requireWhen(const QStringList &targets, const QString &control,
                                const QStringList &values = {QStringLiteral("1")})
    {
        return {Effect::Require, targets, control, values, false};
    }
    static FormRule clearWhen(const QStringList &targets, const QString &control,
                              const QStringList &values = {QStringLiteral("1")})
    {
        return {Effect::Clear, targets, control, values, false};
    }
    // The same rule while the control's value is none of the values
    // (`enableWhen(...).negated()` with {""}: while the text is not empty).
    FormRule negated() const
    {
        FormRule r = *this;
        r.negate = !negate;
        return r;
    }
};

// What a refused save does besides keeping the dialog open.
struct Refusal {
    bool beep = true;
    std::optional<corvane::BoxRequest> box;
};

struct FormSpec {
    QString formName; // e.g. "frmCommandDuplicate"
    QString title;    // window title
    QString frame;    // caption of the frame around the controls
    std::vector<FormField> fields;
    int paramCount = 0; // parameters written on save
    bool needsACheck = false; // saving needs at least one checked box
    std::vector<FormRule> rules;
    Refusal refusal; // a save refused for missing input
};

// The answer of a save: the parameters, or what to do about the refusal
// (the box is shown, then the focus goes to `focus`).
struct SaveResult {
    std::optional<QStringList> params;
    bool beep = false;
    std::optional<corvane::BoxRequest> box;
    QString focus;
};

class FormModel {
public:
    explicit FormModel(FormSpec spec);

    const FormSpec &spec() const { return spec_; }
    // Fills the controls from data (index 0 unused). Text boxes keep their
    // default for an empty parameter; check boxes take Val() of every one.
    void load(const QStringList &data);

    QString text(const QString &name) const;
    void setText(const QString &name, const QString &value);
    bool checked(const QString &name) const;
    void setChecked(const QString &name, bool on);
    // The chosen entry of a choice or options field; -1 when the stored
    // value is none of its entries (it is then saved unchanged).
    int choiceIndex(const QString &name) const;
    void setChoiceIndex(const QString &name, int index);
    // Any field's value as the rules see it: "1"/"0" for a check box.
    QString value(const QString &name) const;

    // What the rules make of a field now.
    bool enabled(const QString &name) const;
    bool shown(const QString &name) const;
    bool required(const QString &name) const;

    // The focus leaves a text box: its check, if any, fails with the box to
    // show (the text is reset already).
    std::optional<corvane::BoxRequest> leave(const QString &name);

    // Names of required inputs that are empty (and "chk" while a needed
    // check is missing).
    QStringList missing() const;
    // Names of number fields holding anything but a whole number in range.
    QStringList invalid() const;
    // The parameters 1..paramCount (check boxes "1"/"0"), or nothing while
    // a required input is missing or a number is invalid.
    std::optional<QStringList> save() const;
    // OK: the parameters, or the refusal with its box and the field that
    // takes the focus (a failing leave check resets its field as leaving
    // it would).
    SaveResult submit();

    const FormField *field(const QString &name) const;

private:
    bool holds(const FormRule &rule) const;
    bool allHold(const QString &name, FormRule::Effect effect, bool otherwise) const;
    void changed(const QString &name);
    void clear(const QString &name);
    QString normalized(const FormField &f, const QString &value) const;
    FormSpec spec_;
    std::map<QString, QString> texts_;
    std::map<QString, bool> checks_;
};

class SetupDialog : public QDialog {
public:
    SetupDialog(FormModel &model, const SetupContext &context, QWidget *parent = nullptr);

    QLineEdit *textBox(const QString &name) const; // text, password and number fields
    QCheckBox *checkBox(const QString &name) const;
    QAbstractButton *button(const QString &name) const; // cmdSave, cmdCancel, browse, picker and option buttons
    QWidget *control(const QString &name) const;        // any control by name
    // The saved parameters once the dialog was closed by a valid save.
    const std::optional<QStringList> &saved() const { return saved_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void save();
    void browse(const FormField &f);
    void pick(const FormField &f);
    void left(const FormField &f);
    // Brings every control in line with the model: values, enabled, shown.
    void follow();

    FormModel &model_;
    std::map<QString, std::vector<QWidget *>> parts_; // a field's label and controls
    bool following_ = false;
    SetupContext context_;
    std::optional<QStringList> saved_;
};

// An empty form of a command's dialog: "frmCommand<module>", titled
// "Edit Command: <module>", framed "Command: <module>".
FormSpec commandForm(const QString &module, int paramCount);

// The dialog of a command whose one parameter is a directory: the box
// txtDirectory under "Directory:" with its picker and folder browser
// (title "Edit Command: <module>", frame "Command: <module>").
FormSpec directoryForm(const QString &module);

// Setup for a plug-in whose dialog is a FormSpec: preload, show modally,
// answer the saved parameters (nothing when cancelled).
std::optional<QStringList> runSetupForm(const FormSpec &spec, const SetupContext &context,
                                        const QStringList &data);
// The same for a form whose values differ from the stored parameters
// (option buttons standing for texts): toForm maps the stored data (index 0
// unused) to the form's, fromForm the saved parameters (1..n from index 0)
// back.
using ParamMapping = QStringList (*)(QStringList);
std::optional<QStringList> runSetupForm(const FormSpec &spec, const SetupContext &context, const QStringList &data,
                                        ParamMapping toForm, ParamMapping fromForm);

} // namespace corvane::plugin
