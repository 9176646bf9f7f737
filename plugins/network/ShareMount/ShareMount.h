// ShareMount: connects a drive letter to a network share.
#pragma once

#include "NetworkShell.h"

namespace corvane::plugins::sharemount {

using namespace corvane::plugin;

// Parameters: 1 server, 2 share, 3 drive "C:".."Z:", 4 user name,
// 5 password (both may be empty).
class ShareMountCommand : public corvane::plugin::network::NetworkCommand {
public:
    Identity identity() const override;

protected:
    void run(Work &w, const QStringList &data) override;
    std::optional<QStringList> edit(const SetupContext &context, const QStringList &data) override;
};

// The setup dialog frmCommandShareMount; a server name never keeps the two
// leading backslashes of a network path, loaded or saved.
FormSpec setupForm();
QString withoutLeadingBackslashes(QString server);

} // namespace corvane::plugins::sharemount
