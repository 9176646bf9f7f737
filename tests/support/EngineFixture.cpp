/*
 * Helpers that look up a command-table entry, open an engine's remote port to this machine and
 * number script parameters.
 */
#include "tests/support/EngineFixture.h"

#include "common/Registry.h"
#include "daemon/AccessControl.h"
#include "daemon/RemoteServer.h"
#include "daemon/State.h"

namespace corvtest {

corvane::ModuleEntry moduleEntry(const corvd::Engine &engine, const QString &name)
{
    for (const auto &e : engine.st.moduleTable)
        if (e.ModuleName == name)
            return e;
    return {};
}

bool listenOnLoopback(corvd::Engine &engine, corvane::SettingsStore &registry)
{
    // The list must be stored before loadAccessList, and the port and time-out set before
    // bindRemoteSocket.
    if (!corvane::saveAccessList(registry, {QStringLiteral("127.0.0.1")}, true, engine.scrambleKey()))
        return false;
    engine.access().loadAccessList();
    engine.st.settings.RemoteAccessPort = 0; // a free port
    engine.st.settings.CommunicationTimeout = 5;
    engine.remote().bindRemoteSocket();
    return engine.remote().isBound();
}

corvd::Params scriptParams(std::initializer_list<QString> params)
{
    corvd::Params a;
    // Numbering starts at 1, so {"a", "b"} fills a[1] and a[2].
    size_t k = 1;
    for (const QString &s : params)
        a[k++] = s;
    return a;
}

} // namespace corvtest
