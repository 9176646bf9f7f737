// ShareUnmount: disconnects a drive letter from its network share.
#pragma once

#include "NetworkShell.h"

namespace corvane::plugins::shareunmount {

using namespace corvane::plugin;

// Parameter: 1 drive "C:".."Z:".
class ShareUnmountCommand : public corvane::plugin::network::NetworkCommand {
public:
    Identity identity() const override;

protected:
    void run(Work &w, const QStringList &data) override;
    std::optional<QStringList> edit(const SetupContext &context, const QStringList &data) override;
};

// The setup dialog frmCommandShareUnmount.
FormSpec setupForm();

} // namespace corvane::plugins::shareunmount
