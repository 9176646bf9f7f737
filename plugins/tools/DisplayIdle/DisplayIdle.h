// DisplayIdle: switches the screen saver of the daemon's X display on or
// off, reads its state and time-out into script variables, and sets a new
// time-out.
#pragma once

#include "plugins/framework/SetupForm.h"

namespace corvane::plugins::displayidle {

using namespace corvane::plugin;

// Parameters: 1 "1" on / "0" off, 2 read the time-out, 3 its variable
// number, 4 its scope, 5 read the state, 6 its variable number, 7 its scope,
// 8 set the time-out, 9 the time-out in seconds, 10 switch as parameter 1
// says (check boxes "1"/"0", scopes "LOCAL"/"GLOBAL").
class DisplayIdleCommand : public Command {
public:
    Identity identity() const override;
    void work(Work &w, const QStringList &data) override;
    std::optional<QStringList> setup(const SetupContext &context, const QStringList &data) override;
};

// The setup dialog frmCommandSetDisplayIdle; its option buttons hold the
// index of the chosen button (see toForm/fromForm).
FormSpec setupForm();
// Stored parameters to the form's values and back: parameter 1 "1"/"0" is
// the Enable/Disable button, the scopes "LOCAL"/"GLOBAL" are Local/Global.
QStringList toForm(QStringList data);
QStringList fromForm(QStringList params);

} // namespace corvane::plugins::displayidle
