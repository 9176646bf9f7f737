/*
 * Deletes and moves files and creates directories, reporting to the log the caller names. Paths
 * may arrive with backslashes: disk calls use a converted copy, while log lines keep the caller's
 * spelling. A refused operation also sets st_.commandFailed, whereas a missing source file only
 * gives a warning and leaves the flag alone. A move calls makeDirectoryPath first, so that missing
 * levels of the target's folder are made before the file is moved.
 */
#include "daemon/FileOps.h"

#include "core/FileSystem.h"
#include "daemon/Logger.h"
#include "daemon/State.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace corvd {

using namespace corvane;

namespace {

// Swaps one character for one, so the result is as long as the input. Callers rely on this when
// they cut the original path at a position found in the converted one.
QString nativePath(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

// stat follows links, so a dangling link counts as absent, as does an entry that stat cannot reach
// for lack of permission.
bool entryExists(const QString &path)
{
    struct stat st {};
    return ::stat(corvane::fs::encodeName(path).constData(), &st) == 0;
}

} // namespace

FileOps::FileOps(DaemonState &st, Logger &log) : st_(st), log_(log) {}
FileOps::~FileOps() = default;

// Directories and hidden files give false, so delete and move report them as not found.
bool FileOps::normalFileExists(const QString &path)
{
    struct stat st {};
    if (::stat(corvane::fs::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return !corvane::fs::isHidden(path) && !corvane::fs::isSystem(path);
}

void FileOps::deleteScanFile(LogKind report, const QString &path)
{
    const QString file = nativePath(path);
    if (!normalFileExists(file)) {
        log_.writeLog(report, QStringLiteral("WARNING_KILLFILE: Sourcefile [%1] not found!").arg(path), 1);
        return;
    }
    if (st_.settings.AutoLogInternalCommands == 1)
        log_.writeLog(report, QStringLiteral("Deleting file [%1]").arg(path), 0);
    QString error;
    if (!corvane::fs::removeFile(file, &error)) {
        log_.writeLog(report, QStringLiteral("ERROR_KILLFILE: Could not delete file [%1] [%2]").arg(path, error), 2);
        st_.commandFailed = true;
    }
}

void FileOps::moveScanFile(LogKind report, const QString &source, const QString &target)
{
    const QString from = nativePath(source);
    const QString to = nativePath(target);
    auto failed = [&](const QString &why) {
        log_.writeLog(report,
                    QStringLiteral("ERROR_MOVE-FILE: Could not move file [%1] to [%2] [%3]").arg(source, target, why), 2);
        st_.commandFailed = true;
    };

    if (!normalFileExists(from)) {
        log_.writeLog(report, QStringLiteral("WARNING_MOVE-FILE: Sourcefile [%1] not found!").arg(source), 1);
        return;
    }
    // A target that could not be deleted ends the move before anything is
    // done; it is replaced only by the rename itself, so a failed move never
    // costs the file that was there.
    if (entryExists(to)) {
        if (corvane::fs::isReadOnly(to))
            return failed(QStringLiteral("Target file is read-only"));
        if (corvane::fs::isFileInUse(to))
            return failed(QStringLiteral("Target file is in use by another program"));
    }
    const int slash = to.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        makeDirectoryPath(report, target.left(slash), false);
    if (st_.settings.AutoLogInternalCommands == 1)
        log_.writeLog(report, QStringLiteral("Moving file [%1] to [%2]...").arg(source, target), 0);
    QString error;
    if (!corvane::fs::moveFile(from, to, true, &error))
        failed(error);
}

bool FileOps::makeDirectoryPath(LogKind report, const QString &path, bool quiet)
{
    const QString p = nativePath(path);
    // A network root (//server/share) is taken as given, never tested or made.
    QString prefix;
    // For //srv/share/x, n is 2 + 3 + 1 + 5 = 11 and prefix becomes //srv/share/, so the loop
    // below starts at x.
    if (p.startsWith(QLatin1String("//"))) {
        const QStringList parts = p.split(QLatin1Char('/'));
        const QString server = parts.value(2), share = parts.value(3);
        const int n = 2 + server.size() + 1 + share.size();
        prefix = p.left(n + 1);
    }
    const bool logCreated = !quiet && st_.settings.AutoLogInternalCommands == 1;
    // Each level is tested at the slash that ends it, the last one at the final character. For
    // /a/b the candidates are an empty string, which is skipped, then /a, then /a/b.
    for (int i = prefix.size(); i < p.size(); ++i) {
        const QChar c = p.at(i);
        const bool last = i == p.size() - 1;
        if (c == QLatin1Char('/') || last) {
            const QString candidate = last ? p : prefix;
            // Any entry counts as present, a file included: a file in the way
            // shows up when the next level cannot be made below it.
            if (!candidate.isEmpty() && !entryExists(candidate)) {
                // EEXIST is no failure: another process may have made the entry since the test
                // above.
                if (::mkdir(corvane::fs::encodeName(candidate).constData(), 0777) != 0 && errno != EEXIST) {
                    log_.writeLog(report,
                                QStringLiteral("ERROR-CREATE_DIRECTORY: Could not create directory: [%1]").arg(path), 2);
                    st_.commandFailed = true;
                    return false;
                }
                if (logCreated) {
                    log_.writeLog(report,
                                QStringLiteral("Created directory [%1]").arg(path.left(candidate.size())), 0);
                }
            }
        }
        // Appended only after the test, so a candidate taken from prefix ends before the current
        // slash.
        prefix += c;
    }
    return true;
}

} // namespace corvd
