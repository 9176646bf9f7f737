// A plug-in for tests: parameter 1 says what the command does.
#pragma once

#include "plugins/framework/ToolboxModule.h"

namespace corvtest::probe {

using namespace corvane::plugin;

class ProbeCommand : public Command {
public:
    Identity identity() const override { return Identity(QStringLiteral("Probe"), QStringLiteral("Tools")); }
    void work(Work &w, const QStringList &data) override;
    std::optional<QStringList> setup(const SetupContext &, const QStringList &data) override
    {
        return QStringList{data.value(1) + QStringLiteral("!")};
    }
};

} // namespace corvtest::probe
