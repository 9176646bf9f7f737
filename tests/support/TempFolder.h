// Files in a test's temporary folder, and the helper programs tests start.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corvtest {

// Writes `content` to `path` (creating folders); returns the path.
QString writeFile(const QString &path, const QByteArray &content);
QByteArray readFile(const QString &path);

// Path of a helper program of tests/helpers, started as a child by tests.
inline QString helperPath(const QString &name)
{
    return QDir(QStringLiteral(CORVANE_BIN_DIR "/../tests/helpers")).absoluteFilePath(name);
}

} // namespace corvtest
