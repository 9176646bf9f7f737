// Setup dialogs described as data: a FormSpec lists the controls and the
// parameter each one edits; FormModel holds their values (tests drive it
// without a window) and SetupDialog shows it as a fixed-size modal dialog
// with text boxes (label above, picker and browse buttons beside), a row of
// check boxes and the "&Ok"/"&Cancel" buttons.
#pragma once

#include "plugins/framework/ToolboxModule.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLineEdit;

namespace corvane::plugin {

struct FormField {
    enum class Kind { Text, Check };
    Kind kind = Kind::Text;
    QString name;  // control name, e.g. "txtSourceFile"
    QString label; // label above a text box, text of a check box
    int param = 0; // parameter index 1..n
    bool required = false;
    QString pickerName; // placeholder picker beside a text box; empty: none
    QString browseName; // browse button beside a text box; empty: none
    QString browseKind = QStringLiteral("FILE"); // "FILE", "PROG" or "FOLDER"
    QString browseTooltip = QStringLiteral("browse to select file");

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
        FormField f;
        f.kind = Kind::Check;
        f.name = name;
        f.label = label;
        f.param = param;
        return f;
    }
};

struct FormSpec {
    QString formName; // e.g. "frmCommandDuplicate"
    QString title;    // window title
    QString frame;    // caption of the frame around the controls
    std::vector<FormField> fields;
    int paramCount = 0; // parameters written on save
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

    // Names of required text boxes that are empty.
    QStringList missing() const;
    // The parameters 1..paramCount (check boxes "1"/"0"), or nothing while
    // a required input is missing.
    std::optional<QStringList> save() const;

private:
    const FormField *field(const QString &name) const;
    FormSpec spec_;
    std::map<QString, QString> texts_;
    std::map<QString, bool> checks_;
};

class SetupDialog : public QDialog {
public:
    SetupDialog(FormModel &model, const SetupContext &context, QWidget *parent = nullptr);

    QLineEdit *textBox(const QString &name) const;
    QCheckBox *checkBox(const QString &name) const;
    QAbstractButton *button(const QString &name) const; // cmdSave, cmdCancel, browse and picker buttons
    // The saved parameters once the dialog was closed by a valid save.
    const std::optional<QStringList> &saved() const { return saved_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void save();
    void browse(const FormField &f);
    void pick(const FormField &f);

    FormModel &model_;
    SetupContext context_;
    std::optional<QStringList> saved_;
};

// Setup for a plug-in whose dialog is a FormSpec: preload, show modally,
// answer the saved parameters (nothing when cancelled).
std::optional<QStringList> runSetupForm(const FormSpec &spec, const SetupContext &context,
                                        const QStringList &data);

} // namespace corvane::plugin
