// ProcessStart: starts the program of its line itself, with the line split
// into words once and no shell between.
#pragma once

#include "plugins/framework/ProgramLaunch.h"

namespace corvane::plugins::processstart {

using namespace corvane::plugin;

// Parameters as in ProgramLaunch.h.
class ProcessStartCommand : public Command {
public:
    Identity identity() const override;
    void work(Work &w, const QStringList &data) override;
    std::optional<QStringList> setup(const SetupContext &context, const QStringList &data) override;
};

// The setup dialog frmCommandProcessStart.
FormSpec setupForm();

} // namespace corvane::plugins::processstart
