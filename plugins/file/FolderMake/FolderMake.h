// FolderMake: creates a directory and every missing level above it.
#pragma once

#include "plugins/framework/SetupForm.h"

namespace corvane::plugins::foldermake {

using namespace corvane::plugin;

// Parameter: 1 the directory.
class FolderMakeCommand : public Command {
public:
    Identity identity() const override;
    void work(Work &w, const QStringList &data) override;
    std::optional<QStringList> setup(const SetupContext &context, const QStringList &data) override;
};

// The setup dialog frmCommandFolderMake.
FormSpec setupForm();

} // namespace corvane::plugins::foldermake
