// The network commands in the daemon: real plug-in libraries in the
// program's Plugins folder, run by a script against a real mail server.
#include "daemon/Engine.h"
#include "daemon/PluginHost.h"
#include "daemon/ScriptRun.h"
#include "daemon/ScriptRunner.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/MailServers.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Copies the built network plug-in libraries into the fixture's own Plugins folder and has the
// engine list them. The test then runs a two-line script for the first Dirwatcher: one line mails
// through a local SMTP server, the other asks for a file path to be opened as a link. Results are
// read from the mail the server stored and from the log lines the fixture's UI recorded.
const QString kBin = QStringLiteral(CORVANE_BIN_DIR);
const QStringList kNetworkPlugins{"ClientInbox", "ClientPost", "ClockFetch", "LetterSend", "LinkVisit", "ShareMount",
                                  "ShareUnmount"};

class NetworkPlugins : public corvtest::EngineFixture {
protected:
    NetworkPlugins()
    {
        engine->st.loggingReady = true;
        engine->st.dirwatchers.resize(1);
        engine->st.dirwatchers[0].Name = QStringLiteral("mail");
        QDir().mkpath(path("program/Plugins"));
        for (const QString &name : kNetworkPlugins) {
            const QString to = path("program/Plugins/" + name + ".so");
            EXPECT_TRUE(QFile::copy(kBin + "/Plugins/" + name + ".so", to)) << name.toStdString();
            // Owner-only rights matter: the loader skips a library that group or others may write.
            QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Must follow the copying, since the command table is built from the libraries found in
        // the folder.
        engine->plugins().loadModuleList();
    }
    static corvane::ScriptCommandRecord line(const char *name, const QStringList &p)
    {
        corvane::ScriptCommandRecord c;
        c.ModuleName = QString::fromLatin1(name);
        // Parameters count from 1: p[0] lands in Params[1], and Params[0] stays empty.
        for (int k = 0; k < p.size(); ++k)
            c.Params[size_t(k + 1)] = p[k];
        return c;
    }
};

TEST_F(NetworkPlugins, AScriptSendsMailAndRefusesAPathAsAddress)
{
    for (const QString &name : kNetworkPlugins) {
        bool listed = false;
        for (const auto &e : engine->st.moduleTable)
            listed = listed || e.ModuleName == name;
        EXPECT_TRUE(listed) << name.toStdString();
    }
    QDir().mkpath(path("box"));
    corvtest::SmtpServer server;
    ASSERT_TRUE(server.start(path("box"))) << server.failure().toStdString();
    auto &st = engine->st;
    st.processing = true;
    // Without this the level 0 success line expected below would not be logged.
    st.settings.AutoLogInternalCommands = 1;
    corvd::Dirwatcher &dw = st.dirwatchers[0];
    // Entry 0 is an unused filler; the script's lines are entries 1 and 2, hence a CommandCount of
    // 2 for three records.
    dw.Commands = {corvane::ScriptCommandRecord{},
                   line("LetterSend", {QStringLiteral("127.0.0.1:%1").arg(server.port()), "Daemon", "d@example.org",
                                       "", "a@example.org", "", "", "", "Done", "Line 1\r\nLine 2", "", "MIME",
                                       "Normal", "0", "0", "0", "", ""}),
                   line("LinkVisit", {"/srv/in/run.sh"})};
    dw.CommandCount = 2;
    corvd::ScriptRun run(st, 0);
    engine->runner().executeCommandScript(run);

    EXPECT_TRUE(corvtest::readFile(path("box/1.eml")).contains("Line 1\r\nLine 2"));
    QStringList lines;
    // Level and text are joined, so an error reads "2|ERROR_...", and one lookup checks both.
    for (const auto &l : ui.lines)
        lines << QString("%1|%2").arg(l.level).arg(l.text);
    EXPECT_TRUE(lines.contains("0|LetterSend send successfully!")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("2|ERROR_LINKVISIT: Cannot open URL [/srv/in/run.sh]")) << lines.join('\n').toStdString();
}

} // namespace
