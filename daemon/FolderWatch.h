// The kernel's reports of changes to the folders a hot-folder scan reads
// (inotify), so that a folder nobody changed is not listed again at every
// firing: a resting file costs nothing, a change costs a look at the names
// it concerns.
//
// A folder's reports are trusted only where the kernel sees every change:
// not on network or FUSE file systems (another machine or a user-space
// server changes them unseen), not after the report queue overflowed or the
// mount table changed, and not for a folder that could not be watched (the
// watch limit reached, no /proc). Such a folder is read whole at every scan.
#pragma once

#include <QByteArray>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QSocketNotifier;

namespace corvd {

class FolderWatch {
public:
    // One folder whose listing a caller keeps. `changed` false: nothing has
    // been reported since the caller read it, apart from the entries named
    // in `names`.
    class Folder {
    public:
        explicit Folder(FolderWatch *watch);
        ~Folder();
        Folder(const Folder &) = delete;
        Folder &operator=(const Folder &) = delete;

        bool watched() const { return wd_ >= 0; }

        bool changed = true;
        // Its own permissions changed: what lies below may read differently.
        bool subtreeChanged = false;
        std::set<std::string> names;

    private:
        friend class FolderWatch;
        FolderWatch *watch_;
        int wd_ = -1;
    };

    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch &) = delete;
    FolderWatch &operator=(const FolderWatch &) = delete;

    bool available() const { return fd_ >= 0; }

    // Starts following the folder open as dirFd, before it is read. False
    // when its changes cannot be followed (no watch left): it must then be
    // read at every scan.
    bool watch(Folder &f, int dirFd);
    void unwatch(Folder &f);

    // Takes in every change reported until now.
    void takeReports();
    // Applies a buffer of inotify events as the kernel writes them.
    void apply(const char *buf, size_t len);

    // Whether the kernel learns of every change to the file system of dirFd.
    static bool reportsEveryChange(int dirFd);

    // Ends trust in every folder's listing (a lost report, a mount).
    void everythingChanged();

private:
    void readReports();
    void noteName(Folder &f, const char *name);

    int fd_ = -1;
    int mountsFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QSocketNotifier> mountsNotifier_;
    std::unordered_map<int, std::vector<Folder *>> byWd_;
    std::unordered_set<Folder *> all_;
};

} // namespace corvd
