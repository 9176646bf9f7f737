// File steps the archive code shares: files written without a name and
// given it when complete.
#pragma once

#include "core/StagedFiles.h"
#include "platform/archive/Archive.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

namespace corvane::archive::detail {

// Archive runs leave the new names to the file system's next commit: what
// follows them (a source or an archive deleted) reaches the disk after
// them, and nothing outside waits on them.
inline constexpr bool kNamesInOrder = false;

// One file of an archive run, begun in the run's batch of staged files
// (core/StagedFiles.h): written while it has no name, given its name when
// the batch is placed.
//
// Write-back of what is written starts a few MB at a time while writing
// goes on, so that the sync when the batch is placed finds little left to
// write, and a file made faster than the disk takes it holds few dirty
// pages in the cache.
class PartFile {
public:
    // Throws ArchiveError.
    PartFile(fs::StagedFiles &batch, const QString &target, fs::StagedFiles::Placing placing);
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    int fd() const { return fd_; }
    off_t position() const { return pos_; }

    // Writes all of data at the position; false with errno set. Nothing is
    // written past limit bytes: such a write fails with EFBIG and marks the
    // file as outgrown.
    bool write(const void *data, size_t size);
    void setLimit(quint64 limit) { limit_ = limit; }
    bool outgrown() const { return outgrown_; }
    // Moves the position as lseek(2) does; false with errno set.
    bool seek(off_t offset, int whence);
    // Permissions of the file, as the umask allows, without set-user-ID,
    // set-group-ID and sticky bits.
    void setPermissions(mode_t perm);

private:
    void writeBehind();

    int fd_ = -1;
    off_t pos_ = 0;
    off_t started_ = 0; // write-back started for [0, started_)
    off_t settled_ = 0; // written back for [0, settled_)
    bool writeBehind_ = true;
    quint64 limit_ = ~quint64(0);
    bool outgrown_ = false;
};

// The room an unpacking may fill: the free space of the target's file
// system less kFreeSpaceMargin, read once at the start. Each file takes
// whole blocks.
class Room {
public:
    Room(const FreeSpace &space, const QString &folder);

    // Before writing: adds the size a file declares.
    void declare(qint64 size);
    // Throws ArchiveError when the declared files do not fit.
    void checkDeclared() const;

    // The most that may be written for a file declaring size (-1: none):
    // its size, and never more than the room left.
    quint64 limitFor(qint64 size) const;
    // A file was written: size bytes of the room are taken.
    void took(quint64 size);
    // Throws ArchiveError for the file name, which outgrew the limit it had
    // for its declared size (-1: none).
    [[noreturn]] void outgrown(const QString &name, qint64 declared) const;

private:
    quint64 blocks(quint64 size) const;
    quint64 left() const;

    QString folder_;
    quint64 free_;
    quint64 room_;
    quint64 block_;
    quint64 declared_ = 0;
    quint64 used_ = 0;
};

// The source of an archive opened for reading, its state in *st: an
// ordinary file (not a FIFO or a device, which could block a read for
// ever), reached by its own name and never through a symbolic link unless
// followLink. Throws ArchiveError.
int openSource(const QString &source, struct stat *st, bool followLink = false);

// Places the batch's files (StagedFiles::place). Throws ArchiveError.
void placeAll(fs::StagedFiles &batch);
// Throws ArchiveError when target is a file that may not be replaced.
void refuseReadOnly(const QString &target);
// Places a batch of one file; throws ArchiveError when it was not placed.
void placeOnly(fs::StagedFiles &batch);

QString systemError(int errnum);
// A folder to unpack into as an absolute, cleaned path ("" is the current
// folder).
QString cleanFolder(const QString &folder);
// True when some folder on the way from base to name (name's own last part
// excluded) is a symbolic link: unpacking there could leave base.
bool passesLink(const QString &base, const QString &name);

} // namespace corvane::archive::detail
