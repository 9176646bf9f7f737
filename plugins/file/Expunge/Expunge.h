// Expunge: deletes one file, or only an empty one.
#pragma once

#include "plugins/framework/SetupForm.h"

namespace corvane::plugins::expunge {

using namespace corvane::plugin;

// Parameters: 1 the file, 2 delete only when it is empty "1"/"0".
class ExpungeCommand : public Command {
public:
    Identity identity() const override;
    void work(Work &w, const QStringList &data) override;
    std::optional<QStringList> setup(const SetupContext &context, const QStringList &data) override;
};

// The setup dialog frmCommandExpunge.
FormSpec setupForm();

} // namespace corvane::plugins::expunge
