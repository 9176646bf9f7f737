// FolderPrune: removes every empty directory below a directory.
#pragma once

#include "plugins/framework/SetupForm.h"

namespace corvane::plugins::folderprune {

using namespace corvane::plugin;

// Parameter: 1 the directory.
class FolderPruneCommand : public Command {
public:
    Identity identity() const override;
    void work(Work &w, const QStringList &data) override;
    std::optional<QStringList> setup(const SetupContext &context, const QStringList &data) override;
};

// The setup dialog frmCommandFolderPrune.
FormSpec setupForm();

} // namespace corvane::plugins::folderprune
