// File steps the archive code shares: files written under a temporary name
// beside their target and put in place when complete.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace corvane::archive::detail {

// A new file under a hidden temporary name in the folder of its target,
// put in place (synced, renamed over the target) once complete; removed
// if it never is, so a target is never left cut short.
//
// Write-back of what is written starts a few MB at a time while writing
// goes on, and older ranges are waited for: the sync before the rename
// then finds little left to write, and a file made faster than the disk
// takes it holds few dirty pages in the cache.
class PartFile {
public:
    // Throws ArchiveError.
    explicit PartFile(const QString &target);
    ~PartFile();
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    int fd() const { return fd_; }
    const QByteArray &path() const { return path_; }
    off_t position() const { return pos_; }

    // Writes all of data at the position; false with errno set.
    bool write(const void *data, size_t size);
    // Moves the position as lseek(2) does; false with errno set.
    bool seek(off_t offset, int whence);
    // Permissions of a file from an archive, as the umask allows, without
    // set-user-ID, set-group-ID and sticky bits.
    void setPermissions(mode_t perm);
    // Syncs the file and renames it over the target. Throws ArchiveError
    // (the file is then removed).
    void putInPlace();

private:
    void writeBehind();

    QString target_;
    QByteArray path_;
    int fd_ = -1;
    off_t pos_ = 0;
    off_t started_ = 0; // write-back started for [0, started_)
    off_t settled_ = 0; // written back for [0, settled_)
    bool writeBehind_ = true;
};

// The folder part of a path ("." when it has none).
QString folderOf(const QString &path);
QString systemError(int errnum);
// A folder to unpack into as an absolute, cleaned path ("" is the current
// folder).
QString cleanFolder(const QString &folder);
// True when some folder on the way from base to name (name's own last part
// excluded) is a symbolic link: unpacking there could leave base.
bool passesLink(const QString &base, const QString &name);

} // namespace corvane::archive::detail
