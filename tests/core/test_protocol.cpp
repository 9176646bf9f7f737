// Datagram frames, record reading and the configuration stream, as daemon
// and manager both use them.
#include "core/Protocol.h"
#include "core/RemoteClient.h"
#include "core/RemoteConfig.h"
#include "core/Scramble.h"
#include "tests/support/SampleConfig.h"

#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QUdpSocket>
#include <functional>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::proto;

namespace {

// Both ends must hold the same key, since it drives the scrambling of a datagram and its decoding.
const QString kKey = QStringLiteral("Corvane-Scramble-Key");

// The expected positions, counts and texts below rest on these settings: the title is Plant A,
// there is one user-defined module, and a start mode is set.
ReceivedConfiguration sampleConfig() { return corvtest::sampleSettings(); }

// Builds a record whose texts carry n, so that two Dirwatchers mixed up on the way show as a
// difference. n also picks the start state, and lines gives the number of script lines, which may
// be 0.
DirwatcherRecord sampleDirwatcher(int n, int lines)
{
    DirwatcherRecord d;
    d.Name = QStringLiteral("In box %1").arg(n);
    d.Description = QStringLiteral("incoming %1").arg(n);
    d.ScanDirectory = QStringLiteral("/srv/in%1").arg(n);
    d.IncludeSubdir = 1;
    d.InputFilter = QStringLiteral("*.pdf;*.txt");
    d.RejectFilter = QStringLiteral("tmp");
    d.SkipRejected = true;
    // The leading space is deliberate: a value must travel untrimmed, and the stream test looks
    // for it.
    d.MoveRejectedDirectory = QStringLiteral(" /srv/rejected");
    d.Interval = QStringLiteral("10");
    d.Trigger = QStringLiteral("FILE");
    // Goes out as ".5", without the leading zero, which the stream test checks literally.
    d.StableTimer = 0.5;
    // Gives 0, 1 and 2 for the first three records, so a round trip of three covers all of these
    // values.
    d.Enabled = n % 3;
    d.SingleFileHandling = 1;
    d.InitialLocalsValue = QStringLiteral("0");
    d.RunDays = QStringLiteral("1111100");
    // Script lines count from 1 and slot 0 stays empty, hence one slot more than there are lines.
    // The receiver must build the same shape or the record comparison in the round trip fails.
    d.Commands.resize(size_t(lines) + 1);
    d.CommandCount = lines;
    for (int j = 1; j <= lines; ++j) {
        d.Commands[size_t(j)].ModuleName = QStringLiteral("Duplicate");
        for (int p = 1; p <= 30; ++p)
            d.Commands[size_t(j)].Params[size_t(p)] = QStringLiteral("p%1.%2").arg(j).arg(p);
    }
    // Constants count from 1 to 15, like the script lines and their parameters, so slot 0 is left
    // alone here too.
    for (int k = 1; k <= 15; ++k)
        d.Constants[size_t(k)] = QStringLiteral("lc%1").arg(k);
    return d;
}

// Feeds the records to a fresh receiver in the order given and hands it back for inspection.
// Ignored records pass without complaint; a failed or refused one is reported with its text, and
// feeding goes on. EXPECT is used because ASSERT needs a function that returns void.
ConfigReceiver receiveAll(const QStringList &records)
{
    ConfigReceiver r;
    for (const QString &rec : records) {
        const ConfigReceiver::Outcome got = r.receive(rec.split(QStringLiteral("]~[")));
        EXPECT_NE(got, ConfigReceiver::Outcome::Failed) << rec.toStdString();
        EXPECT_NE(got, ConfigReceiver::Outcome::TooLarge) << rec.toStdString();
    }
    return r;
}

} // namespace

TEST(ProtocolFrame, AckIsTheScrambledAckRecord)
{
    // The clear text is the record "-]~[-", the separator ">~<" and the kind TR. A request has the
    // same layout with the kind TE, as the next check shows.
    EXPECT_EQ(QString::fromLatin1(encodeAck(kKey)), scrambleText(QStringLiteral("-]~[->~<TR"), kKey));
    const QByteArray d = encodeRequest(controlRecord(kStatus), kKey);
    EXPECT_EQ(QString::fromLatin1(d), scrambleText(QStringLiteral("CONTROL]~[STATUS>~<TE"), kKey));
    EXPECT_TRUE(QString::fromLatin1(d).contains(QRegularExpression(QStringLiteral("^[0-9A-F]+$"))));
}

TEST(ProtocolFrame, DecodeSplitsRecordKindAndFields)
{
    // The channel is field 0, so a script line sent this way has its key in field 1 and its module
    // name in field 2. The ">~<TE" at the end must not show up in the last field.
    const auto f = decodeDatagram(encodeRequest(QStringLiteral("SCANNER2]~[Command4]~[Sleep]~[5"), kKey), kKey);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->isRequest());
    EXPECT_EQ(f->fields, (QStringList{"SCANNER2", "Command4", "Sleep", "5"}));
    const auto ack = decodeDatagram(encodeAck(kKey), kKey);
    ASSERT_TRUE(ack);
    EXPECT_TRUE(ack->isAck());
    // A value may hold any text but the two separators, UTF-8 included.
    const auto u = decodeDatagram(encodeRequest(QStringLiteral("CONFIG]~[LogDirectory]~[/srv/Ablage äöü"), kKey), kKey);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->field(2), QStringLiteral("/srv/Ablage äöü"));
}

TEST(ProtocolFrame, UndecodableDatagramsAreRejected)
{
    // Proper hex under the right key, but the text lacks ">~<" and a kind, so unscrambling
    // succeeds and the frame must still be turned down.
    const QByteArray noSeparator = scrambleText(QStringLiteral("CONTROL]~[STATUS"), kKey).toLatin1();
    // Cutting one character from this leaves an odd number of hex digits, which cannot be split
    // into bytes.
    const QByteArray good = encodeRequest(controlRecord(kStatus), kKey);
    for (const QByteArray &d : {QByteArray(), good.left(good.size() - 1), noSeparator, QByteArray("zz")})
        EXPECT_FALSE(decodeDatagram(d, kKey)) << d.constData();
    // Another key gives garbage, not a record.
    EXPECT_FALSE(decodeDatagram(good, QStringLiteral("another-key-12345678")));
}

TEST(ProtocolIndex, LeadingNumberWithinBound)
{
    // from is the length of the prefix, where the number starts. Digits are read up to the first
    // other character, so "3x" gives 3, and no number at all gives 0. A negative number, a
    // fraction or anything above 999 gives nullopt, which callers must keep apart from index 0.
    const struct { const char *text; int from; std::optional<int> want; } cases[] = {
        {"SCANNER12", 7, 12}, {"scanner3x", 7, 3}, {"SCANNER", 7, 0}, {"SCANNERabc", 7, 0},
        {"SCANNER999", 7, 999}, {"SCANNER1000", 7, std::nullopt}, {"SCANNER-1", 7, std::nullopt},
        {"SCANNER99999999999999999999", 7, std::nullopt}, {"SCANNER1.5", 7, std::nullopt},
        {"COMMAND30", 7, 30}, {"USERDEFINEDMODULE4", 17, 4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readIndex(QString::fromLatin1(c.text), c.from), c.want) << c.text;
    // The word may stand anywhere in the channel name and in any case; it need not be a prefix.
    EXPECT_TRUE(isScannerChannel(QStringLiteral("xScanner4")));
    EXPECT_FALSE(isScannerChannel(QStringLiteral("CONFIG")));
}

TEST(ConfigStream, RecordsInOrderAndCount)
{
    // Different line counts, 3 and 10, make a wrong per-Dirwatcher offset show up in the second
    // block.
    const std::vector<DirwatcherRecord> dws{sampleDirwatcher(0, 3), sampleDirwatcher(1, 10)};
    const QStringList r = buildConfigStream(sampleConfig(), dws);
    // 36 + m + d x (32 + s)
    EXPECT_EQ(r.size(), 36 + 1 + (32 + 3) + (32 + 10));
    // The positions are fixed on purpose. The one module sits at index 29 and the first Dirwatcher
    // starts at 36, after 36 CONFIG records; DONE is the 37th of them and closes the stream.
    EXPECT_EQ(r.first(), QStringLiteral("CONFIG]~[DirwatchTitle]~[Plant A"));
    EXPECT_EQ(r.at(14), QStringLiteral("CONFIG]~[GlobalConstant1]~[gc1"));
    EXPECT_EQ(r.at(29), QStringLiteral("CONFIG]~[UserDefinedModule0]~[Tool]~[/bin/tool -x]~[Hide]~[60]~[1]~[1]~[0"));
    EXPECT_EQ(r.at(31), QStringLiteral("CONFIG]~[AutoStartState]~[2"));
    EXPECT_EQ(r.at(36), QStringLiteral("SCANNER0]~[Name]~[In box 0"));
    EXPECT_TRUE(r.contains(QStringLiteral("SCANNER0]~[StableTimer]~[.5")));
    EXPECT_TRUE(r.contains(QStringLiteral("SCANNER0]~[SkipRejected]~[True")));
    EXPECT_TRUE(r.contains(QStringLiteral("SCANNER0]~[RemoveRejected]~[False")));
    EXPECT_TRUE(r.contains(QStringLiteral("SCANNER0]~[MoveRejectedDirectory]~[ /srv/rejected")));
    // The first Dirwatcher has 32 + 3 = 35 records, so offset 34 is its last one. Enabled
    // therefore follows all its other settings.
    EXPECT_EQ(r.at(36 + 34), QStringLiteral("SCANNER0]~[Enabled]~[0"));
    EXPECT_EQ(r.at(r.size() - 2), QStringLiteral("SCANNER1]~[Enabled]~[1"));
    EXPECT_EQ(r.last(), QStringLiteral("CONFIG]~[DONE"));
    // Offset 16 falls on a script line. All 30 parameters are sent even when a line uses few of
    // them.
    EXPECT_EQ(r.at(36 + 16).split(QStringLiteral("]~[")).size(), 33); // channel, key, name, 30 params
}

TEST(ConfigStream, EmptyScriptLinesAndMissingStartModeAreLeftOut)
{
    DirwatcherRecord d = sampleDirwatcher(0, 3);
    // A line without a module name is not sent, so its number is skipped: Command1 and Command3 go
    // out, Command2 does not.
    d.Commands[2].ModuleName.clear();
    ReceivedConfiguration c = sampleConfig();
    // The start mode is optional. Leaving it out must not make the transfer count as incomplete,
    // which isComplete confirms below.
    c.AutoStartState.reset();
    c.userModules.clear();
    const QStringList r = buildConfigStream(c, {d});
    EXPECT_FALSE(r.filter(QStringLiteral("AutoStartState")).size());
    EXPECT_EQ(r.filter(QStringLiteral("]~[Command")).size(), 2);
    ConfigReceiver rx = receiveAll(r);
    QString missing;
    EXPECT_TRUE(rx.isComplete(&missing)) << missing.toStdString();
    const auto &got = rx.dirwatchers().at(0);
    EXPECT_EQ(got.CommandCount, 3);
    EXPECT_TRUE(got.Commands[2].ModuleName.isEmpty());
    EXPECT_EQ(got.Commands[3].Params[30], QStringLiteral("p3.30"));

    // A configuration without Dirwatchers is the CONFIG records and DONE.
    const QStringList bare = buildConfigStream(c, {});
    // 36 + 0 modules + 0 Dirwatchers, less the start mode record, gives 35.
    EXPECT_EQ(bare.size(), 35);
    // The receiver reports -1, not 0, as long as no Dirwatcher record has arrived.
    EXPECT_EQ(receiveAll(bare).dirwatcherCount(), -1);
}

TEST(ConfigStream, ReceiverGivesBackWhatWasSent)
{
    const ReceivedConfiguration c = sampleConfig();
    // The middle one has no script lines at all, so its record must come back with slot 0 alone
    // and a count of 0.
    const std::vector<DirwatcherRecord> dws{sampleDirwatcher(0, 2), sampleDirwatcher(1, 0), sampleDirwatcher(2, 5)};
    ConfigReceiver rx = receiveAll(buildConfigStream(c, dws));
    QString missing;
    ASSERT_TRUE(rx.isComplete(&missing)) << missing.toStdString();
    EXPECT_EQ(rx.config(), c);
    ASSERT_EQ(rx.dirwatcherCount(), 3);
    for (size_t i = 0; i < dws.size(); ++i)
        EXPECT_TRUE(rx.dirwatchers()[i] == dws[i]) << i;
}

TEST(ConfigStream, SettingsReadFromAFileTravelUnchanged)
{
    const ConfigGlobals g = corvtest::sampleSettings();
    const LoadedConfiguration file = readConfiguration(decodeConfigText(writeConfigText(g, {}, {}), kKey));
    // Stops here if the file text itself does not read back equal, so that a later mismatch points
    // at the stream.
    ASSERT_EQ(file.globals, g);
    const ConfigReceiver rx = receiveAll(buildConfigStream(file.globals, {}));
    EXPECT_TRUE(rx.isComplete());
    EXPECT_EQ(rx.config(), g);
}

TEST(ConfigStream, MissingRecordsMakeTheTransferIncomplete)
{
    // Two Dirwatchers are needed: when all records of the first are dropped below, the second
    // still stretches the list over index 0.
    const QStringList all = buildConfigStream(sampleConfig(), {sampleDirwatcher(0, 2), sampleDirwatcher(1, 2)});
    // Each case drops a single record and names the text isComplete must report. The spelling is
    // exact: CONFIG keys and the constants keep their mixed case, while ENABLED and NAME come in
    // capitals.
    const struct { QString dropped; QString reported; } cases[] = {
        {QStringLiteral("CONFIG]~[PollingRate]~[2"), QStringLiteral("CONFIG PollingRate")},
        {QStringLiteral("CONFIG]~[GlobalConstant7]~[gc7"), QStringLiteral("CONFIG GlobalConstant7")},
        {QStringLiteral("SCANNER0]~[Constant15]~[lc15"), QStringLiteral("SCANNER0 Constant15")},
        {QStringLiteral("SCANNER0]~[Enabled]~[0"), QStringLiteral("SCANNER0 ENABLED")},
        {QStringLiteral("CONFIG]~[DONE"), QStringLiteral("no CONFIG DONE")},
    };
    for (const auto &c : cases) {
        QStringList r = all;
        // Fails loudly if the sample data changed and the record to drop no longer exists;
        // otherwise the case would test a complete stream.
        ASSERT_TRUE(r.removeOne(c.dropped)) << c.dropped.toStdString();
        QString missing;
        EXPECT_FALSE(receiveAll(r).isComplete(&missing)) << c.dropped.toStdString();
        EXPECT_EQ(missing, c.reported);
    }
    // Every record of a Dirwatcher lost: the index count no longer matches.
    QStringList r = all;
    // The closing bracket in the prefix limits the match to index 0. SCANNER1 still arrives and
    // gives a list of two, whose first entry has received nothing, so its name is the first thing
    // missed.
    r.erase(std::remove_if(r.begin(), r.end(), [](const QString &s) { return s.startsWith(QLatin1String("SCANNER0]")); }), r.end());
    QString missing;
    EXPECT_FALSE(receiveAll(r).isComplete(&missing));
    EXPECT_EQ(missing, QStringLiteral("SCANNER0 NAME"));
    // A module in the middle lost.
    ReceivedConfiguration three = sampleConfig();
    three.userModules = {three.userModules[0], three.userModules[0], three.userModules[0]};
    r = buildConfigStream(three, {});
    // Three modules take positions 29, 30 and 31, so this drops module 1 while module 2 still
    // arrives and exposes the gap.
    r.removeAt(30);
    EXPECT_FALSE(receiveAll(r).isComplete(&missing));
    EXPECT_EQ(missing, QStringLiteral("CONFIG UserDefinedModule1"));
}

TEST(ConfigReceive, ValuesAreReadAsTheFileReaderReadsThem)
{
    // Failed means a known setting with an unreadable value, or a list index past its bound.
    // Ignored means a key nobody knows, including a constant number outside its range: 4294967297
    // is 2^32 + 1 and must not wrap round to constant 1. All cases go through one receiver in this
    // order, and the checks after the loop read what they left behind.
    const struct { const char *record; ConfigReceiver::Outcome want; } cases[] = {
        {"SCANNER0]~[SkipRejected]~[True", ConfigReceiver::Outcome::Stored},
        {"SCANNER0]~[SkipRejected]~[1", ConfigReceiver::Outcome::Stored},
        {"SCANNER0]~[RemoveRejected]~[fAlSe", ConfigReceiver::Outcome::Stored},
        {"SCANNER0]~[MoveRejected]~[yes", ConfigReceiver::Outcome::Failed},
        {"SCANNER0]~[MoveRejected]~[", ConfigReceiver::Outcome::Failed},
        {"SCANNER0]~[IncludeSubdir]~[99999", ConfigReceiver::Outcome::Failed},
        {"SCANNER0]~[Enabled]~[2.5", ConfigReceiver::Outcome::Stored}, // halves to even: 2
        {"SCANNER0]~[Command1001]~[Sleep", ConfigReceiver::Outcome::Failed},
        {"SCANNER0]~[Constant16]~[x", ConfigReceiver::Outcome::Ignored},
        {"SCANNER0]~[Colour]~[red", ConfigReceiver::Outcome::Ignored},
        {"CONFIG]~[GlobalConstant0]~[x", ConfigReceiver::Outcome::Ignored},
        {"CONFIG]~[GlobalConstant4294967297]~[x", ConfigReceiver::Outcome::Ignored},
        {"SCANNER0]~[Constant1e300]~[x", ConfigReceiver::Outcome::Ignored},
        {"CONFIG]~[UserDefinedModule5000]~[x", ConfigReceiver::Outcome::Failed},
        {"CONFIG]~[dirwatchtitle]~[lower-case key", ConfigReceiver::Outcome::Stored},
        {"SCANNER5000]~[Name]~[x", ConfigReceiver::Outcome::Failed},
        {"CONFIG]~[DONE", ConfigReceiver::Outcome::Done},
    };
    ConfigReceiver rx;
    for (const auto &c : cases)
        EXPECT_EQ(rx.receive(QString::fromUtf8(c.record).split(QStringLiteral("]~["))), c.want) << c.record;
    const DirwatcherRecord &d = rx.dirwatchers().at(0);
    EXPECT_TRUE(d.SkipRejected);
    EXPECT_FALSE(d.RemoveRejected);
    // Both MoveRejected records failed, and a failed value leaves the field as it was.
    EXPECT_FALSE(d.MoveRejected);
    EXPECT_EQ(d.Enabled, 2);
    EXPECT_EQ(rx.config().DirwatchTitle, QStringLiteral("lower-case key"));
    EXPECT_EQ(rx.dirwatcherCount(), 1); // the refused index allocated nothing
}

TEST(ConfigReceive, ScannerIndexGrowsTheListAndFieldsAreCutAtSeparators)
{
    ConfigReceiver rx;
    // Index 12 makes the list 13 long at once; the Dirwatchers before it are there but empty until
    // their own records come.
    rx.receive({"SCANNER12", "Name", "thirteenth"});
    EXPECT_EQ(rx.dirwatcherCount(), 13);
    rx.receive({"SCANNER3", "Name", "fourth"}); // an earlier index never shrinks the list
    EXPECT_EQ(rx.dirwatcherCount(), 13);
    EXPECT_EQ(rx.dirwatchers()[12].Name, QStringLiteral("thirteenth"));
    rx.receive(QStringLiteral("CONFIG]~[InitialGlobalsValue]~[left]~[right").split(QStringLiteral("]~[")));
    // A value that contains the separator is split like any other text, and what follows the first
    // piece is lost.
    EXPECT_EQ(rx.config().InitialGlobalsValue, QStringLiteral("left"));
    rx.receive(QStringLiteral("SCANNER3]~[Command2]~[Shell]~[a]~[b]~[c").split(QStringLiteral("]~[")));
    // After the module name, a, b and c land in parameters 1, 2 and 3, and the rest stay empty.
    // Only Command2 was sent, yet the count is 2.
    const auto &line = rx.dirwatchers()[3].Commands[2];
    EXPECT_EQ(line.ModuleName, QStringLiteral("Shell"));
    EXPECT_EQ(line.Params[3], QStringLiteral("c"));
    EXPECT_TRUE(line.Params[4].isEmpty());
    EXPECT_EQ(rx.dirwatchers()[3].CommandCount, 2);
}

// Whoever sends a configuration, the receiver holds no more than a
// configuration can: past 50,000 Dirwatchers, script lines and modules, or
// 32 Mi characters of records (taken or not), the transfer is refused,
// before the buffer grows, and stays refused until it starts over.
TEST(ConfigReceive, ATransferPastWhatAConfigurationHoldsIsRefused)
{
    const QString entries = QStringLiteral("more than 50000 Dirwatchers, script lines and user-defined modules");
    // 50 Dirwatchers of 998 lines hold 49,950 entries.
    auto nearlyFull = [](int i) { return QStringLiteral("SCANNER%1]~[Command998]~[Comment").arg(i); };
    const QString padding(30000, QLatin1Char('x'));
    // In the first case 50 x (999 + 1) makes exactly 50,000, which is still accepted, so the limit
    // itself is allowed. In the text case 1,117 x 30,022 is 33,534,574 characters; the 19,858 left
    // cannot take another record, although nothing was stored.
    const struct {
        const char *name;
        // A std::function, because the cases use lambdas of different types, some of them with
        // captures.
        std::function<QString(int)> record; // the i-th record of the transfer
        int refusedAt;                      // the first record refused
        qint64 held;                        // entries held when it is
        int dirwatchers;
        QString why;
    } cases[] = {
        {"script lines at the highest indexes",
         [](int i) { return QStringLiteral("SCANNER%1]~[Command999]~[Comment").arg(i); }, 50, 50000, 50, entries},
        {"Dirwatchers",
         [&](int i) { return i < 50 ? nearlyFull(i) : QStringLiteral("SCANNER999]~[Name]~[last"); }, 50, 49950, 50,
         entries},
        {"user-defined modules",
         [&](int i) { return i < 50 ? nearlyFull(i) : QStringLiteral("CONFIG]~[UserDefinedModule999]~[m"); }, 50,
         49950, 50, entries},
        // Each record is 30,022 characters as counted: 1,117 of them fit.
        {"text of records nobody takes",
         [&](int) { return QStringLiteral("CONFIG]~[Padding]~[") + padding; }, 1117, 0, -1,
         QStringLiteral("more than 33554432 characters of records")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ConfigReceiver rx;
        int i = 0;
        QString why;
        // The bound ends the loop if a receiver never refuses; i is then wrong and the next check
        // fails instead of the test hanging.
        while (i < 100000 && rx.receive(c.record(i).split(QStringLiteral("]~[")), &why)
                                 != ConfigReceiver::Outcome::TooLarge)
            ++i;
        EXPECT_EQ(i, c.refusedAt);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(rx.refusal(), c.why);
        EXPECT_EQ(rx.entriesHeld(), c.held);
        EXPECT_EQ(rx.dirwatcherCount(), c.dirwatchers); // the refused record grew nothing

        // The rest of the transfer is refused too, even the end.
        why.clear();
        // This record would fit, as it needs no more room than a name. It is refused because the
        // refusal sticks, and the reason is given again.
        EXPECT_EQ(rx.receive({"SCANNER0", "Name", "more"}, &why), ConfigReceiver::Outcome::TooLarge);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(rx.receive({"CONFIG", "DONE"}), ConfigReceiver::Outcome::TooLarge);
        // A refused transfer must not look finished, so DONE does not register either.
        EXPECT_FALSE(rx.doneReceived());

        // Starting over drops the refusal along with the counts, and the same receiver can be used
        // again.
        rx.clear();
        EXPECT_EQ(rx.receive({"SCANNER0", "Name", "anew"}), ConfigReceiver::Outcome::Stored);
        EXPECT_TRUE(rx.refusal().isEmpty());
    }
}

// Guards the limits from the other side. The stream has 37 + 1000 x 52 = 52,037 records, more than
// 50,000, but the limit counts entries, and these are 1,000 Dirwatchers and 20,000 lines plus the
// modules. Index 999 is also the highest one readIndex accepts.
TEST(ConfigReceive, ALargeRealConfigurationIsTakenWhole)
{
    std::vector<DirwatcherRecord> dws;
    for (int n = 0; n < 1000; ++n)
        dws.push_back(sampleDirwatcher(n, 20));
    const ConfigReceiver rx = receiveAll(buildConfigStream(sampleConfig(), dws));
    QString missing;
    ASSERT_TRUE(rx.isComplete(&missing)) << missing.toStdString();
    ASSERT_EQ(rx.dirwatcherCount(), 1000);
    EXPECT_TRUE(rx.dirwatchers()[999] == dws[999]);
    EXPECT_EQ(rx.entriesHeld(), 21000 + qint64(sampleConfig().userModules.size()));
}

TEST(RemoteClientLink, AcknowledgesRecordsAndIgnoresStrangers)
{
    ManualClock clock;
    RemoteClient client(clock, kKey);
    ASSERT_TRUE(client.bind());
    QUdpSocket daemon, stranger;
    // Port 0 lets the system pick a free port, so parallel test runs do not collide; setPeer then
    // takes the port actually given.
    ASSERT_TRUE(daemon.bind(QHostAddress(QHostAddress::LocalHost), 0));
    ASSERT_TRUE(stranger.bind(QHostAddress(QHostAddress::LocalHost), 0));
    client.setPeer(QHostAddress(QHostAddress::LocalHost), daemon.localPort());
    QStringList got;
    client.onRecord = [&](const Frame &f) { got << f.record; };

    const QHostAddress clientAddr(QHostAddress::LocalHost);
    // Sent first, so that the stranger's datagram is already waiting when the daemon's arrives and
    // the dropped count below can be checked straight away.
    stranger.writeDatagram(encodeRequest(controlRecord(kStop), kKey), clientAddr, client.localPort());
    daemon.writeDatagram(encodeRequest(controlRecord(kIdle), kKey), clientAddr, client.localPort());
    EXPECT_TRUE(client.waitFor(1000, [&] { return !got.isEmpty(); }));
    EXPECT_EQ(got, QStringList{QStringLiteral("CONTROL]~[IDLE")});
    EXPECT_EQ(client.datagramsDropped(), 1);
    ASSERT_TRUE(daemon.waitForReadyRead(2000));
    const auto ack = decodeDatagram(daemon.receiveDatagram().data(), kKey);
    ASSERT_TRUE(ack);
    EXPECT_TRUE(ack->isAck());
    // Checked after the daemon's acknowledgement has arrived. A datagram from an address other
    // than the peer's gets no answer and does not reach onRecord.
    EXPECT_FALSE(stranger.hasPendingDatagrams());

    // A request nobody acknowledges ends after the time-out on the clock.
    client.setCommunicationTimeout(3);
    const QDateTime before = clock.now();
    // The daemon socket is still open but nobody answers from it, so send has to give up by
    // itself. The time-out is set in seconds and measured on the ManualClock, hence 3 against 3000
    // milliseconds.
    EXPECT_FALSE(client.send(controlRecord(kStatus)));
    EXPECT_GE(before.msecsTo(clock.now()), 3000);
}
