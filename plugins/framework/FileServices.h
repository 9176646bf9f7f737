// File look-ups that the file plug-ins share.
#pragma once

#include "core/StagedFiles.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <sys/types.h>

namespace corvane::plugin {

// True when a directory search for path finds an ordinary file: read-only
// files match; hidden and system files and directories do not. Wild cards
// ("*", "?") in the last part match like a search pattern.
bool ordinaryFilePresent(const QString &path);

// The length of the file at path in bytes, -1 when there is none.
qint64 fileSize(const QString &path);

// True when path itself (its last part) is a symbolic link.
bool isSymbolicLink(const QString &path);

// A file written whole that takes path's place once complete: until then
// path keeps what it held, a process killed meanwhile leaves nothing
// behind, and after a power loss path never holds a file cut short. A
// read-only file at path is never replaced. Throws RunError.
class WholeFile {
public:
    // mode: the new file's permissions, as the umask allows.
    WholeFile(const QString &path, mode_t mode);
    void write(const QByteArray &bytes);
    void commit();

private:
    QString path_;
    fs::StagedFiles batch_;
    int fd_;
    off_t written_ = 0;
};

// Writes all of size bytes at data to fd, the file at path. Throws
// RunError naming path.
void writeAll(int fd, const char *data, qsizetype size, const QString &path);

// A file in the temporary folder without a name (or with one already
// removed): nothing of it stays when the process ends, however it ends.
// Throws RunError; the caller closes the descriptor.
int scratchFile();

// The permissions of the file at path, or the usual ones for a new file
// when there is none.
mode_t permissionsOf(const QString &path);

// Opens path for appending, creating it when absent. A read-only file is
// refused, whoever runs the program: the owner's write permission says so,
// not what the kernel would let root do. Throws RunError; the caller
// closes the descriptor.
int openForAppending(const QString &path);

// The text before the last "/" (empty when there is none).
QString directoryPart(const QString &filePath);

// The file name of a path: the text after its last "/" or "\" (the whole
// text when it holds neither).
QString fileNamePart(const QString &filePath);

// path without one trailing "/" ("/" itself stays).
QString withoutTrailingSlash(const QString &path);

// Sorts names as directory listings show them: letter case ignored first,
// then by their bytes.
void sortAsListed(QStringList &names);

// Every subdirectory below root that is neither hidden nor system, each
// directory before all of its descendants: first root's own subdirectories
// in listing order, then the same for each of them in turn. Symbolic links
// are never followed, so nothing outside root is listed. A directory that
// cannot be read goes to onError with a description; the walk goes on with
// the next one. eachEntry is called once per entry read.
QStringList visibleSubdirectories(const QString &root,
                                  const std::function<void(const QString &dir, const QString &description)> &onError,
                                  const std::function<void()> &eachEntry = {});

} // namespace corvane::plugin
