// Relocate: moves one file.
#pragma once

#include "plugins/framework/SetupForm.h"

namespace corvane::plugins::relocate {

using namespace corvane::plugin;

// Parameters: 1 source file, 2 destination file, 3 overwrite "1"/"0",
// 4 create the destination's directories "1"/"0".
class RelocateCommand : public Command {
public:
    Identity identity() const override;
    void work(Work &w, const QStringList &data) override;
    std::optional<QStringList> setup(const SetupContext &context, const QStringList &data) override;
};

// The setup dialog frmCommandRelocate.
FormSpec setupForm();

} // namespace corvane::plugins::relocate
