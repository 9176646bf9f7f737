// A plug-in for tests that goes through a host's trial child but crashes the
// host itself as it is made, the way a library that crashes on some loads
// does. With $CORVANE_TEST_FLAKY naming a file, every object made appends
// "<pid> <parent pid>" to that file + ".loads", and crashes (SIGSEGV) when
// the file holds the parent pid of the process making it: a test that
// writes its own pid there crashes the host it started, never the host's
// trial child.
#pragma once

#include "plugins/framework/ToolboxModule.h"

#include <QFile>
#include <csignal>
#include <unistd.h>

namespace corvtest::flaky {

using namespace corvane::plugin;

class FlakyCommand : public Command {
public:
    FlakyCommand()
    {
        const QString file = qEnvironmentVariable("CORVANE_TEST_FLAKY");
        if (file.isEmpty())
            return;
        QFile loads(file + QStringLiteral(".loads"));
        if (loads.open(QIODevice::Append))
            loads.write(QByteArray::number(::getpid()) + ' ' + QByteArray::number(::getppid()) + '\n');
        loads.close();
        QFile crash(file);
        if (crash.open(QIODevice::ReadOnly) && crash.readAll().trimmed() == QByteArray::number(::getppid()))
            std::raise(SIGSEGV);
    }
    Identity identity() const override { return Identity(QStringLiteral("Flaky"), QStringLiteral("Tools")); }
    void work(Work &, const QStringList &) override {}
    std::optional<QStringList> setup(const SetupContext &, const QStringList &) override { return {}; }
};

} // namespace corvtest::flaky
