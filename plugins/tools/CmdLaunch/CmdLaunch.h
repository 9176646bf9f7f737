// CmdLaunch: the Shell command runs its line through /bin/sh, so built-in
// commands, redirection and pipes work.
#pragma once

#include "plugins/framework/ProgramLaunch.h"

namespace corvane::plugins::cmdlaunch {

using namespace corvane::plugin;

// Parameters as in ProgramLaunch.h.
class CmdLaunchCommand : public Command {
public:
    Identity identity() const override;
    void work(Work &w, const QStringList &data) override;
    std::optional<QStringList> setup(const SetupContext &context, const QStringList &data) override;
};

// The setup dialog frmCommandShell.
FormSpec setupForm();

} // namespace corvane::plugins::cmdlaunch
