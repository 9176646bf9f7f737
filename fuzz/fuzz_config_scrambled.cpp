// The scrambled side of the configuration reader, with the fuzzer working on
// the plain text: each line of the input is scrambled as the writer does it
// and the file is read as scrambled. It must decode to the very lines of the
// plain text, and read as the same configuration.
#include "FuzzSupport.h"

#include "core/ConfigFormat.h"
#include "core/Scramble.h"
#include "core/SettingsStore.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    corvfuzz::Input in(data, size);
    // The first byte picks the key: the default one, an empty one or a short one.
    const unsigned pick = in.byte() % 3;
    const QString key = pick == 0 ? kDefaultScrambleKey : pick == 1 ? QString() : QStringLiteral("k");
    const QByteArray plain = in.rest();
    const ConfigText plainText = decodeConfigText(plain, key, true);

    QByteArray scrambled;
    for (qsizetype i = 0; i < plainText.lines.size(); ++i) {
        const QByteArray line = plainText.lines.at(i).toUtf8();
        if (!line.isEmpty())
            scrambled += scrambleBytes(line, key.toUtf8());
        scrambled += "\r\n";
    }
    const ConfigText text = decodeConfigText(scrambled, key, false);
    FUZZ_CHECK(!text.plain, "read as scrambled");
    FUZZ_CHECK(text.lines == plainText.lines, "scrambled lines decode to the plain lines");

    const LoadedConfiguration s = readConfiguration(text, daemonReadRules());
    const LoadedConfiguration p = readConfiguration(plainText, daemonReadRules());
    FUZZ_CHECK(writeConfigText(s.globals, s.dirwatchers, {}) == writeConfigText(p.globals, p.dirwatchers, {}),
               "scrambled and plain read the same");
    return 0;
}
