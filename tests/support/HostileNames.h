// File names that run a command wherever a shell reads them as code (or
// where bash evaluates a subscript, or a glob expands): each that does
// plants a file whose name begins with "P" in the working folder.
#pragma once

#include <QString>

namespace corvtest {

inline const QString kHostileNames[] = {
    QStringLiteral("a;touch P1"),
    QStringLiteral("a && touch P2"),
    QStringLiteral("a|touch P3"),
    QStringLiteral("$(touch P4)"),
    QStringLiteral("`touch P5`"),
    QStringLiteral("it's"),
    QStringLiteral("say \"hi\" '\"'; touch P6 #"),
    QStringLiteral("line\ntouch P7\nx"),
    QStringLiteral("*"),
    QStringLiteral("-n"),
    QStringLiteral("back\\slash\\"),
    QStringLiteral("${HOME} $((1+1)) \\$(touch P8)"),
    QStringLiteral("EOF"),
    QStringLiteral("a[$(touch P9)]"), // bash evaluates the subscript where it reads a name or arithmetic
    QStringLiteral("a $(touch PWN).txt"),
};

// The outer shell may be dash or bash; a line must be safe under both.
inline const QString kShells[] = {QStringLiteral("/bin/dash"), QStringLiteral("/bin/bash")};

} // namespace corvtest
