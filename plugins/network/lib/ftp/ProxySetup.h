// The proxy settings dialog of the FTP commands ("Proxy Setup"): the kind of
// proxy and, as the kind needs them, its host, port, user name and
// password. It edits the command's held proxy settings only; the setup
// form writes them into the script line on its own OK.
//
// ProxyForm is the dialog's logic, driven by tests without a window;
// ProxySetupDialog is the thin window over it.
#pragma once

#include "FtpClient.h"
#include "core/MessageBoxes.h"
#include "plugins/framework/SetupForm.h"

#include <QDialog>
#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;

namespace corvane::plugin::ftp {

class ProxyForm {
public:
    enum Field { Host, Port, User, Password };
    using Boxes = std::function<void(const corvane::BoxRequest &)>;

    // Loads the held settings; a held port below 1 becomes 1080 (held too).
    ProxyForm(ProxySettings &held, Boxes boxes);

    int kind() const { return kind_; }
    void select(int kind);           // the kind rule: which fields show
    bool shown(Field f) const;
    bool required(Field f) const;    // at OK, for the selected kind
    QString text(Field f) const { return texts_[f]; }
    void setText(Field f, const QString &t) { texts_[f] = t; }
    // The port box lost the focus: a port must be 1 to 65535, else the box
    // is said, the text becomes "1080" and false asks for the focus back.
    bool portLeft();
    // OK: false (beep and box) while a required field is empty or the port
    // is no port; else all five values go into the held settings.
    bool ok();
    // The first required field that is empty (Host when none is).
    Field firstMissing() const;

private:
    ProxySettings &held_;
    Boxes boxes_;
    int kind_ = 0;
    std::array<QString, 4> texts_;
};

class ProxySetupDialog : public QDialog {
public:
    // context: the picker's constant captions
    ProxySetupDialog(ProxyForm &form, QWidget *parent = nullptr, const SetupContext &context = {});
    QComboBox *kindList() const { return kinds_; }
    QLineEdit *box(ProxyForm::Field f) const { return boxes_[f]; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();
    ProxyForm &form_;
    SetupContext context_;
    QComboBox *kinds_;
    std::array<QLineEdit *, 4> boxes_{};
    std::array<QLabel *, 4> labels_{};
    std::array<QWidget *, 4> pickers_{};
};

// Shows the dialog modally over owner, editing held; its boxes go through
// context.boxes (null: real boxes where a display exists).
void showProxySetup(ProxySettings &held, QWidget *owner, const SetupContext &context = {});

// What every FTP setup form shares: a refused OK beeps and says
// "ATTENTION: Missing required data!" ("MISSING DATA"); leaving the port or
// time-out box with a bad number says so ("Incorrect Value") and puts back
// "21" or "30".
void finishFtpForm(FormSpec &spec);
corvane::BoxRequest missingDataBox();

// The setup form of an FTP command with its "Proxy Setup" button, which
// edits held; answers the saved parameters (proxy parameters not among
// them: the caller writes held into them).
std::optional<QStringList> runFtpSetupForm(const FormSpec &spec, const SetupContext &context,
                                           const QStringList &data, ProxySettings &held);

} // namespace corvane::plugin::ftp
