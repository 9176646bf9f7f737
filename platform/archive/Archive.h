// Packing one file into a ZIP archive or a cabinet, and unpacking them,
// safely: what is written gets its name only when complete and on the
// disk (a kill leaves nothing behind), and unpacking never writes outside
// its target folder, makes nothing but files, folders and links, and never
// fills the disk.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace corvane::archive {

struct ArchiveError : std::runtime_error {
    explicit ArchiveError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// Packs source into a new archive at target, stored under entryName (its
// file name). The source must be an ordinary file reached by its own name
// (not a symbolic link); the archive is no more open than the source. A
// target that exists is replaced only once the new archive is complete,
// and never when it is read-only; on failure it is left as it was. Throws
// ArchiveError.
void packZip(const QString &source, const QString &target, const QString &entryName);
void packCab(const QString &source, const QString &target, const QString &entryName);

// What an unpacking did, by entry name.
struct UnpackResult {
    QStringList written;
    QStringList skippedExisting; // present already, overwrite off
    QStringList refused;         // would reach outside the folder
    QStringList readOnly;        // present and read-only, overwrite on
    QStringList otherKinds;      // neither a file, a folder nor a link (devices, FIFOs, sockets)
};

// The room for new files in the file system that holds a folder.
struct FreeSpace {
    quint64 available = 0; // bytes this program may still write there
    quint64 blockSize = 1; // the unit files take room in
};
// Reads the free space of the file system of a folder. Throws ArchiveError.
using FreeSpaceReader = std::function<FreeSpace(const QString &folder)>;
// The free space as the file system reports it (statvfs(3)).
FreeSpace diskFreeSpace(const QString &folder);

// What unpacking leaves free in the target's file system, for the logs and
// the other work of the machine.
inline constexpr quint64 kFreeSpaceMargin = quint64(64) << 20;

// Unpacks every entry of a ZIP archive into targetDir. Entries with an
// absolute path, a ".." part or a link leading outside are refused, and so
// are devices, FIFOs (also those holding data), sockets and other entries
// that are neither files, folders nor links; a read-only file is never replaced; the files are written
// without names and given them together once complete and on the disk.
//
// Before anything is written, the sizes the archive declares for its files
// (each rounded up to whole blocks) must fit in the free space less
// kFreeSpaceMargin. No file is written beyond its declared size, nor, where
// it declares none, beyond that room: such a file stops the unpacking, and
// the files not yet named are dropped. Throws ArchiveError for an archive
// that cannot be read, that is not an ordinary file, or that does not fit.
UnpackResult unpackZip(const QString &archive, const QString &targetDir, bool overwrite,
                       const FreeSpaceReader &freeSpace = diskFreeSpace);

// The name of the first file of a cabinet, as stored ("\" read as "/").
QString firstCabFile(const QString &archive);
// Unpacks the first file of a cabinet into targetDir, as unpackZip does.
UnpackResult unpackCabFirst(const QString &archive, const QString &targetDir, bool overwrite,
                            const FreeSpaceReader &freeSpace = diskFreeSpace);

// True when an entry name stays inside the folder it is unpacked into:
// relative, without ".." parts, not empty.
bool safeEntryName(const QString &name);
// True when a link stored as entryName and pointing at linkTarget leads to
// a place inside the folder, read from the folder the entry lies in:
// relative, never climbing above the folder, and every ".." before the
// first step down (a step down may enter another link).
bool linkStaysInside(const QString &entryName, const QString &linkTarget);

} // namespace corvane::archive
