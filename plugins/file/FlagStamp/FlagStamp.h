// FlagStamp: sets the read-only, hidden, system and archive attributes of
// one file to a chosen combination.
#pragma once

#include "plugins/framework/SetupForm.h"

namespace corvane::plugins::flagstamp {

using namespace corvane::plugin;

// Parameters: 1 the file, 2..6 Normal, ReadOnly, Hidden, System, Archive
// "1"/"0".
class FlagStampCommand : public Command {
public:
    Identity identity() const override;
    void work(Work &w, const QStringList &data) override;
    std::optional<QStringList> setup(const SetupContext &context, const QStringList &data) override;
};

// The setup dialog frmCommandFlagStamp.
FormSpec setupForm();

} // namespace corvane::plugins::flagstamp
