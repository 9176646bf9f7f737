// What the daemon's windows show, without the windows: layout arithmetic,
// the log list's cap, the monitor rows, the stored window settings and the
// service unit.
#include "daemon/Service.h"
#include "daemon/WindowSettings.h"
#include "daemon/windows/WindowModels.h"
#include "tests/support/TempFolder.h"

#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace corvane;
using namespace corvd;
using namespace corvd::windows;

// Sizes are in twips, fifteen to a pixel. A window is first raised to its floors, then the inner
// parts are derived by subtracting fixed margins from the result, so each expected value is
// written as total minus margin.
TEST(WindowLayout, SizesFollowTheWindowAndStopAtTheirFloors)
{
    // Both inputs are under their floors. The width comes back as 8070, and the height as 2745
    // instead of the nearest accepted value: 2175 in the next check passes unchanged, so the
    // height a low window gets is larger than the lowest one allowed.
    const LogWindowLayout small = layoutLogWindow(4000, 2000);
    EXPECT_EQ(small.width, 8070);
    EXPECT_EQ(small.height, 2745); // too low springs back above the floor
    EXPECT_EQ(layoutLogWindow(9000, 2175).height, 2175);
    const LogWindowLayout l = layoutLogWindow(9000, 6000);
    EXPECT_EQ(l.frameWidth, 9000 - 255);
    EXPECT_EQ(l.frameHeight, 6000 - 1635);
    EXPECT_EQ(l.listWidth, 9000 - 495);
    EXPECT_EQ(l.listHeight, 6000 - 1995);
    EXPECT_EQ(l.checkLeft, 9000 - 1305);

    // A zero size stands for a window with no usable size yet. The inner sizes must come from the
    // raised 1000 by 1300, giving a list 415 wide and a frame 370 high; taken from the zeros they
    // would be negative.
    const MonitorLayout m = layoutMonitor(0, 0);
    EXPECT_EQ(m.width, 1000);
    EXPECT_EQ(m.height, 1300);
    EXPECT_EQ(m.listWidth, 1000 - 585);
    EXPECT_EQ(m.frameHeight, 1300 - 930);

    EXPECT_EQ(messageBarWidthAfterDrag(2500, -400), 2100);
    // 2100 - 400 would be 1700, so the drag is dropped as a whole and the old width stays; it is
    // not clamped to 2000.
    EXPECT_EQ(messageBarWidthAfterDrag(2100, -400), 2100); // below 2000 is not taken
    EXPECT_EQ(pixels(1800), 120);
    EXPECT_EQ(twips(120), 1800);
}

// The cut applies only to text that is too long: 100 characters become 63, while a short text
// comes back unchanged with no padding.
TEST(WindowLayout, TooltipKeepsSixtyThreeCharacters)
{
    EXPECT_EQ(trayTooltip(QString(100, QLatin1Char('x'))).size(), 63);
    EXPECT_EQ(trayTooltip(QStringLiteral("short")), QStringLiteral("short"));
}

TEST(LogListModel, NeverHoldsMoreRowsThanTheBufferAllows)
{
    // add() only queues a line and flush() moves the queue into the rows, trimming the oldest so
    // that the capacity holds. The counts below depend on that order of calls.
    LogListModel m;
    m.setCapacity(3);
    for (int i = 0; i < 2; ++i)
        m.add(QStringLiteral("t"), QStringLiteral("a%1").arg(i), 0);
    m.flush();
    // Ten lines go into a model of three rows that already holds a0 and a1, so one flush must drop
    // both old rows and the queue's own first seven lines. What remains is b7, b8 and b9, with
    // levels 1, 2 and 0 from i % 3.
    for (int i = 0; i < 10; ++i)
        m.add(QStringLiteral("t"), QStringLiteral("b%1").arg(i), i % 3);
    EXPECT_EQ(m.rowCount(), 2); // queued lines wait for the flush
    m.flush();
    ASSERT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.data(m.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("b7"));
    EXPECT_EQ(m.data(m.index(2, 1), Qt::DisplayRole).toString(), QStringLiteral("b9"));
    // Row 2 is b9 with level 0, drawn green; row 1 is b8 with level 2, drawn dark red.
    EXPECT_EQ(m.data(m.index(2, 0), Qt::ForegroundRole).value<QColor>(), QColor(0, 128, 0));
    EXPECT_EQ(m.data(m.index(1, 0), Qt::ForegroundRole).value<QColor>(), QColor(128, 0, 0));
    m.add(QStringLiteral("t"), QStringLiteral("c"), 1);
    m.flush();
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.data(m.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("b8"));
    // Lowering the capacity trims the existing rows at once, without a flush, and again keeps the
    // newest.
    m.setCapacity(1);
    ASSERT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.data(m.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("c"));
}

namespace {
// What a view would draw for a cell's picture (a null image for none).
QImage picture(const QAbstractItemModel &m, int row, int column)
{
    // A cell without a picture yields an empty QIcon, whose pixmap and image are null too, so
    // callers can test isNull(). Converting to QImage makes == and != compare the pixels, which
    // tells two pictures apart by what they show.
    return m.data(m.index(row, column), Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
}
} // namespace

TEST(LogListModel, EachLevelShowsItsOwnPictureBesideTheTimestamp)
{
    LogListModel m;
    // Row numbers follow the order of this list, so row 3 holds the unlisted level 7.
    for (int level : {0, 1, 2, 7})
        m.add(QStringLiteral("t"), QStringLiteral("line"), level);
    m.flush();
    EXPECT_FALSE(picture(m, 0, 0).isNull());
    EXPECT_NE(picture(m, 0, 0), picture(m, 1, 0));
    EXPECT_NE(picture(m, 1, 0), picture(m, 2, 0));
    EXPECT_NE(picture(m, 0, 0), picture(m, 2, 0));
    EXPECT_EQ(picture(m, 3, 0), picture(m, 0, 0)); // any other level reads as information
    EXPECT_TRUE(picture(m, 0, 1).isNull());
}

namespace {
// Builds the list MonitorModel::build() takes, setting just the name and the Enabled value. The
// order matters, because a dirwatcher's position here is the number that rowOf() and update() go
// by.
std::vector<corvd::Dirwatcher> dirwatchers(std::initializer_list<std::pair<const char *, int>> list)
{
    std::vector<corvd::Dirwatcher> out;
    for (const auto &[name, enabled] : list) {
        corvd::Dirwatcher d;
        d.Name = QString::fromLatin1(name);
        d.Enabled = enabled;
        out.push_back(d);
    }
    return out;
}
} // namespace

TEST(MonitorModel, ColumnsFollowTheSetupAndRowsTheEnabledDirwatchers)
{
    MonitorModel m;
    // An empty setup string shows no columns at all.
    m.setColumns(QString());
    EXPECT_EQ(m.columnCount(), 0);
    // Each character switches one column on or off by position. Ones at the second and third
    // positions give Dirwatcher and Status, which are then renumbered 0 and 1 as the visible
    // columns.
    m.setColumns(QStringLiteral("01100000"));
    ASSERT_EQ(m.columnCount(), 2);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Dirwatcher"));
    EXPECT_EQ(m.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Status"));
    // build() has not run yet, so the cell does not exist and the model must answer with an empty
    // QVariant.
    EXPECT_EQ(m.data(m.index(0, 1), Qt::TextAlignmentRole), QVariant());

    // Enabled 0 gets no row, while 1 and 2 both do, with 2 shown as Standby. The rows are
    // therefore "in" at 0 and "spare" at 1, although "spare" is number 2 in the list.
    m.build(dirwatchers({{"in", 1}, {"off", 0}, {"spare", 2}}));
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.rowOf(1), -1);
    EXPECT_EQ(m.field(0, MonitorModel::Timestamp), MonitorModel::kNoTime);
    EXPECT_EQ(m.data(m.index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("Standby"));
    EXPECT_EQ(m.data(m.index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(150, 150, 150));

    // The first argument is the dirwatcher's number, not its row: 2 lands in row 1. field() is
    // then read by row, and it can reach LastCommand and Processed even though the setup shows
    // neither column.
    m.update(2, MonitorState::Branch, QStringLiteral("Processing"), {}, QStringLiteral("Duplicate"), QStringLiteral("in"), {},
             QStringLiteral("now"), QStringLiteral("spare"), 4);
    EXPECT_EQ(m.field(1, MonitorModel::LastCommand), QStringLiteral("Duplicate"));
    EXPECT_EQ(m.field(1, MonitorModel::Processed), QStringLiteral("4"));
    EXPECT_EQ(m.data(m.index(1, 0), Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 128));
    // The end of a forked run: blanks empty the fields, empty texts keep them.
    m.update(2, MonitorState::Idle, QStringLiteral("Done"), QStringLiteral("0"), QStringLiteral(" "), QStringLiteral(" "),
             QString(), QStringLiteral("later"), QStringLiteral("spare"), 4);
    EXPECT_EQ(m.field(1, MonitorModel::Status), QStringLiteral("Done"));
    EXPECT_EQ(m.field(1, MonitorModel::LastCommand), QString());
    EXPECT_EQ(m.field(1, MonitorModel::ParentScanner), QString());
    EXPECT_EQ(m.field(1, MonitorModel::Timestamp), QStringLiteral("later"));
    EXPECT_EQ(m.state(1), MonitorState::Idle);
    m.update(1, MonitorState::Active, QStringLiteral("Active"), {}, {}, {}, {}, {}, {}, 0); // a disabled one has no row
    EXPECT_EQ(m.rowCount(), 2);
}

TEST(MonitorModel, RowsShowTheirStatesPictureOnceUpdated)
{
    MonitorModel m;
    m.setColumns(QStringLiteral("11100000"));
    m.build(dirwatchers({{"a", 1}, {"b", 1}}));
    // The picture comes from update(), not from build().
    EXPECT_TRUE(picture(m, 0, 0).isNull()); // a new row has none
    std::vector<QImage> seen;
    for (MonitorState state : {MonitorState::Idle, MonitorState::Active, MonitorState::Branch}) {
        m.update(0, state, QStringLiteral("x"), {}, {}, {}, {}, QStringLiteral("now"), QStringLiteral("a"), 0);
        seen.push_back(picture(m, 0, 0));
        EXPECT_FALSE(seen.back().isNull()) << int(state);
        EXPECT_TRUE(picture(m, 0, 1).isNull());
    }
    // All three pairs are compared, since two differing neighbours would not rule out the first
    // and last being alike.
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_NE(seen[0], seen[2]);
    m.update(0, MonitorState::Keep, QStringLiteral("y"), {}, {}, {}, {}, QStringLiteral("now"), QStringLiteral("a"), 0);
    EXPECT_EQ(picture(m, 0, 0), seen[2]); // -1 keeps it
}

TEST(WindowSettings, StoredValuesReadWithTheirFloors)
{
    QTemporaryDir tmp;
    corvane::SettingsStore store(tmp.filePath(QStringLiteral("registry.ini")));
    // Nothing has been saved to this store, so load() must supply every default itself.
    const WindowSettings none = WindowSettings::load(store);
    EXPECT_EQ(none.bufferSize, 75);
    EXPECT_EQ(none.logColumn1Width, 500);
    EXPECT_EQ(none.messageWidth, 2000);
    EXPECT_FALSE(none.messageBarOn);
    EXPECT_FALSE(none.messageBarOnTop);
    EXPECT_EQ(none.logWindow.width, 0);

    // Stored text is read leniently: a number is rounded (80.6 gives 81) and taken if it lies in 1
    // to 500; anything else falls back to 75 lines.
    const std::pair<const char *, int> stored[] = {{"600", 75}, {"abc", 75}, {"80.6", 81}, {"0", 75},
                                                   {"500", 500}, {"1", 1}, {"-3", 75}};
    for (const auto &[text, lines] : stored)
        EXPECT_EQ(bufferSizeFromText(QString::fromLatin1(text)), lines) << text;
    // Typed text is read strictly: a bad entry gives no value instead of 75. value_or(0) turns
    // that into 0, which is outside the accepted range and so cannot be mistaken for an accepted
    // entry. Trailing letters reject the whole text, as in 12abc.
    const std::pair<const char *, int> typed[] = {{"0", 0}, {"501", 0}, {"word", 0}, {"", 0},
                                                  {"500", 500}, {"12.4", 12}, {"12abc", 0}};
    for (const auto &[text, lines] : typed)
        EXPECT_EQ(bufferSizeEntry(QString::fromLatin1(text)).value_or(0), lines) << text;

    // The values differ from the defaults and lie above the floors, so a setting lost in saving or
    // changed in loading shows up after the round trip. messageBarOn is the exception; its stored
    // text is checked directly.
    WindowSettings w;
    w.bufferSize = 200;
    w.logWindow = {150, 300, 9000, 6000};
    w.messageWidth = 3000;
    w.messageBarOn = false;
    w.messageBarOnTop = true;
    // save() reports failure as text, so an empty result means success.
    EXPECT_TRUE(w.save(store).isEmpty());
    EXPECT_EQ(store.value(QStringLiteral("Daemon"), QStringLiteral("MessageWindowStatus")), QStringLiteral("0"));
    const WindowSettings back = WindowSettings::load(store);
    EXPECT_EQ(back.bufferSize, 200);
    EXPECT_EQ(back.logWindow.top, 300);
    EXPECT_EQ(back.logWindow.height, 6000);
    EXPECT_EQ(back.messageWidth, 3000);
    EXPECT_TRUE(back.messageBarOnTop);
    EXPECT_FALSE(back.messageBarOn);
}

TEST(ServiceSettings, DefaultsAndStartModes)
{
    QTemporaryDir tmp;
    corvane::SettingsStore store(tmp.filePath(QStringLiteral("registry.ini")));
    const QString g = QStringLiteral("Daemon/Service");
    ServiceSettings s = readServiceSettings(store);
    EXPECT_EQ(s.serviceName, QStringLiteral("Corvane"));
    EXPECT_EQ(s.dependOnService, QStringLiteral("RPCSS"));
    EXPECT_EQ(s.startupMode, QStringLiteral("manual"));
    // Naming std::pair in the first element fixes the list's type; the other braces convert to it.
    for (const auto &[stored, mode] : {std::pair{"Automatic", "auto"}, {"Disabled", "disabled"}, {"Manual", "manual"}}) {
        store.setValue(g, QStringLiteral("StartupMode"), QString::fromLatin1(stored));
        EXPECT_EQ(readServiceSettings(store).startupMode, QString::fromLatin1(mode));
    }
    EXPECT_TRUE(validateServiceSettings(readServiceSettings(store)).isEmpty());

    const std::pair<const char *, QString> bad[] = {
        {"ServiceName", QStringLiteral("my service")},
        {"ServiceName", QStringLiteral("../x")},
        {"DisplayName", QStringLiteral("Corvane\nExecStartPre=/bin/sh")},
        {"DependOnService", QStringLiteral("net;rm")},
        {"DependOnGroup", QStringLiteral("a\x01")},
        {"StartupMode", QStringLiteral("Sometimes")},
    };
    // Every round starts from fresh defaults, which passed validation above, and spoils one field,
    // so a rejection can only come from that value. A line break in the display name matters
    // because that name is written into a line of the unit file.
    for (const auto &[name, value] : bad) {
        ServiceSettings t;
        QString *field = QString::fromLatin1(name) == QLatin1String("ServiceName") ? &t.serviceName
                       : QString::fromLatin1(name) == QLatin1String("DisplayName") ? &t.displayName
                       : QString::fromLatin1(name) == QLatin1String("DependOnService") ? &t.dependOnService
                       : QString::fromLatin1(name) == QLatin1String("DependOnGroup") ? &t.dependOnGroup
                                                                                      : &t.startupMode;
        *field = value;
        EXPECT_FALSE(validateServiceSettings(t).isEmpty()) << name << " " << value.toStdString();
    }
}

TEST(ServiceUnit, RunsTheDaemonAsItsOwnUserAndTellsSystemdWhenReady)
{
    QTemporaryDir tmp;
    ServiceSettings s;
    s.displayName = QStringLiteral("Corvane 100% hot folders");
    // RPCSS is a Windows service with no systemd unit, so it must vanish from the text while
    // postgresql becomes a Wants entry.
    s.dependOnService = QStringLiteral("RPCSS postgresql");
    const QString program = QStringLiteral(CORVANE_BIN_DIR "/corvd");
    const QString text = serviceUnitText(s, program, QStringLiteral("/etc/corvane"));
    // With Type=notify systemd holds the service as starting until it receives READY=1, the
    // message notifyServiceManager() sends.
    EXPECT_TRUE(text.contains(QStringLiteral("\nType=notify\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nUser=corvane\n")));
    // systemd expands % specifiers in unit files, so a literal percent sign has to be doubled.
    EXPECT_TRUE(text.contains(QStringLiteral("Description=Corvane 100%% hot folders\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Wants=postgresql.service\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("RPCSS")));
    EXPECT_TRUE(text.contains(QStringLiteral("ExecStart=\"%1\"\n").arg(program)));
    EXPECT_TRUE(text.contains(QStringLiteral("KillSignal=SIGTERM\n")));

    // The check by systemd's own parser is an extra: where the tool or the built daemon is absent,
    // the test ends here and passes on the text checks alone.
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty() || !QFileInfo::exists(program))
        return;
    const QString unit = tmp.filePath(QStringLiteral("Corvane.service"));
    corvtest::writeFile(unit, text.toUtf8());
    QProcess p;
    p.start(analyze, {QStringLiteral("verify"), unit});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(p.readAllStandardError() + p.readAllStandardOutput());
    // Only the unit's own lines matter; the host's other units are not ours to judge.
    for (const QString &line : out.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("Corvane.service"))) {
            // The first letters are left off so that both "Unknown" and "unknown", "Error" and
            // "error" match.
            EXPECT_FALSE(line.contains(QStringLiteral("nknown")) || line.contains(QStringLiteral("rror")))
                << line.toStdString();
        }
}

TEST(ServiceNotify, ReachesTheSocketSystemdNames)
{
    QTemporaryDir tmp;
    const QByteArray path = tmp.filePath(QStringLiteral("notify")).toLocal8Bit();
    // systemd's notify protocol uses a Unix datagram socket, so the test plays the service manager
    // by binding one itself. It must be bound before the call, or there would be nothing at the
    // path to send to.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    // Zeroing the address also provides the null that ends the path copied into sun_path.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    // The test may itself run under a service manager, so the variable is cleared first. Without
    // it there is nobody to tell, and the call returns false.
    qunsetenv("NOTIFY_SOCKET");
    EXPECT_FALSE(notifyServiceManager("READY=1"));
    qputenv("NOTIFY_SOCKET", path);
    EXPECT_TRUE(notifyServiceManager("READY=1"));
    char buf[64] = {};
    // A local datagram is already queued once the send has succeeded, so MSG_DONTWAIT loses
    // nothing and makes a missing message fail at once instead of hanging. Seven bytes is READY=1
    // without a terminator; the zeroed buffer supplies it for the string comparison.
    EXPECT_EQ(::recv(fd, buf, sizeof buf, MSG_DONTWAIT), 7);
    EXPECT_STREQ(buf, "READY=1");
    // The environment belongs to the whole process, so later tests would otherwise see a path
    // whose socket is gone.
    qunsetenv("NOTIFY_SOCKET");
    ::close(fd);
}
