// Autostart and service setup: the XDG autostart entry, what the user's
// clicks on the autostart controls do (and that a load does nothing), the
// service setup dialog's model, and starting the daemon. The daemon program
// is a stand-in script that records its arguments.
#include "tests/manager/ManagerFixture.h"

#include "common/Registry.h"
#include "manager/app/MainWindow.h"
#include "manager/settings/Autostart.h"
#include "manager/settings/GlobalTab.h"
#include "manager/settings/ServiceSetupDialog.h"
#include "tests/support/DesktopEntry.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

using namespace corvtest;
using corv::AutoStartForm;
using corvane::BoxAnswer;

namespace {

// Runs the manager in a test folder of its own and judges it by what it leaves behind: the desktop
// entry on disk, the argument lines corvd recorded, the registry values and the message boxes
// shown. The constructor redirects XDG_CONFIG_HOME and writes the script before a test calls
// started, so clicks that create entries or install the service stay inside that folder. Tests of
// the entry's text need no manager and read the text back through desktopExecArguments. The others
// go through the settings model, the service setup model or the real widgets.
class Autostart : public ManagerFixture {
protected:
    Autostart()
    {
        qputenv("XDG_CONFIG_HOME", path("xdg").toLocal8Bit());
        fakeDaemon(0, "done");
    }

    // corvd in the program folder: appends its arguments to corvd.args,
    // says `said` and exits with `code`.
    void fakeDaemon(int code, const QByteArray &said)
    {
        // Each argument becomes one line, so -install is recorded as "-install\n", and a run
        // without arguments still records one empty line. The file is found through the script's
        // own path, whatever the working folder is. It is appended to, so the record of earlier
        // runs stays until a test removes it. The text in `said` stands between single quotes in
        // the shell code and must not contain one.
        const QString file = writeFile(path("program/corvd"),
                                       "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/corvd.args\"\necho '"
                                           + said + "'\nexit " + QByteArray::number(code) + "\n");
        // Without the execute bit the manager could not run the script.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Gives an empty text when corvd has not run, which the tests use as proof that nothing was
    // started.
    QString daemonArgs() const { return QString::fromUtf8(readFile(path("program/corvd.args"))); }
    QString entry() const { return path("xdg/autostart/corvane-daemon.desktop"); }
    // The file asks for autostart in the given form and holds one Dirwatcher, so a load has every
    // reason to act if it were going to.
    QString configWithAutostart(const char *state)
    {
        return writeFile(path("auto.ini"), QByteArray(";\r\n[CONFIGURATION]\r\nAutoStart=1\r\nAutoStartState=") + state
                                               + "\r\n[One]\r\nTrigger=TIME\r\nInterval=30\r\n");
    }
};

TEST(AutostartEntry, ExecQuotesThePathAsDesktopEntriesRequire)
{
    // Two layers of escaping apply. Inside the quotes of Exec a quote, backtick, dollar or
    // backslash gets a backslash in front, and then the entry's string rules double every
    // backslash. In the file a quote thus follows two backslashes, and a single backslash has
    // become four; the literals here show twice as many because C++ escapes them again. A percent
    // sign is doubled because Exec reads a single one as the start of a field code.
    const struct {
        const char *path;
        const char *exec;
    } cases[] = {
        {"/opt/corvane/corvd", "Exec=\"/opt/corvane/corvd\""},
        {"/opt/my apps/corvd", "Exec=\"/opt/my apps/corvd\""},
        {"/opt/\"q\"/corvd", "Exec=\"/opt/\\\\\"q\\\\\"/corvd\""},
        {"/opt/$HOME`x`/corvd", "Exec=\"/opt/\\\\$HOME\\\\`x\\\\`/corvd\""},
        {"/opt/a\\b/corvd", "Exec=\"/opt/a\\\\\\\\b/corvd\""},
        {"/opt/100%/corvd", "Exec=\"/opt/100%%/corvd\""},
    };
    for (const auto &c : cases) {
        const QString text = corv::autostartEntryText(QString::fromUtf8(c.path), "/opt", QString());
        EXPECT_TRUE(text.split('\n').contains(QString::fromUtf8(c.exec))) << c.path << "\n" << text.toStdString();
        EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n"));
        // Read back, the line must be one argument equal to the path, not split at the space in
        // "my apps" and with no escape left over.
        EXPECT_EQ(desktopExecArguments(text), QStringList{QString::fromUtf8(c.path)});
    }
    QString error;
    // A line break would end the Exec line and turn the rest of the path into a key of its own, so
    // no text is produced and the reason goes to error.
    EXPECT_TRUE(corv::autostartEntryText("/opt/a\nX-Evil=1/corvd", "/opt", QString(), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

// A system folder goes into the entry through env, and comes out of a
// launcher's reading whole, whatever it holds; what env or the entry
// cannot carry is refused.
TEST(AutostartEntry, TheSystemFolderTravelsThroughEnv)
{
    // The folder /srv/a=b is accepted because env splits its argument at the first equals sign, so
    // the value itself may hold more of them.
    for (const char *folder : {"/srv/corvane", "/srv/my \"jobs\" 100% a\\b $HOME `x` 'q'", "/srv/a=b"}) {
        const QString text = corv::autostartEntryText("/opt/my apps/corvd", "/opt/my apps", QString::fromUtf8(folder));
        EXPECT_EQ(desktopExecArguments(text), (QStringList{"/usr/bin/env", "CORVANE_SYSTEM_DIR=" + QString::fromUtf8(folder),
                                                           "/opt/my apps/corvd"}))
            << text.toStdString();
    }
    // env takes a leading argument with an equals sign for another variable, so /opt/a=b/corvd
    // would be set and not run. The second pair fails on the line break in the folder.
    for (const auto &[program, folder] : {std::pair{"/opt/a=b/corvd", "/srv/corvane"}, {"/opt/corvd", "/srv/a\nb"}}) {
        QString error;
        EXPECT_TRUE(corv::autostartEntryText(program, "/opt", folder, &error).isEmpty()) << program;
        EXPECT_FALSE(error.isEmpty());
    }
    // Without a system folder of its own the daemon finds the default one.
    EXPECT_EQ(desktopExecArguments(corv::autostartEntryText("/opt/a=b/corvd", "/opt", QString())),
              QStringList{"/opt/a=b/corvd"});
}

TEST_F(Autostart, FolderFollowsXdgConfigHomeAndIgnoresARelativeOne)
{
    EXPECT_EQ(corv::autostartEntryPath(), entry());
    // The XDG rules ask for an absolute path, so a relative value is passed over for the default
    // below the home folder.
    qputenv("XDG_CONFIG_HOME", "relative/dir");
    EXPECT_EQ(corv::autostartFolder(), QDir::homePath() + "/.config/autostart");
}

TEST_F(Autostart, ALoadNeverTouchesAutostartOrTheService)
{
    for (const char *state : {"1", "3"}) {
        started({configWithAutostart(state)});
        EXPECT_EQ(app->settings.autoStart, 1);
        EXPECT_TRUE(app->settings.autostartOptionsEnabled);
        // The configuration is thus read twice for each state. Even the autostart folder must not
        // appear, which is a stricter check than looking for the entry.
        app->reloadConfiguration();
        EXPECT_FALSE(QFileInfo::exists(path("xdg/autostart"))) << state;
        EXPECT_FALSE(QFileInfo::exists(path("program/corvd.args"))) << state;
    }
    EXPECT_TRUE(boxes.shown.empty());
}

// Each row: the state before, the click, the answer to a service question,
// what corvd was run with and whether the entry exists afterwards.
TEST_F(Autostart, ClicksCreateAndRemoveTheEntryAndRunTheService)
{
    // The clicks are made as calls to the settings model further down; the tests with widgets send
    // real mouse events.
    enum Click { TickOn, TickOff, ChooseNormal, ChooseService };
    const struct {
        const char *name;
        int autoStart;
        AutoStartForm before;
        bool entryBefore;
        Click click;
        BoxAnswer answer;
        const char *args;
        bool entryAfter;
    } cases[] = {
        {"on, normal", 0, AutoStartForm::Normal, false, TickOn, BoxAnswer::Yes, "", true},
        {"on, service", 0, AutoStartForm::Service, false, TickOn, BoxAnswer::Yes, "-install\n", false},
        {"on, service, declined", 0, AutoStartForm::Service, false, TickOn, BoxAnswer::No, "", false},
        {"service to normal", 1, AutoStartForm::Service, false, ChooseNormal, BoxAnswer::Yes, "-uninstall\n", true},
        {"normal to service", 1, AutoStartForm::Normal, true, ChooseService, BoxAnswer::Yes, "-install\n", false},
        {"off, normal", 1, AutoStartForm::Hidden, true, TickOff, BoxAnswer::Yes, "", false},
        {"off, service", 1, AutoStartForm::Service, false, TickOff, BoxAnswer::Yes, "-uninstall\n", false},
        {"option while off", 0, AutoStartForm::Normal, false, ChooseService, BoxAnswer::Yes, "", false},
    };
    for (const auto &c : cases) {
        started({});
        // The folder is the same for all rows. The argument record is appended to, and an entry
        // left by the row before would be taken for this row's result.
        QFile::remove(path("program/corvd.args"));
        QFile::remove(entry());
        if (c.entryBefore) {
            ASSERT_TRUE(corv::createAutostartEntry("/x/corvd", "/x", QString()));
        }
        // The set functions put the state in place without acting on it. Only the choose functions
        // below create or remove the entry and run corvd.
        app->settings.setAutoStart(c.autoStart);
        app->settings.setAutoStartState(c.before);
        boxes.shown.clear();
        // The first answer is for the question about the service, the Ok for the report that
        // follows a run.
        boxes.answers = {c.answer, BoxAnswer::Ok};
        switch (c.click) {
        case TickOn: app->settings.chooseAutoStart(1); break;
        case TickOff: app->settings.chooseAutoStart(0); break;
        case ChooseNormal: app->settings.chooseAutoStartState(AutoStartForm::Normal); break;
        case ChooseService: app->settings.chooseAutoStartState(AutoStartForm::Service); break;
        }
        // Changing the form does both halves of the work: from Service to Normal runs -uninstall
        // and creates the entry, and the way back runs -install and removes it. A declined
        // question leaves both undone, and choosing a form while autostart is off has no effect
        // outside the settings.
        EXPECT_EQ(daemonArgs(), QString::fromUtf8(c.args)) << c.name;
        EXPECT_EQ(QFileInfo::exists(entry()), c.entryAfter) << c.name;
        // Rows without a run may have shown no box at all, and back() on an empty list is
        // undefined.
        if (*c.args) {
            EXPECT_TRUE(boxes.shown.back().text.contains("Corvane Service")) << c.name;
        }
    }
}

TEST_F(Autostart, EntryStartsTheDaemonOfThisSystemFolderAndOneForAnotherIsReplaced)
{
    started({});
    app->settings.chooseAutoStart(1);
    // This freshly written text is what every replaced entry below must equal.
    const QString text = QString::fromUtf8(readFile(entry()));
    EXPECT_EQ(desktopExecArguments(text), (QStringList{"/usr/bin/env", "CORVANE_SYSTEM_DIR=" + path("system"),
                                                       path("program/corvd")}))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Path=" + path("program") + "\n"));

    // An entry for the same command is the user's to change (here switched
    // off); one that starts another daemon or folder, or none, is replaced.
    const QString exec = text.split('\n').filter(QRegularExpression("^Exec=")).value(0);
    // The Exec line is taken whole from the written entry, so the first row has the same command
    // down to its escapes. The same line under [Other] does not count, because the command is
    // looked for in the [Desktop Entry] group, and the text "mine" has no command at all.
    const struct {
        const char *name;
        QByteArray before;
        bool kept;
    } cases[] = {
        {"switched off", "[Desktop Entry]\n" + exec.toUtf8() + "\nHidden=true\n", true},
        {"another folder", "[Desktop Entry]\nExec=\"" + path("program/corvd").toUtf8() + "\"\nHidden=true\n", false},
        {"another group", "[Other]\n" + exec.toUtf8() + "\n", false},
        {"no entry", "mine", false},
    };
    for (const auto &c : cases) {
        // Switching off removes the entry of the row before and makes the second choice a real
        // change from off to on.
        app->settings.chooseAutoStart(0);
        writeFile(entry(), c.before);
        app->settings.chooseAutoStart(1);
        // An entry is either kept byte for byte or replaced by the complete new text; a mixture of
        // the two fails one of these checks.
        EXPECT_EQ(readFile(entry()) == c.before, c.kept) << c.name;
        EXPECT_EQ(readFile(entry()) == text.toUtf8(), !c.kept) << c.name;
    }

    // With automatic entries off nothing is written, but switching autostart
    // off still removes one.
    app->settings.chooseAutoStart(0);
    app->settings.toggleAutoCreateShortcut();
    app->settings.chooseAutoStart(1);
    EXPECT_FALSE(QFileInfo::exists(entry()));
    writeFile(entry(), "old");
    app->settings.chooseAutoStart(0);
    EXPECT_FALSE(QFileInfo::exists(entry()));
}

TEST_F(Autostart, AnEntryThatCannotBeWrittenIsReported)
{
    started({});
    // A plain file under the folder's name makes the write fail for every user, whereas a
    // read-only folder would not stop root.
    writeFile(path("xdg/autostart"), "a file where the folder should be");
    app->settings.chooseAutoStart(1);
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().title, "AutoStart");
    EXPECT_TRUE(boxes.shown.back().text.contains("could not be written"));
}

TEST_F(Autostart, ServiceSetupNeedsAStartModeAndReportsWhatTheDaemonSaid)
{
    started({});
    corv::ServiceSetupModel &s = app->serviceSetup;
    // Without a start mode both calls refuse, beep once each and leave corvd alone.
    EXPECT_FALSE(s.install());
    EXPECT_FALSE(s.uninstall());
    EXPECT_EQ(s.beeps, 2);
    EXPECT_EQ(daemonArgs(), "");

    s.setStartupMode("Automatic");
    s.serviceName = "corvane-test";
    // An empty dependency is turned back into RPCSS as soon as it is set.
    s.setDependOnService("");
    EXPECT_EQ(s.dependOnService, "RPCSS");
    EXPECT_TRUE(s.install());
    EXPECT_EQ(daemonArgs(), "-install\n");
    // corvd gets no more than -install on its command line; the service's name and start mode are
    // left for it in the registry.
    EXPECT_EQ(corvane::getRegistryValue(*registry, corvane::kDaemonServiceKey, "ServiceName"), "corvane-test");
    EXPECT_EQ(corvane::getRegistryValue(*registry, corvane::kDaemonServiceKey, "StartupMode"), "Automatic");
    // The report is the manager's own line, a blank line and then what corvd printed.
    EXPECT_EQ(boxes.shown.back().text, "Corvane Service Installed\n\ndone");
    // The daemon's own line for it is not said twice.
    fakeDaemon(0, "Corvane Service Installed");
    EXPECT_TRUE(s.install());
    EXPECT_EQ(boxes.shown.back().text, "Corvane Service Installed");

    // A run counts as failed on a nonzero exit code, but also on code 0 when the output carries
    // ERROR-SERVICE, so the code alone does not decide. Both reports name the code, even when it
    // is 0.
    const struct {
        int code;
        const char *said;
    } failures[] = {{3, "no rights"}, {0, "ERROR-SERVICE: Corvane Service Error: unit not written"}};
    for (const auto &f : failures) {
        fakeDaemon(f.code, f.said);
        EXPECT_FALSE(s.uninstall()) << f.said;
        EXPECT_EQ(boxes.shown.back().title, "Service Setup Failed");
        EXPECT_TRUE(boxes.shown.back().text.contains(QStringLiteral("exit code %1").arg(f.code)));
        EXPECT_TRUE(boxes.shown.back().text.contains(QString::fromUtf8(f.said)));
    }
    QFile::remove(path("program/corvd"));
    EXPECT_FALSE(s.install());
    EXPECT_TRUE(boxes.shown.back().text.contains("was not found"));
}

TEST_F(Autostart, ServiceDialogShowsStoredValuesAndKeepsTheDefaultDependency)
{
    // DisplayName is stored and ServiceName is not, so the dialog shows Jobs for the one and falls
    // back to Corvane for the other.
    corvane::setRegistryValue(*registry, corvane::kDaemonServiceKey, "DisplayName", "Jobs");
    corvane::setRegistryValue(*registry, corvane::kDaemonServiceKey, "StartupMode", "Sometimes");
    started({});
    corv::MainWindow window(*app);
    corv::GlobalTab *tab = window.globalTab;
    // Autostart has to be on first, because the setup button is disabled without it.
    app->settings.chooseAutoStart(1);
    EXPECT_TRUE(tab->cmdSetupService->isEnabled());
    bool shown = false;
    // The lambda runs in place of the modal loop and plays the user. Its checks would be passed
    // over in silence if the button opened nothing, so shown is tested afterwards.
    tab->showModal = [&](QDialog &d) {
        shown = true;
        auto &dialog = static_cast<corv::ServiceSetupDialog &>(d);
        EXPECT_EQ(dialog.txtDisplayName->text(), "Jobs");
        EXPECT_EQ(dialog.txtServiceName->text(), "Corvane");
        EXPECT_EQ(dialog.cmbStartupMode->currentIndex(), -1); // an unknown mode selects none
        dialog.txtDependService->selectAll();
        // Emptying the box by a key press must bring the default back in the box itself, not just
        // in the model.
        QTest::keyClick(dialog.txtDependService, Qt::Key_Backspace);
        EXPECT_EQ(dialog.txtDependService->text(), "RPCSS");
        dialog.cmbStartupMode->setCurrentIndex(2);
        // Qt sends activated for a choice made by the user and not for setCurrentIndex, so it is
        // emitted by hand.
        emit dialog.cmbStartupMode->activated(2);
        QTest::mouseClick(dialog.cmdOk, Qt::LeftButton);
    };
    QTest::mouseClick(tab->cmdSetupService, Qt::LeftButton);
    EXPECT_TRUE(shown);
    // Index 2 is Disabled. Ok stores the values and does not run corvd, as the empty record shows.
    EXPECT_EQ(corvane::getRegistryValue(*registry, corvane::kDaemonServiceKey, "StartupMode"), "Disabled");
    EXPECT_EQ(daemonArgs(), "");
}

TEST_F(Autostart, GlobalTabShowsALoadAndActsOnlyOnClicks)
{
    started({configWithAutostart("2")});
    corv::MainWindow window(*app);
    corv::GlobalTab *tab = window.globalTab;
    EXPECT_TRUE(tab->chkAutoStart->isChecked());
    // State 2 from the file selects the system tray option, and no entry is written for it.
    EXPECT_TRUE(tab->optSystemTray->isChecked());
    EXPECT_TRUE(tab->optNTService->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(entry()));

    // The same change that a load makes silently creates the entry when it comes from a click.
    QTest::mouseClick(tab->optHidden, Qt::LeftButton);
    EXPECT_EQ(app->settings.autoStartState, AutoStartForm::Hidden);
    EXPECT_TRUE(QFileInfo::exists(entry()));
    QTest::mouseClick(tab->chkAutoStart, Qt::LeftButton);
    EXPECT_FALSE(QFileInfo::exists(entry()));
    EXPECT_FALSE(tab->optNormal->isEnabled());
    EXPECT_FALSE(tab->cmdSetupService->isEnabled());

    // The status picture's menu switches automatic entries.
    EXPECT_TRUE(tab->mnuAutoCreate->isChecked());
    // The tick in the menu and the flag in the state must agree after each of the two switches.
    tab->mnuAutoCreate->trigger();
    EXPECT_FALSE(app->st.autoCreateShortcut);
    EXPECT_FALSE(tab->mnuAutoCreate->isChecked());
    tab->mnuAutoCreate->trigger();
    EXPECT_TRUE(app->st.autoCreateShortcut);
}

TEST_F(Autostart, StartDaemonRunsTheProgramBesideTheManagerWithoutArguments)
{
    started({});
    app->startDaemon();
    EXPECT_TRUE(boxes.shown.empty());
    // It runs on its own; its one empty line of arguments arrives when it has run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return daemonArgs() == "\n"; }, 10000)) << daemonArgs().toStdString();
    QFile::remove(path("program/corvd"));
    app->startDaemon();
    // The first start showed no box, so the single one here belongs to the missing program.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.contains("was not found"));
}

} // namespace
