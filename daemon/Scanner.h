// Hot-folder scan, filters, rejected files and the file-state test.
#pragma once

#include "daemon/FileInUse.h"
#include "daemon/StateFwd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace corvane {
class Clock;
}

namespace corvd {

class FileOps;
class FileTimeText;
class FolderWatch;
class Logger;
class Placeholders;

// What the file-state test finds of a file about to be taken.
enum class FileState {
    NotFound, // gone, not a plain file, or hidden or system
    Free,     // old enough and held open by nobody: may be taken
    Locked,   // too young, in use, or read-only while those are not processed
};
struct ScanKey;
struct ScanNode;
struct ScanTree;

class Scanner {
public:
    Scanner(DaemonState &st, corvane::Clock &clock, Logger &log, Placeholders &placeholders, FileOps &fileOps);
    ~Scanner();

    // Each call works for the Dirwatcher at index `dw` (the one being
    // fired, or the target of a fork) and logs into its log.
    void splitInputFilter(int dw);
    void splitRejectFilter(int dw);
    void collectScannerFiles(int dw);
    void scanDirectoryTree(int dw, const QString &directory, int includeSubdir);
    // One look at a file about to be processed: its status and attributes,
    // read once for the existence test and the state test that follow.
    class FileLook {
    public:
        FileLook() = default;
        FileLook(FileLook &&o) noexcept;
        FileLook &operator=(FileLook &&) = delete;
        ~FileLook();
        // The plain existence test: a file (not a directory) that is
        // neither hidden nor system.
        bool present() const { return found_ && !S_ISDIR(sb_.st_mode) && !hiddenOrSystem_; }

    private:
        friend class Scanner;
        QString path_;
        int fd_ = -1;      // open read-only for the in-use probe, or -1
        bool byTable_ = false;
        bool found_ = false;
        bool hiddenOrSystem_ = false;
        struct stat sb_ {};
    };
    FileLook lookAt(const QString &path);
    FileState getFileState(int dw, const QString &path);
    FileState getFileState(int dw, FileLook &look);
    void deleteRejectedFile(int dw, const QString &path);
    void moveRejectedFile(int dw, const QString &path, const QString &target);

    // SingleFileHandling: keeps one file of Dirwatcher dw's list,
    // the first one that may be processed at all (a hidden or system file,
    // or a read-only one while ProcessReadOnlyFiles is not 1, can never be),
    // so that such a file does not hold up the folder. Leaves FileCount 1
    // (0 when the list is empty).
    void keepFirstProcessableFile(int dw);

    // The in-use probe; tests and the benchmark choose its method.
    FileInUse &fileInUse() { return inUse_; }

    // Off: every scan reads every folder, as where the kernel's change
    // reports cannot be trusted (benchmarks and tests compare with it).
    void setFollowingChanges(bool on);
    // The kernel's change reports (null where none can be had).
    FolderWatch *folderWatch() { return watch_.get(); }
    // Folders read whole so far.
    long foldersRead() const { return foldersRead_; }
    // Where the last rejected file was to be moved (its substituted folder).
    const QString &rejectTargetDirectory() const { return rejectTargetDirectory_; }

private:
    Dirwatcher *record(int dw);
    bool mayEverProcess(const ScannedFile &file);
    void handleRejected(int dw, const QString &path, const QString &name);
    bool pumpSometimes(); // true when events were served
    ScanTree &treeFor(int dwIndex, const ScanKey &key, std::unique_ptr<ScanTree> *scratch);
    bool visit(ScanTree &tree, ScanNode &node, int dwIndex, unsigned generation, int includeSubdir);
    DIR *readFolder(ScanTree &tree, ScanNode &node);
    void recheckNames(ScanTree &tree, ScanNode &node);
    void takeReportsIfDue();

    DaemonState &st_;
    corvane::Clock &clock_;
    Logger &log_;
    Placeholders &placeholders_;
    FileOps &fileOps_;
    FileInUse inUse_;
    // The watch outlives the listings that it follows.
    std::unique_ptr<FolderWatch> watch_;
    std::vector<std::unique_ptr<ScanTree>> trees_; // by Dirwatcher index
    bool followChanges_ = true;
    bool reportsDue_ = false; // something may have changed since the reports were last taken
    long foldersRead_ = 0;
    std::shared_ptr<FileTimeText> timeText_; // shared with the file lists
    int entriesSincePump_ = 0;
    // The filters of the Dirwatcher scanned last, split into their patterns.
    QStringList inputFilterList_;
    QStringList rejectFilterList_;
    QString rejectTargetDirectory_;
};

} // namespace corvd
