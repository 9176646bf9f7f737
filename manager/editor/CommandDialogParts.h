// What the windows of the command dialogs share: a fixed-size modal dialog
// placed where the user clicked, with its frame and "&Ok"/"&Cancel", over a
// LineForm model; and the controls the dialogs repeat (placeholder picture,
// folder browse button, Dirwatcher list, condition rows, action options).
// The model holds every value and state; a view pushes each change into it
// and then shows the model again.
#pragma once

#include "manager/editor/CommandForm.h"

#include <QDialog>
#include <QToolButton>
#include <functional>
#include <vector>

class QCheckBox;
class QColor;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;

namespace corvane {
class PlaceholderPicker;
}

namespace corv {

class ManagerApp;

// A picture that reacts to a press of any mouse button (the placeholder
// pictures beside the text boxes).
class PressPicture : public QToolButton {
public:
    PressPicture(const QString &name, const QString &tip, QWidget *parent);
    std::function<void()> onPress;

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

class CommandDialog : public QDialog {
public:
    // `caption` is the window's, `frameCaption` the bold frame's around
    // the controls; left and top are twips of the screen.
    CommandDialog(ManagerApp &app, LineForm &form, const QString &caption, const QString &frameCaption,
                  int left, int top, QWidget *parent);
    // A dialog over another model: `ok` answers whether it may close.
    CommandDialog(ManagerApp &app, std::function<bool()> ok, std::function<void()> cancel, const QString &caption,
                  const QString &frameCaption, int left, int top, QWidget *parent);

    QPushButton *cmdSave = nullptr, *cmdCancel = nullptr;

    // Shows the model's values and states in the controls.
    void refresh();

protected:
    // Call last in the constructor of a dialog: fixes the size and shows
    // the model.
    void finish();
    // Runs at every refresh, after the bound controls were shown.
    void onRefresh(std::function<void()> show) { refreshers_.push_back(std::move(show)); }
    // The frame's layout, where a dialog puts its controls.
    QVBoxLayout *body() const { return body_; }

    // The picture that pops the placeholder menu up for `box`.
    PressPicture *pickerFor(QLineEdit *box, const QString &name);
    // The folder browse button of an action's directory box.
    QToolButton *browseFor(ActionChoice &action, const QString &name);
    // A Dirwatcher list over `list`; the user's choice runs the loop guard.
    QComboBox *targetList(TargetList &list, const QString &name);
    // A text box bound to `value`; `changed` runs after each edit (a rule
    // of the model that may rewrite the text).
    QLineEdit *textBox(QString &value, const QString &name, std::function<void(const QString &)> changed = {});
    // A check box bound to `value`.
    QCheckBox *checkBox(bool &value, const QString &name, const QString &text);

    // The rows of a condition: operand A with its picture, the operator
    // list with "Case Sensitive" (and `extra`, such as "NOT", before the
    // list), operand B with its picture. Picture names are given because
    // the two dialogs name them differently.
    void addCondition(QVBoxLayout *into, Condition &c, const QString &firstPicture, QWidget *extra = nullptr);
    // A captioned frame inside the body (the "If", "Then" and "Else" frames).
    QVBoxLayout *subFrame(const QString &name, const QString &caption, double points, const QColor &color);

    struct ActionOption {
        Action action;
        QString name, text;
    };
    // Control names of an action group.
    struct ActionNames {
        QString list, commandsOnly, label, directory, picture, browse, after, afterText;
    };
    // The options of `a` in a column (fork first), the list and "Commands
    // Only" beside the first two, the directory under "Directory:" beside
    // the next ones, and the check of what follows the action beside the
    // last option.
    void addActions(QVBoxLayout *into, ActionChoice &a, const std::vector<ActionOption> &options,
                    const ActionNames &names);

    ManagerApp &app_;

private:
    void save();
    void reject() override;

    std::function<bool()> ok_;
    std::function<void()> cancel_;
    QVBoxLayout *body_ = nullptr;
    corvane::PlaceholderPicker *picker_ = nullptr;
    std::vector<std::function<void()>> refreshers_;
};

} // namespace corv
