// The two halves of a mirror run that do not change anything: listing the
// files of a tree and telling whether a master file must be copied.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <time.h>
#include <vector>

namespace corvane::plugins::foldermirror {

// One file of a scanned tree.
struct MirrorEntry {
    QString fullPath;  // the scanned directory + "/" + the name
    QString subDir;    // relative to the root, "a" or "a/b"; "." in the root
    QString fileName;
    QString key;       // subDir + "/" + fileName: how the two trees' files pair up
    qint64 fileSize = 0;
    struct timespec modified {};
    bool link = false; // a symbolic link in the slave: never the same as a master file
    std::optional<QString> checksum; // CRC-32, computed when first needed
};

// Lists at most this many files per tree.
inline constexpr int kMaxEntries = 32767;

struct ScanReport {
    // called for each directory that cannot be read (or where the list
    // reached kMaxEntries) with a description
    std::function<void(const QString &dir, const QString &description)> onError;
    std::function<void()> eachEntry; // once per directory entry read
};

// Lists the files of the tree at root (without a trailing "/"): a
// directory's files in listing order, then, when includeSubdirs, those of
// each subdirectory in turn. Hidden and system files are listed. Symbolic
// links to directories are never followed; in the master (followLinks) a
// link to a file stands for that file, in the slave it is listed as
// itself. Other special files are passed over. Returns false when any
// directory could not be read or the list was cut at kMaxEntries: the
// list is then incomplete.
bool scanTree(const QString &root, bool includeSubdirs, bool followLinks, std::vector<MirrorEntry> *files,
              const ScanReport &report);

// The CRC-32 of a file's contents as 8 hexadecimal digits; name is taken
// relative to the open directory dirFd.
std::optional<QString> fileChecksum(int dirFd, const QString &name, QString *error);

// The open directory of the files last read, so that reading a folder's
// files one after the other walks the path once.
class DirectoryHandle {
public:
    DirectoryHandle() = default;
    ~DirectoryHandle();
    DirectoryHandle(const DirectoryHandle &) = delete;
    DirectoryHandle &operator=(const DirectoryHandle &) = delete;
    // A descriptor for dir (AT_FDCWD with paths taken whole when it
    // cannot be opened).
    int open(const QString &dir);

private:
    QString path_;
    int fd_ = -1;
};

// Whether the slave's copy is newer by at least a whole second.
bool slaveIsNewer(const MirrorEntry &slave, const MirrorEntry &master);

} // namespace corvane::plugins::foldermirror
