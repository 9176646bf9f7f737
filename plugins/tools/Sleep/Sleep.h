// Sleep: pauses the running script while the daemon keeps serving.
#pragma once

#include "plugins/framework/SetupForm.h"

namespace corvane::plugins::sleep {

using namespace corvane::plugin;

// Parameters: 1 number of units (a number or a placeholder), 2 unit size in
// milliseconds ("1" .. "100000").
class SleepCommand : public Command {
public:
    Identity identity() const override;
    void work(Work &w, const QStringList &data) override;
    std::optional<QStringList> setup(const SetupContext &context, const QStringList &data) override;
};

// The setup dialog frmCommandSleep.
FormSpec setupForm();

} // namespace corvane::plugins::sleep
