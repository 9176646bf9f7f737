// The configuration reader on any bytes: a plain file, or a scrambled one
// when the first line does not begin with ";". Both programs' rules read it.
// Whatever the daemon reads, written out and read back, must be the same
// configuration again, in the plain form and in the scrambled one.
#include "FuzzSupport.h"

#include "core/ConfigFormat.h"
#include "core/SettingsStore.h"

using namespace corvane;

namespace {

QByteArray written(const LoadedConfiguration &c, bool scramble = false)
{
    ConfigWriteOptions o;
    o.scramble = scramble;
    o.key = kDefaultScrambleKey;
    o.version = QStringLiteral("5.0.1");
    return writeConfigText(c.globals, c.dirwatchers, o);
}

LoadedConfiguration read(const QByteArray &bytes)
{
    return readConfiguration(decodeConfigText(bytes, kDefaultScrambleKey), daemonReadRules());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const ConfigText text = decodeConfigText(bytes, kDefaultScrambleKey);
    unreadableConfigReason(text);
    const ConfigIndex index(text);
    index.bareHeaderLines();
    // A header that does not end in "]" lists a name no header matches: its
    // Dirwatcher keeps the values of a new record.
    for (const QString &name : index.sectionNames())
        index.section(name);
    readConfiguration(text, managerReadRules());

    // A setting the file lacks is written empty, and RemoteAccessPort and
    // CommunicationTimeout read an empty value as their default: the first
    // writing may differ there, every later one is the same.
    const LoadedConfiguration first = read(written(read(bytes)));
    const QByteArray once = written(first);
    const LoadedConfiguration second = read(once);
    FUZZ_CHECK(second.plain && second.globalSectionFound, "a written file reads as plain with its settings");
    FUZZ_CHECK(second.dirwatchers.size() == first.dirwatchers.size(), "every Dirwatcher written reads back");
    FUZZ_CHECK(written(second) == once, "a written configuration reads back the same");
    const LoadedConfiguration scrambled = read(written(first, true));
    FUZZ_CHECK(!scrambled.plain, "a scrambled file reads as scrambled");
    FUZZ_CHECK(written(scrambled) == once, "a scrambled configuration reads back as the plain one");
    return 0;
}
