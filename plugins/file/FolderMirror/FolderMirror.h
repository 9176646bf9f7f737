// FolderMirror: makes a slave directory tree hold the same files as a
// master tree.
#pragma once

#include "plugins/framework/SetupForm.h"

namespace corvane::plugins::foldermirror {

using namespace corvane::plugin;

// Parameters: 1 master directory, 2 include subdirectories "1"/"0",
// 3 slave directory, 4 delete surplus slave files "1"/"0", 5 force: copy
// every master file "1"/"0", 6 keep newer slave files "1"/"0", 7 compare
// by CRC-32 "1"/"0".
class FolderMirrorCommand : public Command {
public:
    Identity identity() const override;
    void work(Work &w, const QStringList &data) override;
    std::optional<QStringList> setup(const SetupContext &context, const QStringList &data) override;
};

// The setup dialog frmCommandFolderMirror.
FormSpec setupForm();

} // namespace corvane::plugins::foldermirror
