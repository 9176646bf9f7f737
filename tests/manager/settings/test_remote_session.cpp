// The remote tab's model: against a scripted daemon socket on the manual
// clock (waits and time-outs run at once), and end to end against the real
// corvd on 127.0.0.1.
#include "core/Protocol.h"
#include "core/RemoteAccess.h"
#include "core/RemoteConfig.h"
#include "manager/app/MainWindow.h"
#include "manager/app/WidgetViews.h"
#include "manager/settings/RemoteSession.h"
#include "manager/settings/RemoteTab.h"
#include "tests/manager/ManagerFixture.h"
#include "tests/support/RealDaemon.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTextDocument>
#include <QToolTip>
#include <QUdpSocket>

using namespace corvane;
using namespace corvane::proto;
using corv::RemoteSession;

namespace {

// A daemon's socket that acknowledges requests (up to `ackLimit`) and
// answers them with the records `answer` gives.
struct FakeDaemon {
    // Port 0 makes the system pick a free port, which hostText reads back, so no test depends on a
    // fixed number being unused.
    explicit FakeDaemon(const QString &key, const QHostAddress &at = QHostAddress(QHostAddress::LocalHost))
        : key(key)
    {
        socket.bind(at, 0);
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] { serve(); });
    }
    void serve()
    {
        // Qt announces no further datagrams while some are still waiting, so all of them are read
        // in one go.
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket.receiveDatagram();
            // Frames that the key does not decode are passed over, and so are acknowledgements,
            // since acknowledging those as well could go back and forth without end.
            const auto f = decodeDatagram(d.data(), key);
            if (!f || !f->isRequest())
                continue;
            // Noted before the limit is looked at, so received also lists requests that went
            // unacknowledged.
            received << f->record;
            // A limit of -1 means none and 0 means silence. The count runs over the daemon's whole
            // life, so ten more acknowledgements are allowed by setting the limit to acked + 10.
            if (ackLimit < 0 || acked < ackLimit) {
                ++acked;
                socket.writeDatagram(encodeAck(key), d.senderAddress(), quint16(d.senderPort()));
            }
            // Answers are sent as requests of their own after the acknowledgement, and they go out
            // even when the limit has stopped the acknowledgements.
            if (answer)
                for (const QString &r : answer(f->record))
                    socket.writeDatagram(encodeRequest(r, key), d.senderAddress(), quint16(d.senderPort()));
        }
    }
    QString hostText() const { return QStringLiteral("127.0.0.1:%1").arg(socket.localPort()); }

    QString key;
    QUdpSocket socket;
    QStringList received;
    int acked = 0;
    int ackLimit = -1;
    std::function<QStringList(const QString &)> answer;
};

// Fills the record widely, with parameters 1 and 30 of every line and all 15 constants, so that
// values lost on the way to or from a daemon show up in a comparison.
DirwatcherRecord watcher(const QString &name, int lines)
{
    DirwatcherRecord d;
    d.Name = name;
    d.Description = name + QStringLiteral(" job");
    d.Trigger = QStringLiteral("FILE");
    d.RunDays = QStringLiteral("1111111");
    d.Interval = QStringLiteral("10");
    d.ScanDirectory = QStringLiteral("/srv/") + name;
    d.InputFilter = QStringLiteral("*");
    d.Enabled = 1;
    // Lines count from 1 and slot 0 stays unused, so two lines need three entries and a script
    // without lines still has one.
    d.Commands.resize(size_t(lines) + 1);
    d.CommandCount = lines;
    for (int j = 1; j <= lines; ++j) {
        d.Commands[size_t(j)].ModuleName = QStringLiteral("Comment");
        d.Commands[size_t(j)].Params[1] = QStringLiteral("line %1").arg(j);
        d.Commands[size_t(j)].Params[30] = QStringLiteral("thirtieth");
    }
    for (int k = 1; k <= 15; ++k)
        d.Constants[size_t(k)] = QStringLiteral("c%1").arg(k);
    return d;
}

class RemoteSessionTest : public corvtest::ManagerFixture {
protected:
    void SetUp() override
    {
        make();
        app->settings.setComTimeout(QStringLiteral("30")); // replies over loopback arrive well within it
        // Both sides need the same key; with another one neither could decode the other's
        // datagrams.
        daemon = std::make_unique<FakeDaemon>(app->config.key());
    }
    RemoteSession &remote() { return *app->remoteSession; }
    void connectTo(const QString &host)
    {
        // The press reads the host from this text. It connects while no daemon is connected and
        // disconnects otherwise, so this helper is meant for a session without a connection.
        remote().hostText = host;
        remote().connectPressed();
    }
    std::unique_ptr<FakeDaemon> daemon;
};

TEST_F(RemoteSessionTest, ToolbarFollowsTheDaemonsStateWords)
{
    // Requests other than STATUS are acknowledged but bring no record back.
    daemon->answer = [](const QString &r) {
        return r == controlRecord(kStatus) ? QStringList{controlRecord(kIdle)} : QStringList{};
    };
    connectTo(daemon->hostText());
    auto &c = *remote().client();
    c.waitFor(3000, [&] { return remote().connected(); });
    ASSERT_TRUE(remote().connected());
    EXPECT_EQ(remote().bar.connectTip, QStringLiteral("Disconnect From Daemon"));
    EXPECT_EQ(remote().bar.connectImage, 6);
    // IDLE means connected but not processing, so start is offered and stop is not. ACTIVE gives
    // the reverse.
    EXPECT_TRUE(remote().bar.start);
    EXPECT_FALSE(remote().bar.stop);
    EXPECT_TRUE(remote().bar.end && remote().bar.dload && remote().bar.dsave && remote().bar.dreload);
    EXPECT_FALSE(remote().bar.hostEnabled);

    // START from the daemon, then END while processing: no daemon is left
    // to stop.
    daemon->answer = [](const QString &r) {
        return r == controlRecord(kStart) ? QStringList{controlRecord(kStart), controlRecord(kEnd)} : QStringList{};
    };
    remote().startProcessing();
    c.waitFor(3000, [&] { return !remote().connected(); });
    EXPECT_FALSE(remote().connected());
    EXPECT_FALSE(remote().bar.stop || remote().bar.start || remote().bar.end || remote().bar.dload ||
                 remote().bar.dsave);
    EXPECT_TRUE(remote().bar.hostEnabled);
    // The END came from the daemon, so the manager has sent two requests in all. Its
    // acknowledgements do not show here because serve drops them.
    EXPECT_EQ(daemon->received, (QStringList{controlRecord(kStatus), controlRecord(kStart)}));
}

TEST_F(RemoteSessionTest, NoAnswerReturnsAfterTheTimeoutAndConnectsAgainOnTheNextPress)
{
    app->settings.setComTimeout(QStringLiteral("2"));
    daemon->ackLimit = 0;
    const QDateTime before = clock.now();
    connectTo(daemon->hostText());
    // On the manual clock this proves that the press waited out the full 2 seconds before it
    // returned.
    EXPECT_GE(before.msecsTo(clock.now()), 2000);
    EXPECT_FALSE(remote().connected());
    // The tip already says Disconnect although no daemon has answered. The next press must connect
    // again all the same, and the second STATUS below is the proof.
    EXPECT_EQ(remote().bar.connectTip, QStringLiteral("Disconnect From Daemon"));
    EXPECT_FALSE(remote().bar.end || remote().bar.start || remote().bar.dload);
    remote().connectPressed();
    EXPECT_EQ(daemon->received, (QStringList{controlRecord(kStatus), controlRecord(kStatus)}));
}

// The hint after a connect that no daemon answered is longer than the
// fixed window's status bar can show: pointing at the bar shows it whole.
TEST_F(RemoteSessionTest, TheWholeHintForAnUnansweredConnectCanBeRead)
{
    // The manager keeps a pointer to views, which is local and would be destroyed before the
    // fixture's app. The app is therefore reset at the end of the test.
    corv::WidgetViews views;
    corv::ManagerEnvironment env = environment();
    env.views = &views;
    // A plain assignment would build the new manager while the old one still exists.
    app.reset();
    app = std::make_unique<corv::ManagerApp>(env);
    // Replaces the call that would end the process, and the test run with it.
    app->endProcess = [](int) {};
    ASSERT_TRUE(app->start({}));
    app->settings.setComTimeout(QStringLiteral("1"));
    daemon->ackLimit = 0;
    connectTo(daemon->hostText());

    QStatusBar *bar = views.main->sbStatusBar;
    const QString hint = bar->currentMessage();
    ASSERT_TRUE(hint.startsWith("No answer from the daemon at 127.0.0.1")) << hint.toStdString();
    ASSERT_TRUE(hint.endsWith("its access list is set on the Remote tab of the manager on the daemon's computer."));
    EXPECT_GT(bar->fontMetrics().horizontalAdvance(hint), bar->width()); // cut in the bar itself
    const QPoint at(10, bar->height() / 2);
    // Sent by hand in place of a pointer resting on the bar; the event needs the position both in
    // the bar and on the screen.
    QHelpEvent point(QEvent::ToolTip, at, bar->mapToGlobal(at));
    QApplication::sendEvent(bar, &point);
    ASSERT_TRUE(QToolTip::isVisible());
    // The tip is written as HTML, so it is turned back into plain text before it is compared with
    // the hint.
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText(), hint);
    QToolTip::hideText();
    app.reset(); // before the windows it shows go
}

TEST_F(RemoteSessionTest, ASocketErrorGivesTheDisconnectedLookWithOnlyStartEnabled)
{
    daemon->answer = [](const QString &) { return QStringList{controlRecord(kActive)}; };
    connectTo(daemon->hostText());
    remote().client()->waitFor(3000, [&] { return remote().connected(); });
    ASSERT_TRUE(remote().connected());
    // A datagram the socket refuses (larger than UDP carries).
    EXPECT_FALSE(remote().client()->send(QString(70000, QLatin1Char('x'))));
    // The failed send alone ends the connection. No time-out has to pass and the daemon sends
    // nothing.
    EXPECT_FALSE(remote().connected());
    EXPECT_EQ(remote().bar.connectTip, QStringLiteral("Connect With Daemon"));
    EXPECT_EQ(remote().bar.connectImage, 5);
    // Here start stays enabled, in contrast to an END from the daemon, which disables it together
    // with the others.
    EXPECT_TRUE(remote().bar.start);
    EXPECT_FALSE(remote().bar.end || remote().bar.stop || remote().bar.dload || remote().bar.dsave ||
                 remote().bar.dreload);
    EXPECT_FALSE(remote().bar.hostEnabled); // left as it was
    // The socket keeps its port, so the client needs no new bind before it is used again.
    EXPECT_TRUE(remote().client()->isBound());
}

TEST_F(RemoteSessionTest, AHostNameIsLookedUpWhileTheWindowKeepsWorking)
{
    app->settings.setComTimeout(QStringLiteral("5"));
    daemon->answer = [](const QString &r) {
        return r == controlRecord(kStatus) ? QStringList{controlRecord(kIdle)} : QStringList{};
    };
    // Counts turns of a 100 ms timer on the same clock. A lookup of 2000 ms leaves room for 20 of
    // them, but only if the wait lets other timers run.
    int ticks = 0;
    const auto ticker = clock.makeTimer([&] { ++ticks; });
    ticker->start(100);
    QStringList asked;
    std::unique_ptr<ClockTimer> answerLater;
    // Takes the place of the name service. For daemonhost it keeps `done` and calls it 2 seconds
    // later; for any other name it returns and never calls it, which leaves the session to end the
    // wait by itself.
    remote().lookupHost = [&](const QString &name, QObject *, std::function<void(const QHostInfo &)> done) {
        asked << name;
        if (name != QLatin1String("daemonhost"))
            return; // a name service that never answers
        // The timer repeats, so it stops itself on its first turn. `done` is captured by value
        // because the parameter is gone by then.
        answerLater = clock.makeTimer([&answerLater, done] {
            answerLater->stop();
            QHostInfo info;
            info.setAddresses({QHostAddress(QHostAddress::LocalHost)});
            done(info);
        });
        answerLater->start(2000);
    };
    connectTo(QStringLiteral("daemonhost:%1").arg(daemon->socket.localPort()));
    remote().client()->waitFor(3000, [&] { return remote().connected(); });
    EXPECT_TRUE(remote().connected());
    EXPECT_GE(ticks, 20); // the clock's timers ran while the name was looked up
    EXPECT_EQ(remote().client()->peerHost(), QHostAddress(QHostAddress::LocalHost));
    // One STATUS in all: nothing was sent twice while the address was still unknown.
    EXPECT_EQ(daemon->received, QStringList{controlRecord(kStatus)});

    remote().connectPressed(); // disconnects
    ASSERT_FALSE(remote().connected());
    const QDateTime before = clock.now();
    connectTo(QStringLiteral("nowhere:7766"));
    // The communication time-out limits the lookup as well, so the press returns after 5 seconds
    // although no answer came.
    EXPECT_GE(before.msecsTo(clock.now()), 5000);
    EXPECT_EQ(asked, (QStringList{"daemonhost", "nowhere"}));
    // Without an address no client is left, so code that calls client() has to allow for null.
    EXPECT_EQ(remote().client(), nullptr);
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().text,
              QStringLiteral("The host [nowhere] was not found: no answer from the name service within 5 seconds"));
}

TEST_F(RemoteSessionTest, WaitsShowTheBusyPointerAndADownloadNamesEachRecord)
{
    corv::RemoteTab tab(*app);
    QStringList shown;
    remote().status = [&](const QString &t) { shown << t; };
    bool busyMeanwhile = false;
    const QStringList stream = buildConfigStream(app->config.collectGlobals(), {watcher(QStringLiteral("one"), 1)});
    daemon->answer = [&](const QString &r) {
        // This code runs while the manager waits for the answer, which is the moment when the busy
        // pointer must be visible. Every request overwrites the flag, so the last one decides.
        const QCursor *c = QApplication::overrideCursor();
        busyMeanwhile = remote().waiting() && c && c->shape() == Qt::BusyCursor;
        if (r == controlRecord(kDump))
            return stream;
        return r == controlRecord(kStatus) ? QStringList{controlRecord(kIdle)} : QStringList{};
    };
    tab.cmbRemote->setEditText(daemon->hostText());
    tab.connectButton->trigger();
    EXPECT_TRUE(busyMeanwhile);
    EXPECT_FALSE(remote().waiting());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Cleared so that the value left by the connect cannot pass for the download's.
    busyMeanwhile = false;
    shown.clear();
    ASSERT_TRUE(remote().download());
    EXPECT_TRUE(busyMeanwhile);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QStringList expected{QStringLiteral("Downloading configuration from Remote Daemon.....")};
    // A record is its section, its name and its value with ]~[ between them. The status shows the
    // first two joined by a colon, so CONFIG]~[DirwatchTitle]~[x becomes CONFIG:DirwatchTitle, and
    // the value is left out.
    for (const QString &r : stream)
        expected << r.section(QStringLiteral("]~["), 0, 0) + ':' + r.section(QStringLiteral("]~["), 1, 1);
    expected << QStringLiteral("Download complete");
    EXPECT_EQ(shown, expected);
    // The expected list is computed from the stream itself. These two fixed texts make sure that
    // the stream held such records and was split in the right places; SCANNER0 is the first
    // Dirwatcher.
    EXPECT_TRUE(expected.contains(QStringLiteral("CONFIG:DirwatchTitle"))) << expected.join('\n').toStdString();
    EXPECT_TRUE(expected.contains(QStringLiteral("SCANNER0:Name"))) << expected.join('\n').toStdString();
}

TEST_F(RemoteSessionTest, RepliesAreTakenFromTheDaemonsHostOnly)
{
    // Sent to 127.0.0.2, answered from 127.0.0.1: one host, two addresses.
    FakeDaemon anyAddress(app->config.key(), QHostAddress(QHostAddress::AnyIPv4));
    anyAddress.answer = [](const QString &) { return QStringList{controlRecord(kActive)}; };
    connectTo(QStringLiteral("127.0.0.2:%1").arg(anyAddress.socket.localPort()));
    remote().client()->waitFor(3000, [&] { return remote().connected(); });
    EXPECT_TRUE(remote().connected());
    EXPECT_TRUE(remote().bar.stop);

    // Another program on this host but another port is not the daemon.
    QUdpSocket stranger;
    stranger.bind(QHostAddress(QHostAddress::LocalHost), 0);
    // The datagram carries a valid END under the right key, so only its port can give it away. Had
    // it been accepted, the session would no longer be connected.
    stranger.writeDatagram(encodeRequest(controlRecord(kEnd), app->config.key()), QHostAddress::LocalHost,
                           remote().client()->localPort());
    // Waiting for the drop counter makes sure that the datagram has arrived and been judged before
    // the connection is checked.
    remote().client()->waitFor(3000, [&] { return remote().client()->datagramsDropped() > 0; });
    EXPECT_EQ(remote().client()->datagramsDropped(), 1);
    EXPECT_TRUE(remote().connected());
}

TEST_F(RemoteSessionTest, AReplyFromAnotherAddressWaitsForTheNameServiceWithoutBlocking)
{
    // The daemon's host was 192.0.2.7 at the connect; its replies now come
    // from 127.0.0.1, which the name service lists a second later, or not.
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "listed" : "not listed");
        // A bare client without a session, so that a record which passes the sender check goes
        // straight to onRecord.
        RemoteClient c(clock, app->config.key());
        ASSERT_TRUE(c.bind());
        std::unique_ptr<ClockTimer> answerLater;
        // The client asks for the name it was given at the connect. The answer comes after 1000 ms
        // and in the second round still lists the old address alone.
        c.lookupHost = [&](const QString &name, QObject *, std::function<void(const QHostInfo &)> done) {
            EXPECT_EQ(name, QStringLiteral("daemonhost"));
            answerLater = clock.makeTimer([&answerLater, done, listed] {
                answerLater->stop();
                QHostInfo info;
                info.setAddresses({QHostAddress(QStringLiteral("192.0.2.7"))});
                if (listed)
                    info.setAddresses({QHostAddress(QStringLiteral("192.0.2.7")), QHostAddress(QHostAddress::LocalHost)});
                done(info);
            });
            answerLater->start(1000);
        };
        // Sets the peer without a lookup: a name, the one address known for it, and the fake
        // daemon's port.
        c.setPeerAddresses(QStringLiteral("daemonhost"), {QHostAddress(QStringLiteral("192.0.2.7"))},
                           daemon->socket.localPort());
        QStringList got;
        c.onRecord = [&](const Frame &f) { got << f.record; };
        int ticks = 0;
        const auto ticker = clock.makeTimer([&] { ++ticks; });
        ticker->start(100);
        // Sent from the daemon's own socket, so the port is right and only the address is in
        // doubt.
        daemon->socket.writeDatagram(encodeRequest(controlRecord(kStop), app->config.key()), QHostAddress::LocalHost,
                                     c.localPort());
        // Ends on either outcome, whether the record is delivered or dropped.
        c.waitFor(3000, [&] { return !got.isEmpty() || c.datagramsDropped() > 0; });
        // 1000 ms at 100 ms a turn make 10 turns; one is allowed to be missing.
        EXPECT_GE(ticks, 9); // served while the name was looked up
        // The record is held back until the name service has answered. It is then delivered once
        // or counted as dropped, so a late answer neither loses a good record nor lets a foreign
        // one through.
        EXPECT_EQ(got, listed ? QStringList{controlRecord(kStop)} : QStringList{});
        EXPECT_EQ(c.datagramsDropped(), listed ? 0 : 1);
    }
}

TEST_F(RemoteSessionTest, HostHistoryKeepsTheLatestHostsOnce)
{
    app->settings.setHistory(QStringLiteral("5"));
    // With no time allowed each connect returns at once, although none of these hosts answers.
    app->settings.setComTimeout(QStringLiteral("0"));
    connectTo(QString());
    // An empty host means Localhost, and the box text is filled in to match.
    EXPECT_EQ(remote().hostText, QStringLiteral("Localhost"));
    for (const char *h : {"b", "c", "d", "e"})
        connectTo(QLatin1String(h));
    connectTo(QStringLiteral("LOCALHOST")); // already listed in another case
    // The newest host stands first. LOCALHOST matches the entry at the end, which keeps both its
    // place and its spelling.
    EXPECT_EQ(app->remoteHostList, (QStringList{"e", "d", "c", "b", "Localhost"}));
    connectTo(QStringLiteral("f"));
    // With f there would be six hosts and the limit is 5, so the oldest, Localhost, falls out.
    EXPECT_EQ(app->remoteHostList, (QStringList{"f", "e", "d", "c", "b"}));
    remote().clearHistory();
    EXPECT_TRUE(app->remoteHostList.isEmpty());
    // Joined into one text, so that empty entries still standing in the list count as cleared too.
    EXPECT_EQ(app->st.remoteHostHistory.join(QString()), QString());
}

// The daemon's stream, from a configuration.
QStringList streamOf(const ConfigGlobals &g, const std::vector<DirwatcherRecord> &d)
{
    return buildConfigStream(g, d);
}

TEST_F(RemoteSessionTest, DownloadReplacesTheEditorOnlyWhenComplete)
{
    ConfigGlobals g = app->config.collectGlobals();
    g.DirwatchTitle = QStringLiteral("Far away");
    // The autostart values travel with the configuration but belong to the daemon's computer.
    // These two ask for autostart, so applying them here by mistake would raise the counter below.
    g.AutoStart = QStringLiteral("1");
    g.AutoStartState = QStringLiteral("3");
    // One script has two lines and the other none, so the stream covers an empty script as well.
    const std::vector<DirwatcherRecord> far = {watcher(QStringLiteral("one"), 2), watcher(QStringLiteral("two"), 0)};
    const QStringList stream = streamOf(g, far);
    app->st.dirwatchers = {watcher(QStringLiteral("mine"), 1)};
    int autostartCalls = 0;
    app->settings.applyAutostart = [&](bool, corv::AutoStartForm) { ++autostartCalls; };
    daemon->answer = [](const QString &r) {
        return r == controlRecord(kStatus) ? QStringList{controlRecord(kIdle)} : QStringList{};
    };
    connectTo(daemon->hostText());

    // A daemon that stops half-way: the editor keeps its Dirwatcher.
    app->settings.setComTimeout(QStringLiteral("2"));
    // The first 40 records arrive and then nothing, so the download fails when the 2 seconds have
    // run out.
    daemon->answer = [&](const QString &r) { return r == controlRecord(kDump) ? stream.mid(0, 40) : QStringList{}; };
    EXPECT_FALSE(remote().download());
    // Nothing of those 40 records may reach the editor, so they have to be gathered apart and put
    // in place when the stream is complete.
    ASSERT_EQ(app->st.dirwatcherCount(), 1);
    EXPECT_EQ(app->st.dirwatchers[0].Name, QStringLiteral("mine"));
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().title, QStringLiteral("Download Failed"));

    // Records nobody asked for change nothing.
    daemon->answer = [&](const QString &r) { return r == controlRecord(kReload) ? stream : QStringList{}; };
    remote().reloadDaemon();
    // Without a condition this simply lets 2 seconds pass, so the records have arrived before the
    // check.
    remote().client()->waitFor(2000);
    EXPECT_EQ(app->st.dirwatchers[0].Name, QStringLiteral("mine"));

    app->settings.setComTimeout(QStringLiteral("30"));
    daemon->answer = [&](const QString &r) { return r == controlRecord(kDump) ? stream : QStringList{}; };
    ASSERT_TRUE(remote().download()) << remote().statusText.toStdString();
    // Turning the editor's state into records again compares every value that travels, the globals
    // included.
    EXPECT_EQ(streamOf(app->config.collectGlobals(), app->st.dirwatchers), stream);
    // The comparison above could not notice a value that buildConfigStream leaves out on both
    // sides, so the last parameter of the last line is looked at directly.
    EXPECT_EQ(app->st.dirwatchers[0].Commands[2].Params[30], QStringLiteral("thirtieth"));
    EXPECT_EQ(app->settings.dirwatchTitle, QStringLiteral("Far away"));
    EXPECT_EQ(autostartCalls, 0); // this computer's autostart is untouched
}

// Whatever answers in the daemon's place may stream more than a
// configuration can hold: the download ends at the record that goes past
// the limit, without waiting for the rest, and nothing of it is taken.
TEST_F(RemoteSessionTest, ADownloadPastWhatAConfigurationHoldsFailsAtOnce)
{
    app->st.dirwatchers = {watcher(QStringLiteral("mine"), 1)};
    const QString title = app->settings.dirwatchTitle;
    daemon->answer = [](const QString &r) {
        return r == controlRecord(kStatus) ? QStringList{controlRecord(kIdle)} : QStringList{};
    };
    connectTo(daemon->hostText());

    // The title comes first, so a download that took over records as they arrive would show in the
    // settings.
    QStringList tooMany{QStringLiteral("CONFIG]~[DirwatchTitle]~[Far away")};
    for (int i = 0; i < 60; ++i) // 1,000 entries each: the 51st goes past
        tooMany << QStringLiteral("SCANNER%1]~[Command999]~[Comment").arg(i);
    daemon->answer = [&](const QString &r) { return r == controlRecord(kDump) ? tooMany : QStringList{}; };
    const QDateTime before = clock.now();
    EXPECT_FALSE(remote().download());
    // SetUp allows 30 seconds of silence, and a download that waited for more records would use
    // them up.
    EXPECT_LT(before.msecsTo(clock.now()), 30 * 1000); // well before the daemon would count as silent
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().title, QStringLiteral("Download Failed"));
    EXPECT_EQ(boxes.shown.back().text,
              QStringLiteral("The editor keeps its configuration: the daemon's configuration is larger than a "
                             "configuration can be (more than 50000 Dirwatchers, script lines and user-defined "
                             "modules)."));
    ASSERT_EQ(app->st.dirwatcherCount(), 1);
    EXPECT_EQ(app->st.dirwatchers[0].Name, QStringLiteral("mine"));
    EXPECT_EQ(app->settings.dirwatchTitle, title);

    // The next download starts afresh.
    const QStringList stream = streamOf(app->config.collectGlobals(), {watcher(QStringLiteral("far"), 2)});
    daemon->answer = [&](const QString &r) { return r == controlRecord(kDump) ? stream : QStringList{}; };
    // What the failed download had counted and gathered must not carry over into this one.
    ASSERT_TRUE(remote().download()) << remote().statusText.toStdString();
    EXPECT_EQ(app->st.dirwatchers[0].Name, QStringLiteral("far"));
}

// A started manager on a configuration of one Dirwatcher, its remote tab
// shown, connected to the fake daemon, which sends `far` on a download.
class StartedRemote : public RemoteSessionTest {
protected:
    void startWithTab()
    {
        tab = std::make_unique<corv::RemoteTab>(*app); // the window is there before the file is read
        // The file says Here and mine where the stream says Far away and far, so each test can
        // tell whether a download took effect.
        app->start({corvtest::writeFile(path("system/corv5.ini"), ";\r\n[CONFIGURATION]\r\nDirwatchTitle=Here\r\n"
                                                         "[mine]\r\nTrigger=TIME\r\nInterval=20\r\nEnabled=1\r\n")});
        app->settings.setComTimeout(QStringLiteral("30"));
        // Taken after the start, so the stream's globals are the loaded ones with nothing but the
        // title changed.
        ConfigGlobals g = app->config.collectGlobals();
        g.DirwatchTitle = QStringLiteral("Far away");
        stream = streamOf(g, {watcher(QStringLiteral("far"), 1)});
        // The stream is read through `this` when the request comes, so it need not be copied into
        // the lambda.
        daemon->answer = [this](const QString &r) {
            if (r == controlRecord(kStatus))
                return QStringList{controlRecord(kIdle)};
            return r == controlRecord(kDump) ? stream : QStringList{};
        };
        connectTo(daemon->hostText());
    }
    // What the tab shows under "Access to Everyone, Except;".
    QString shown() const
    {
        // Exactly one of the two buttons must be set; any other state gives a text that no test
        // expects.
        if (tab->optDeny->isChecked() == tab->optGrant->isChecked())
            return QStringLiteral("both or none");
        return tab->optDeny->isChecked() ? QStringLiteral("Deny") : QStringLiteral("Grant");
    }
    // What the last save wrote for the daemon.
    QString saved() const
    {
        // The stored default is encoded with the computer's name and the key, so it is decoded
        // with both and not compared as text.
        return access::decodeDefaultGrant(registry->value("Daemon", access::kDefaultAccessValue),
                                          access::localComputerName(), app->config.key())
            ? QStringLiteral("Grant")
            : QStringLiteral("Deny");
    }
    // Writes to the registry past the manager, so the tab shows it after the next load and not
    // before. ASSERT_TRUE in a helper ends the helper alone; the test goes on.
    void store(bool deny) { ASSERT_TRUE(saveAccessList(*registry, {QStringLiteral("10")}, deny, app->config.key())); }

    // Destroyed before the fixture's app, because members of a derived class go first; the tab
    // holds on to that app.
    std::unique_ptr<corv::RemoteTab> tab;
    QStringList stream;
};

TEST_F(StartedRemote, TheTabShowsTheAccessDefaultThatSaveWrites)
{
    startWithTab();
    EXPECT_EQ(shown(), "Deny"); // nothing stored: nobody is let in
    ASSERT_TRUE(app->config.saveConfiguration(true));
    EXPECT_EQ(saved(), "Deny");

    store(false);
    // Both ways of loading are tried: the whole reload here, and config.loadConfiguration for the
    // opposite value below.
    app->reloadConfiguration();
    EXPECT_EQ(shown(), "Grant");
    store(true);
    app->config.loadConfiguration();
    EXPECT_EQ(shown(), "Deny");

    // A download brings no access list: the tab and the next save agree.
    store(false);
    app->config.loadConfiguration();
    ASSERT_TRUE(remote().download()) << remote().statusText.toStdString();
    EXPECT_EQ(shown(), "Grant");
    ASSERT_TRUE(app->config.saveConfiguration(true));
    EXPECT_EQ(saved(), "Grant");
    tab->optDeny->click();
    // The click has changed the model, and this save has to carry the change into the registry.
    ASSERT_TRUE(app->config.saveConfiguration(true));
    EXPECT_EQ(saved(), "Deny");
}

TEST_F(StartedRemote, ADownloadAsksBeforeItReplacesUnsavedEdits)
{
    startWithTab();
    app->settings.setDirwatchTitle(QStringLiteral("Edited"));
    boxes.shown.clear();
    boxes.answers = {BoxAnswer::Cancel};
    EXPECT_FALSE(remote().download());
    // Cancel is no failure: the question is the only box, and no "Download Failed" follows it.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Unsaved Changes"));
    EXPECT_EQ(app->settings.dirwatchTitle, QStringLiteral("Edited"));
    EXPECT_EQ(app->st.dirwatchers.at(0).Name, QStringLiteral("mine"));

    boxes.answers = {BoxAnswer::No}; // discard them
    EXPECT_TRUE(remote().download());
    EXPECT_EQ(app->settings.dirwatchTitle, QStringLiteral("Far away"));
    EXPECT_EQ(app->st.dirwatchers.at(0).Name, QStringLiteral("far"));
    // Discarding must not write the edits to the file on the way.
    EXPECT_FALSE(corvtest::readFile(path("system/corv5.ini")).contains("Edited"));

    // With nothing unsaved nothing is asked... and a failed download asks nothing.
    ASSERT_TRUE(app->config.saveConfiguration(true));
    boxes.shown.clear();
    EXPECT_TRUE(remote().download());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(StartedRemote, TheHostBoxStartsOnLocalhostAndTheHistorySizeKeepsItsRangeWhenLeft)
{
    // The tab is looked at before and after the start, because loading must not empty the host
    // box.
    tab = std::make_unique<corv::RemoteTab>(*app);
    EXPECT_EQ(tab->cmbRemote->currentText(), QStringLiteral("Localhost"));
    app->start({});
    EXPECT_EQ(tab->cmbRemote->currentText(), QStringLiteral("Localhost"));
    tab->cmbRemote->setEditText(daemon->hostText()); // typed: the next connect takes it
    tab->connectButton->trigger();
    // value(0) gives an empty text if nothing was received, so the test fails here and does not
    // crash.
    EXPECT_EQ(daemon->received.value(0), controlRecord(kStatus));

    // 25 is lowered to 20, 0 raised to 1, and 7 stays as typed.
    for (const auto &[typed, kept] : {std::pair{"25", "20"}, std::pair{"0", "1"}, std::pair{"7", "7"}}) {
        SCOPED_TRACE(typed);
        tab->txtHistory->setFocus();
        tab->txtHistory->setText(QString::fromLatin1(typed));
        emit tab->txtHistory->textEdited(QString::fromLatin1(typed));
        // Sending the event directly runs the check on leaving without a visible, active window.
        QFocusEvent away(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(tab->txtHistory, &away);
        EXPECT_EQ(tab->txtHistory->text(), QString::fromLatin1(kept));
        EXPECT_EQ(app->settings.historyText, QString::fromLatin1(kept));
    }
    boxes.shown.clear();
    tab->txtHistory->setText(QStringLiteral("4x"));
    emit tab->txtHistory->textEdited(QStringLiteral("4x"));
    QFocusEvent away(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(tab->txtHistory, &away);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Illegal <History> value, must be a numeric value!"));
    // The refused text is replaced by the start value 10 and not by the 7 accepted just before.
    EXPECT_EQ(tab->txtHistory->text(), QStringLiteral("10"));
}

TEST_F(RemoteSessionTest, UploadReportsCompleteOnlyWhenEveryRecordWasAcknowledged)
{
    app->st.dirwatchers = {watcher(QStringLiteral("a"), 3)};
    daemon->answer = [](const QString &r) {
        return r == controlRecord(kStatus) ? QStringList{controlRecord(kIdle)} : QStringList{};
    };
    connectTo(daemon->hostText());
    const QStringList stream = buildConfigStream(app->config.collectGlobals(), app->st.dirwatchers);

    ASSERT_TRUE(remote().upload());
    EXPECT_EQ(remote().statusText, QStringLiteral("Upload complete"));
    // Position 0 is the STATUS of the connect and position 1 the LOAD. From there on the records
    // must match in order, with nothing after them.
    EXPECT_EQ(daemon->received.mid(2), stream);
    EXPECT_EQ(daemon->received.at(1), controlRecord(kLoad));

    app->settings.setComTimeout(QStringLiteral("1"));
    daemon->received.clear();
    // LOAD takes the first of the ten acknowledgements and records 1 to 9 the rest, so record 10
    // is the first to go unanswered, and the message has to name it.
    daemon->ackLimit = daemon->acked + 10;
    EXPECT_FALSE(remote().upload());
    EXPECT_NE(remote().statusText, QStringLiteral("Upload complete"));
    EXPECT_EQ(boxes.shown.back().title, QStringLiteral("Upload Failed"));
    EXPECT_TRUE(boxes.shown.back().text.contains(QStringLiteral("record 10 of"))) << boxes.shown.back().text.toStdString();
}

TEST_F(RemoteSessionTest, ValuesHoldingTheSeparatorsAreRefusedBeforeTheUpload)
{
    // A line number says whose parameter 5 gets the value, and 0 means the Dirwatcher's own
    // ScanDirectory. Since ]~[ divides a record into its parts, a value holding it would arrive as
    // two, and the message has to say where the value stands.
    const struct {
        int line;
        QString value;
        const char *where;
    } cases[] = {
        {2, QStringLiteral("a]~[b"), "Dirwatcher [a], script line 2"},
        {3, QStringLiteral("x>~<TR"), "Dirwatcher [a], script line 3"},
        {0, QStringLiteral("/in]~["), "Dirwatcher [a], value ScanDirectory"},
    };
    daemon->answer = [](const QString &) { return QStringList{controlRecord(kIdle)}; };
    connectTo(daemon->hostText());
    for (const auto &c : cases) {
        // Built anew for each case, so that the bad value of the case before is gone.
        app->st.dirwatchers = {watcher(QStringLiteral("a"), 3)};
        if (c.line)
            app->st.dirwatchers[0].Commands[size_t(c.line)].Params[5] = c.value;
        else
            app->st.dirwatchers[0].ScanDirectory = c.value;
        daemon->received.clear();
        EXPECT_FALSE(remote().upload());
        // Not even LOAD has gone out. The check comes before the first request, so the daemon is
        // not left with part of a configuration.
        EXPECT_TRUE(daemon->received.isEmpty());
        EXPECT_TRUE(boxes.shown.back().text.startsWith(QLatin1String(c.where))) << boxes.shown.back().text.toStdString();
    }
}

TEST_F(RemoteSessionTest, AccessListEntriesAreWholeOctetPrefixes)
{
    auto &r = remote();
    // Empty boxes are skipped, not read as 0, so 10, nothing, 5 gives 10.5. The first octet is
    // required, as the row with only a second one shows, and addAccessEntry returns true only when
    // the list has grown.
    const struct {
        std::array<QString, 4> octets;
        QString entry; // "" : nothing added
    } cases[] = {
        {{"192", "168", "", ""}, "192.168"},
        {{"10", "", "5", ""}, "10.5"},
        {{"10", "", "5", ""}, ""}, // listed already
        {{"", "1", "", ""}, ""},
        {{"1e2", "", "", ""}, ""}, // not a plain number
    };
    QStringList expected;
    for (const auto &c : cases) {
        r.octets = c.octets;
        EXPECT_EQ(r.addAccessEntry(), !c.entry.isEmpty()) << c.entry.toStdString();
        if (!c.entry.isEmpty())
            expected << c.entry;
    }
    EXPECT_EQ(app->config.accessList.entries, expected);

    // A trailing dot is dropped and the number kept, while 300 is out of range and empties the
    // box. True means accepted here, the opposite of the leave functions of the global settings,
    // which return true on a refusal.
    r.octets[0] = QStringLiteral("12.");
    EXPECT_TRUE(r.leaveOctet(0));
    EXPECT_EQ(r.octets[0], QStringLiteral("12"));
    r.octets[1] = QStringLiteral("300");
    EXPECT_FALSE(r.leaveOctet(1));
    EXPECT_TRUE(r.octets[1].isEmpty());
    EXPECT_EQ(boxes.shown.back().text, QStringLiteral("Illegal Value, must be between 0 and 255"));

    // Many long entries are stored whole: the last one is not cut short
    // into a broader prefix.
    for (int i = 0; i < 20; ++i) {
        r.octets = {QStringLiteral("172"), QStringLiteral("16"), QString::number(i), QStringLiteral("254")};
        ASSERT_TRUE(r.addAccessEntry());
    }
    // Saving and loading again takes the list through the registry, which is where a long value
    // could be cut.
    ASSERT_TRUE(app->config.saveAccessList());
    app->config.loadAccessList();
    const QStringList stored = app->config.accessList.entries;
    // The 20 entries of the loop and the earlier 192.168 and 10.5 make 22.
    EXPECT_EQ(stored.size(), 22);
    EXPECT_EQ(stored.last(), QStringLiteral("172.16.19.254"));
    EXPECT_FALSE(access::isGranted(stored, false, QStringLiteral("172.16.1.25")));
    EXPECT_TRUE(access::isGranted(stored, false, QStringLiteral("172.16.1.254")));
    EXPECT_FALSE(access::isGranted(stored, false, QStringLiteral("10.50.0.1"))); // "10.5" is whole octets

    // Entry 0 is 192.168; once it is removed, 10.5 moves up to the front.
    r.selectAccessEntry(0);
    EXPECT_TRUE(app->config.accessList.removeEnabled);
    r.removeAccessEntry();
    EXPECT_EQ(app->config.accessList.entries.first(), QStringLiteral("10.5"));
    r.clearAccessList();
    // Called with nothing left to remove or select, which must change nothing.
    r.removeAccessEntry();
    EXPECT_TRUE(app->config.accessList.entries.isEmpty());
    EXPECT_FALSE(app->config.accessList.clearAllEnabled);
}

TEST_F(RemoteSessionTest, TheTabShowsTheModelAndDrivesIt)
{
    corv::RemoteTab tab(*app);
    EXPECT_FALSE(tab.endButton->isEnabled());
    EXPECT_FALSE(tab.cmdClearAll->isEnabled());
    for (QAction *a : {tab.connectButton, tab.endButton, tab.stopButton, tab.startButton, tab.dloadButton,
                       tab.dsaveButton, tab.dreloadButton})
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    // Icons cannot be compared directly, so the picture is drawn at 24 pixels and its image kept
    // for the comparison after the connect.
    const QImage unplugged = tab.connectButton->icon().pixmap(24).toImage();
    daemon->answer = [](const QString &) { return QStringList{controlRecord(kActive)}; };
    tab.cmbRemote->setEditText(daemon->hostText());
    tab.connectButton->trigger();
    remote().client()->waitFor(3000, [&] { return remote().connected(); });
    EXPECT_NE(tab.connectButton->icon().pixmap(24).toImage(), unplugged); // the plugs are joined
    EXPECT_TRUE(tab.stopButton->isEnabled());
    EXPECT_FALSE(tab.startButton->isEnabled());
    // The host cannot be edited during a connection, so the box keeps naming the daemon that is
    // connected.
    EXPECT_FALSE(tab.cmbRemote->isEnabled());
    EXPECT_EQ(tab.connectButton->toolTip(), QStringLiteral("Disconnect From Daemon"));

    tab.octetBoxes[0]->setText(QStringLiteral("10"));
    // The entry is built from the model's octets and not from the boxes. setText alone sends no
    // textEdited, so the typing has to be reported before Add is clicked.
    emit tab.octetBoxes[0]->textEdited(QStringLiteral("10"));
    tab.cmdAdd->click();
    ASSERT_EQ(tab.lstAccessList->count(), 1);
    EXPECT_EQ(tab.lstAccessList->item(0)->text(), QStringLiteral("10"));
    EXPECT_TRUE(tab.cmdClearAll->isEnabled());
    tab.cmdClearAll->click();
    EXPECT_EQ(tab.lstAccessList->count(), 0);
}

// ---------------------------------------------------------------- real corvd

// Record by record; names the records that differ.
::testing::AssertionResult sameRecords(const QStringList &got, const QStringList &want)
{
    QString diff;
    // Runs to the end of the longer list. value(i) gives an empty text past the end of the other,
    // so a missing record is reported and not read out of range.
    for (int i = 0; i < qMax(got.size(), want.size()); ++i)
        if (got.value(i) != want.value(i))
            diff += QStringLiteral("\n#%1 got [%2] want [%3]").arg(i).arg(got.value(i), want.value(i));
    if (diff.isEmpty())
        return ::testing::AssertionSuccess();
    // A single lost record shifts all those after it and makes each of them differ, so the report
    // is cut at 2000 characters.
    return ::testing::AssertionFailure() << diff.left(2000).toStdString();
}

class RemoteSessionRealDaemon : public corvtest::ManagerFixture {
protected:
    void SetUp() override
    {
        if (!corvtest::RealDaemon::built())
            GTEST_SKIP() << "corvd not built";
        manager = makeManager();
        corvd = std::make_unique<corvtest::RealDaemon>(tmp.path());
        const QByteArray lines = corvtest::commandLine("Comment", {"first", "second"});
        // North is enabled and has two script lines, South is disabled and has none, so both kinds
        // make the journey to the daemon and back.
        configPath = corvd->writeConfig(
            "DirwatchTitle=Far\r\nPollingRate=1\r\nCommunicationTimeout=5\r\nAutoStart=1\r\nAutoStartState=2\r\n"
            "UserDefinedModule=Lister]~[/bin/ls]~[Hide]~[30]~[1]~[1]~[1\r\n",
            "[North]\r\nTrigger=TIME\r\nRunDays=1111111\r\nInterval=3600\r\nScanDirectory=/nonexistent\r\n"
                + lines + lines + "Enabled=1\r\n[South]\r\nTrigger=TIME\r\nRunDays=0000000\r\nInterval=60\r\nEnabled=0\r\n");
        // The port is the value on the third line of the written file, and trimmed takes off the
        // carriage return. Another line ahead of it in what writeConfig produces would make this
        // read the wrong value.
        port = corvtest::readFile(configPath).split('\n').at(2).trimmed().split('=').at(1).toInt();
        // Saved once by a manager, so that the file holds every value and
        // the daemon runs exactly what a manager reads from it.
        manager->st.configPath = configPath;
        manager->config.loadConfiguration();
        ASSERT_TRUE(manager->config.saveConfiguration(true));
        // The editor is emptied, so whatever stands in it after a download came from the daemon.
        manager->st.dirwatchers.clear();
        // Stored before corvd starts, because the daemon takes up the list when it loads and gives
        // no answer to an address the list refuses.
        grant({QStringLiteral("127.0.0.1")});
        corvd->start(configPath);
    }
    void TearDown() override
    {
        // SetUp leaves corvd null when it skips, and TearDown runs even then.
        if (corvd)
            corvd->stop();
    }
    std::unique_ptr<corv::ManagerApp> makeManager()
    {
        corv::ManagerEnvironment env = environment();
        // corvd is a process of its own and lives in real time; on the manual clock every wait
        // would be over before it could answer.
        env.clock = &realClock;
        auto m = std::make_unique<corv::ManagerApp>(env);
        m->settings.setComTimeout(QStringLiteral("5"));
        return m;
    }
    void grant(const QStringList &entries)
    {
        manager->config.accessList.entries = entries;
        // With deny set, an address that is not in the list is refused, so the entries name
        // exactly who gets in.
        manager->config.accessList.deny = true;
        ASSERT_TRUE(manager->config.saveAccessList());
    }
    bool connect()
    {
        RemoteSession &r = *manager->remoteSession;
        // A request sent before corvd has opened its port is lost, so the connect is tried up to
        // 20 times.
        for (int attempt = 0; attempt < 20 && !r.connected(); ++attempt) {
            r.hostText = QStringLiteral("127.0.0.1:%1").arg(port);
            // Clears what a failed try may have left behind, so that the press connects and does
            // not disconnect.
            manager->st.remoteConnected = false;
            r.connectPressed();
            if (r.client())
                r.client()->waitFor(500, [&] { return r.connected(); });
        }
        return r.connected();
    }
    // What a manager reads from the daemon's configuration file.
    QStringList fileStream()
    {
        // A second manager reads the file, so the editor under test is not changed by the load.
        auto m = makeManager();
        m->st.configPath = configPath;
        m->config.loadConfiguration();
        return buildConfigStream(m->config.collectGlobals(), m->st.dirwatchers);
    }

    // Declared above manager, which keeps a pointer to it, and so destroyed after it.
    SystemClock realClock;
    std::unique_ptr<corv::ManagerApp> manager;
    std::unique_ptr<corvtest::RealDaemon> corvd;
    QString configPath;
    int port = 0;
};

TEST_F(RemoteSessionRealDaemon, ControlsDownloadsChangesAndUploadsTheRunningConfiguration)
{
    RemoteSession &r = *manager->remoteSession;
    ASSERT_TRUE(connect()) << corvd->out.toStdString() << corvd->err.toStdString();
    r.client()->waitFor(3000, [&] { return r.bar.stop; });
    EXPECT_TRUE(r.bar.stop); // processing: AutoStart=1
    // The buttons follow the daemon's answer and not the request, so each request is followed by a
    // wait for the button it should enable.
    r.stopProcessing();
    r.client()->waitFor(3000, [&] { return r.bar.start; });
    EXPECT_TRUE(r.bar.start);
    EXPECT_FALSE(r.bar.stop);
    r.startProcessing();
    r.client()->waitFor(3000, [&] { return r.bar.stop; });
    EXPECT_TRUE(r.bar.stop);

    int autostartCalls = 0;
    manager->settings.applyAutostart = [&](bool, corv::AutoStartForm) { ++autostartCalls; };
    // The editor's Dirwatchers were dropped and not saved: asked, discarded.
    boxes.shown.clear();
    boxes.answers = {BoxAnswer::No};
    ASSERT_TRUE(r.download()) << r.statusText.toStdString();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Unsaved Changes"));
    // The downloaded configuration must agree record for record with what a separate manager reads
    // from the daemon's own file.
    EXPECT_TRUE(sameRecords(buildConfigStream(manager->config.collectGlobals(), manager->st.dirwatchers), fileStream()));
    ASSERT_EQ(manager->st.dirwatcherCount(), 2);
    EXPECT_EQ(manager->st.dirwatchers[0].CommandCount, 2);
    // The file has AutoStart=1, so a download that applied it on this computer would have been
    // counted.
    EXPECT_EQ(autostartCalls, 0);

    // One value is changed at each level: a Dirwatcher's own field, a late parameter of the last
    // script line and a global setting.
    manager->st.dirwatchers[1].Description = QStringLiteral("changed far away");
    manager->st.dirwatchers[0].Commands[2].Params[30] = QStringLiteral("last one");
    manager->settings.setDirwatchTitle(QStringLiteral("Renamed"));
    const QStringList sent = buildConfigStream(manager->config.collectGlobals(), manager->st.dirwatchers);
    ASSERT_TRUE(r.upload()) << r.statusText.toStdString();
    EXPECT_EQ(r.statusText, QStringLiteral("Upload complete"));

    // The daemon wrote what it received, and runs it.
    QStringList onDisk;
    // The file may be written only after the last record was acknowledged, so it is read again up
    // to 50 times, 100 ms apart. Waiting through the client keeps its socket served meanwhile.
    for (int i = 0; i < 50 && onDisk != sent; ++i) {
        r.client()->waitFor(100);
        onDisk = fileStream();
    }
    EXPECT_TRUE(sameRecords(onDisk, sent));
    // Emptied again, so the second download shows what the running daemon holds and not what the
    // editor had before.
    manager->st.dirwatchers.clear();
    boxes.answers = {BoxAnswer::No};
    ASSERT_TRUE(r.download()) << r.statusText.toStdString();
    EXPECT_TRUE(sameRecords(buildConfigStream(manager->config.collectGlobals(), manager->st.dirwatchers), sent));
}

TEST_F(RemoteSessionRealDaemon, TheAccessListWrittenHereGrantsAndRefusesTheDaemonsSenders)
{
    RemoteSession &r = *manager->remoteSession;
    ASSERT_TRUE(connect());
    // "127.0.0.10" does not cover 127.0.0.1: the next load refuses us.
    grant({QStringLiteral("127.0.0.10")});
    // This request is still accepted under the old list, and the load it causes makes the daemon
    // take up the new one.
    r.reloadDaemon();
    r.client()->waitFor(1000);
    manager->settings.setComTimeout(QStringLiteral("1"));
    // Forgets the connection, so the press below sends a new STATUS and does not disconnect.
    manager->st.remoteConnected = false;
    r.connectPressed();
    r.client()->waitFor(1500, [&] { return r.connected(); });
    EXPECT_FALSE(r.connected());
    // Even the acknowledgement is withheld, so from here a refusal looks the same as a daemon that
    // is not running.
    EXPECT_EQ(r.client()->acknowledgementsReceived(), 0);
    // The daemon answers no one it refuses: the manager names every cause
    // of the silence, the access list among them.
    for (const char *cause : {"may be stopped", "another port", "not letting this address in", "access list",
                              "Remote tab"})
        EXPECT_TRUE(r.statusText.contains(QLatin1String(cause))) << cause << ": " << r.statusText.toStdString();
    // The hint names address and port apart, so a wrong port can be recognised in it.
    EXPECT_TRUE(r.statusText.contains(QStringLiteral("127.0.0.1 (port %1)").arg(port))) << r.statusText.toStdString();
}

TEST_F(RemoteSessionRealDaemon, AnEndedDaemonLeavesNoProcessingButtonEnabled)
{
    RemoteSession &r = *manager->remoteSession;
    ASSERT_TRUE(connect());
    r.client()->waitFor(3000, [&] { return r.bar.stop; });
    ASSERT_TRUE(r.bar.stop); // processing: AutoStart=1
    r.endDaemon();
    // The connection ends with the daemon's own word and not with a second press here.
    r.client()->waitFor(5000, [&] { return !r.connected(); });
    EXPECT_FALSE(r.connected());
    EXPECT_FALSE(r.bar.stop || r.bar.start || r.bar.end || r.bar.dload || r.bar.dsave || r.bar.dreload);
    // The buttons show only what the manager believes; this checks that the process itself has
    // ended.
    EXPECT_TRUE(corvd->process.waitForFinished(10000));
}

} // namespace
