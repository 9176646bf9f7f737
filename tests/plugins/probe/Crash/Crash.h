// A plug-in for tests whose root object crashes (SIGSEGV) as it is made:
// hosts must survive it and name the library.
#pragma once

#include "plugins/framework/ToolboxModule.h"

#include <csignal>

namespace corvtest::crash {

using namespace corvane::plugin;

class CrashCommand : public Command {
public:
    CrashCommand() { std::raise(SIGSEGV); }
    Identity identity() const override { return Identity(QStringLiteral("Crash"), QStringLiteral("Tools")); }
    void work(Work &, const QStringList &) override {}
    std::optional<QStringList> setup(const SetupContext &, const QStringList &) override { return {}; }
};

} // namespace corvtest::crash
