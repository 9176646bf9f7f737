// Values from outside in a shell line, a command line and typed keys: the
// user's text and the values come from the fuzzer, and each language's
// promise is checked in-process (ShellChecks.h), with no shell started.
//
// Input: pieces ended by a zero byte, the user's text and a value by turns
// (text, value, text, value, ...). A value piece that begins with byte 1 is
// a constant instead: the user's own text, kept whole in a command line.
#include "FuzzSupport.h"
#include "ShellChecks.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    corvfuzz::Input in(data, size);
    LinePieces pieces;
    QStringList all;
    for (int k = 0; !in.empty(); ++k) {
        QString text = corvfuzz::utf8(in.until('\0'));
        all << text;
        if (k % 2 == 0) {
            pieces.append(LinePiece{text});
        } else if (text.startsWith(QChar(1))) {
            LinePiece constant{text.mid(1)};
            constant.whole = true;
            pieces.append(constant);
        } else {
            pieces.append(LinePiece{text, true, QStringLiteral("<V%1>").arg(k / 2 + 1)});
        }
    }
    corvfuzz::checkShellLine(pieces);
    corvfuzz::checkCommandLine(pieces);
    corvfuzz::checkJoinedWords(all);
    corvfuzz::checkKeys(pieces);
    return 0;
}
