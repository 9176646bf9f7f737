// The two halves of a mirror run that do not change anything: listing the
// files of a tree and telling whether a master file must be copied.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <time.h>
#include <vector>

namespace corvane::plugins::foldermirror {

// One file of a scanned folder.
struct MirrorFile {
    std::string name; // as the folder lists it
    qint64 fileSize = 0;
    struct timespec modified {};
    bool link = false; // a symbolic link in the slave: never the same as a master file
};

// One folder of a scanned tree with its files in listing order.
struct MirrorFolder {
    QString path;   // the scanned directory
    QString subDir; // relative to the root, "a" or "a/b"; "." for the root
    std::vector<MirrorFile> files;
    int parent = -1;             // index in the tree; -1 for the root
    std::vector<int> subfolders; // indexes in the tree, listing order (when subfolders are scanned)
};

// Lists at most this many files per tree.
inline constexpr int kMaxEntries = 32767;

struct ScanReport {
    // called for each directory that cannot be read (or where the list
    // reached kMaxEntries) with a description
    std::function<void(const QString &dir, const QString &description)> onError;
    std::function<void()> eachEntry; // once per directory entry read
};

// A scanned tree: its folders in the order the scan went, each folder
// before the folders below it (folders[0] is the root). Its files in that
// order, each folder's in listing order, are the tree's file list.
struct MirrorTree {
    std::vector<MirrorFolder> folders;
    int fileCount = 0;
    bool complete = true; // every folder read and the list not cut
};

// Lists the files of the tree at root (without a trailing "/"): a
// directory's files in listing order, then, when includeSubdirs, those of
// each subdirectory in turn. Hidden and system files are listed. Symbolic
// links to directories are never followed; in the master (followLinks) a
// link to a file stands for that file, in the slave it is listed as
// itself. Other special files are passed over. tree->complete is false
// when any directory could not be read or the list was cut at kMaxEntries.
void scanTree(const QString &root, bool includeSubdirs, bool followLinks, MirrorTree *tree, const ScanReport &report);

// Orders names as a directory listing shows them: letter case ignored
// first, then by the characters as they stand.
bool listedBefore(const std::string &a, const std::string &b);

// Walks two folders' files (in listing order) side by side: for each file
// of `a`, calls match(file, its namesake in b or null).
template <class A, class B, class F>
void pairByName(A &a, B &b, F match)
{
    auto bi = b.begin();
    for (auto &f : a) {
        while (bi != b.end() && bi->name != f.name && listedBefore(bi->name, f.name))
            ++bi;
        match(f, bi != b.end() && bi->name == f.name ? &*bi : nullptr);
    }
}

// The CRC-32 of a file's contents as 8 hexadecimal digits; name is taken
// relative to the open directory dirFd.
std::optional<QString> fileChecksum(int dirFd, const QByteArray &name, QString *error);

// Whether two files (each relative to its open directory) have the same
// CRC-32. They are read side by side: contents found equal have equal
// checksums, which are then not computed; only contents that differ are
// checksummed. Null when a file cannot be read (its *error set).
std::optional<bool> sameChecksum(int dirA, const QByteArray &a, QString *errorA, int dirB, const QByteArray &b,
                                 QString *errorB);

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
bool slaveIsNewer(const MirrorFile &slave, const MirrorFile &master);

// A name as read from the disk (raw bytes) in the project's name encoding.
QString decodedName(const std::string &name);

} // namespace corvane::plugins::foldermirror
