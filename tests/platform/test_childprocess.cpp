// Child programs: command-line words, waits that serve the caller's events on
// its own clock, termination of programs that will not end, start failures.
#include "platform/ChildProcess.h"

#include "core/Clock.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <gtest/gtest.h>

using corvane::platform::ChildProcess;
using corvane::platform::EventWait;

namespace {

// Runs real helper programs through ChildProcess while limits and grace periods are measured on a
// ManualClock. The fixture passes EventWait its clock, a way to pump that clock and a cancel flag,
// and the tests read the elapsed time from the same clock. What happens to a process is asked of
// the kernel, through signals and /proc. The tests without the fixture cover the splitting of
// command lines, the reasons given for failed starts, and the silencing of output while other
// programs are started.
struct ChildWait : ::testing::Test {
    corvane::ManualClock clock;
    bool cancel = false;
    // The callbacks give the time in milliseconds, let up to `ms` of it pass until `done` holds,
    // and tell whether to stop. They reach the fixture through `this`, so a test changes the
    // outcome just by setting `cancel`.
    EventWait events{[this] { return clock.now().toMSecsSinceEpoch(); },
                     [this](int ms, const std::function<bool()> &done) { clock.pumpFor(ms, done); },
                     [this] { return cancel; }};
    qint64 elapsedSince(const QDateTime &t) const { return t.msecsTo(clock.now()); }
};

// Signal 0 delivers nothing and only checks that the process exists. A zombie still exists, so
// false for one of our children means that it has ended and has been reaped.
bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

// Waits (bounded, for the real event) until `pid` ignores SIGTERM, so that
// the helper has set itself up before it is asked to end.
bool ignoresTermination(pid_t pid)
{
    for (int waited = 0; waited < 10000; waited += 5) {
        // SigIgn is a hexadecimal mask in which signal n has bit n - 1. SIGTERM is 15, so a
        // process that ignores only SIGTERM shows 4000, which is bit 14.
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("SigIgn:") && (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1)
                    return true;
        ::poll(nullptr, 0, 5);
    }
    return false;
}

} // namespace

TEST(CommandLineWords, QuotesGroupAndMarkTheirWord)
{
    struct Row {
        const char *line;
        QStringList texts;
        QList<bool> quoted;
    };
    // Quotes may begin inside a word, and then mark the whole of it: a"b c"d is the one word "ab
    // cd". An empty pair makes an empty word, while blanks alone make none. Within quotes a
    // doubled quote stands for one, so """hi""" opens, yields "hi" with its quotes, and closes.
    const Row rows[] = {
        {"/bin/pack -r  out.zip", {"/bin/pack", "-r", "out.zip"}, {false, false, false}},
        {"\"/opt/my tools/pack\" a\"b c\"d", {"/opt/my tools/pack", "ab cd"}, {true, true}},
        {"a \"\" b", {"a", "", "b"}, {false, true, false}},
        {"say \"\"\"hi\"\"\"", {"say", "\"hi\""}, {false, true}},
        {"   ", {}, {}},
    };
    for (const Row &r : rows) {
        QStringList texts;
        QList<bool> quoted;
        for (const auto &w : corvane::platform::splitCommandLine(QString::fromUtf8(r.line))) {
            texts << w.text;
            quoted << w.quoted;
        }
        EXPECT_EQ(texts, r.texts) << r.line;
        EXPECT_EQ(quoted, r.quoted) << r.line;
    }
}

TEST_F(ChildWait, WaitEndsWithTheProgramOrAtTheLimit)
{
    ChildProcess quick;
    ASSERT_TRUE(quick.start(corvtest::helperPath(QStringLiteral("exitcode")), {QStringLiteral("3")}, false));
    // -1 sets no limit. The exit code 3 does not matter here: true means only that the program has
    // ended.
    EXPECT_TRUE(quick.waitForEnd(-1, events));

    ChildProcess slow;
    ASSERT_TRUE(slow.start(corvtest::helperPath(QStringLiteral("sleeper")), {QStringLiteral("3600")}, false));
    const QDateTime start = clock.now();
    EXPECT_FALSE(slow.waitForEnd(10000, events));
    EXPECT_EQ(elapsedSince(start), 10000);
    // Reaching the limit leaves the program running, so the test has to end it itself.
    EXPECT_TRUE(alive(slow.pid()));
    EXPECT_TRUE(slow.terminate(1000, events));
}

TEST_F(ChildWait, ProgramThatIgnoresTerminationIsKilledAfterTheGrace)
{
    ChildProcess child;
    ASSERT_TRUE(child.start(corvtest::helperPath(QStringLiteral("sleeper")),
                            {QStringLiteral("3600"), QStringLiteral("--ignore-term")}, false));
    const pid_t pid = child.pid();
    // Without this wait SIGTERM could arrive while the helper still has the default action and end
    // it at once, and the grace period would never be used up.
    ASSERT_TRUE(ignoresTermination(pid));
    const QDateTime start = clock.now();
    EXPECT_TRUE(child.terminate(2000, events));
    EXPECT_GE(elapsedSince(start), 2000);
    EXPECT_FALSE(alive(pid)); // reaped, not a zombie
}

TEST_F(ChildWait, EventsRunDuringTheWaitAndCanCancelIt)
{
    ChildProcess child;
    ASSERT_TRUE(child.start(corvtest::helperPath(QStringLiteral("sleeper")), {QStringLiteral("3600")}, false));
    auto timer = clock.makeTimer([this] { cancel = true; });
    timer->start(2500);
    const QDateTime start = clock.now();
    // The program sleeps for an hour and the wait has no limit, so only the timer, which fires at
    // 2500 ms, can end it early.
    EXPECT_FALSE(child.waitForEnd(-1, events));
    EXPECT_TRUE(cancel);
    EXPECT_LT(elapsedSince(start), 4000);
    // The same `events` is used for terminate(), which must not find the cancel still set.
    cancel = false;
    EXPECT_TRUE(child.terminate(1000, events));
}

TEST(ChildStart, ProgramsThatCannotStartSayWhy)
{
    QTemporaryDir dir;
    const QString plain = corvtest::writeFile(dir.filePath(QStringLiteral("plain.txt")), "x");
    struct Row {
        QString program, error;
    };
    // A path that does not exist, a bare name that is not found, a file without execute permission
    // and a folder. Each is tried attached and detached, so the error has to be known for both
    // ways of starting.
    const Row rows[] = {
        {dir.filePath(QStringLiteral("missing")), QStringLiteral("Program not found")},
        {QStringLiteral("no-such-program-corvane"), QStringLiteral("Program not found")},
        {plain, QStringLiteral("Not an executable program")},
        {dir.path(), QStringLiteral("Not an executable program")},
    };
    for (const Row &r : rows)
        for (bool detached : {false, true}) {
            ChildProcess child;
            EXPECT_FALSE(child.start(r.program, {}, detached)) << r.program.toStdString();
            EXPECT_TRUE(child.errorText().startsWith(r.error)) << child.errorText().toStdString();
        }
}

TEST(OutputSilenced, ProgramsStartedMeanwhileWriteNothingIntoOurOutput)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("marker"));
    const QByteArray captured = QFile::encodeName(dir.filePath(QStringLiteral("captured")));
    // Our standard output and error go into a file while the test runs.
    std::fflush(stdout);
    // Text still buffered would otherwise be written into the captured file after the switch and
    // spoil the comparison.
    std::fflush(stderr);
    const int savedOut = ::dup(1), savedErr = ::dup(2);
    // O_CLOEXEC keeps this descriptor out of the started shell. The copies that dup2 makes on 1
    // and 2 do not carry the flag, so the shell would inherit those if they were not silenced.
    const int file = ::open(captured.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(file, 1);
    ::dup2(file, 2);
    // The argument after the script becomes $0, here the marker path. The marker is touched last,
    // so once it exists both echo commands have run.
    const bool started = corvane::platform::withOutputSilenced([&] {
        return QProcess::startDetached(QStringLiteral("/bin/sh"),
                                       {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; touch \"$0\""),
                                        marker});
    });
    bool printed = false;
    for (int waited = 0; waited < 10000 && !printed; waited += 5) {
        printed = QFile::exists(marker);
        if (!printed)
            ::poll(nullptr, 0, 5);
    }
    const char ours[] = "ours\n";
    // Writes to the descriptor directly, so nothing stays in a stdio buffer when descriptor 1 is
    // switched back.
    const bool wrote = ::write(1, ours, sizeof ours - 1) == ssize_t(sizeof ours - 1);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    // The real output is restored before the checks, so that their failure messages do not land in
    // the captured file.
    for (int fd : {savedOut, savedErr, file})
        ::close(fd);
    EXPECT_TRUE(started);
    EXPECT_TRUE(printed);
    EXPECT_TRUE(wrote);
    EXPECT_EQ(corvtest::readFile(QFile::decodeName(captured)), QByteArray(ours)); // and ours is back
}
