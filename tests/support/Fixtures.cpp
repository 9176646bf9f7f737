/*
 * File helpers for tests, and a text search over the lines a RecordingUi has kept.
 */
#include "tests/support/Fixtures.h"

#include <QFile>
#include <QFileInfo>

namespace corvtest {

QString writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    f.write(content);
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so a caller may poll before it exists.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool RecordingUi::contains(const QString &fragment) const
{
    for (const auto &l : lines)
        if (l.text.contains(fragment))
            return true;
    return false;
}

} // namespace corvtest
