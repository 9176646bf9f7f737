// WindowPilot: waits for a window with a given title, makes it the active
// one and types a key sequence into it.
#pragma once

#include "plugins/framework/SetupForm.h"

namespace corvane::plugins::windowpilot {

using namespace corvane::plugin;

// Parameters: 1 window title, 2 key sequence (KeySequence.h), 3 wait for
// the window, 4 time-out of the wait in seconds, 5 wait until the keys are
// processed, 6 a time-out is an error (check boxes "1"/"0").
class WindowPilotCommand : public Command {
public:
    Identity identity() const override;
    void work(Work &w, const QStringList &data) override;
    std::optional<QStringList> setup(const SetupContext &context, const QStringList &data) override;
};

// The setup dialog frmCommandSendKeys.
FormSpec setupForm();

} // namespace corvane::plugins::windowpilot
