// The setup dialog of AssignValue: the scope, the variable number, the
// function, and the data rows that the chosen function reads, each with a
// caption saying what to enter. The form grows and shrinks with the rows.
#pragma once

#include "plugins/framework/ToolboxModule.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <optional>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace corvane::plugins::assignvalue {

// The dialog's state without a window; tests drive it directly.
class AssignValueForm {
public:
    // Preloads from data (index 0 unused, 1..6): a line without a function
    // opens with InitVariable, Local and no variable number.
    void load(const QStringList &data);
    // The function list's choice: sets the row captions and empties the
    // boxes (GetPSInfo proposes "%%Title:" as its keyword).
    void chooseFunction(const QString &name);

    bool global = false;
    QString varNumber;           // "" or "1".."15"
    QString function;            // as the list shows it
    std::array<QString, 3> data; // the three boxes, also hidden ones

    // The caption of row 0..2; empty for a hidden row.
    QString caption(int row) const { return captions_[size_t(row)]; }
    int shownRows() const;
    // Layout in twips for the shown rows.
    int formHeight() const { return 3390 + 600 * std::max(0, shownRows() - 1); }
    int frameHeight() const { return formHeight() - 615; }
    int buttonsTop() const { return formHeight() - 1260; }

    // The six parameters, or nothing while no variable number or function
    // is chosen. Only the shown rows are saved.
    std::optional<QStringList> save() const;

private:
    std::array<QString, 3> captions_;
};

class AssignValueDialog : public QDialog {
public:
    AssignValueDialog(AssignValueForm &form, const corvane::plugin::SetupContext &context, QWidget *parent = nullptr);
    const std::optional<QStringList> &saved() const { return saved_; }

private:
    void showForm();
    void collect();
    void save();

    AssignValueForm &form_;
    corvane::plugin::SetupContext context_;
    std::optional<QStringList> saved_;
    QGroupBox *frame_ = nullptr;
    QComboBox *varNum_ = nullptr;
    QComboBox *function_ = nullptr;
    QRadioButton *local_ = nullptr;
    QRadioButton *global_ = nullptr;
    std::array<QLabel *, 3> labels_{};
    std::array<QLineEdit *, 3> boxes_{};
    std::array<QToolButton *, 3> pickers_{};
    std::array<QToolButton *, 3> browsers_{};
    QWidget *buttons_ = nullptr;
};

} // namespace corvane::plugins::assignvalue
