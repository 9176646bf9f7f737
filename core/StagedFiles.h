// Files that one run writes (an archive, the files of an unpacked archive,
// a saved mail with its attachments) given their names together at its end.
//
// Each file is written to an unnamed file (O_TMPFILE) in its target's
// folder. place() then syncs all of them in one pass, gives each its name in
// the order they were begun, and (when asked) syncs their folders. So the run
// pays for the disk once, not once per file; a process killed before that
// leaves nothing behind; and after a power loss no name ever holds a file
// cut short. Where a file system has no unnamed files, a hidden temporary
// name of the one pattern that the copies' clean-up removes
// (".<name>.corvtmp-XXXXXX") stands in, and the next run into that folder
// clears one that a kill left.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace corvane::fs {

class StagedFiles {
public:
    // What happens to a file that exists under the name when it is placed.
    enum class Placing {
        Replace, // replaced, unless it is read-only
        Keep,    // kept; the new file is dropped
        Number,  // kept; the new file takes the first free name of
                 // stem_2.ext, stem_3.ext, ...
    };
    enum class Outcome { Placed, Skipped, ReadOnly };
    struct Result {
        QString target;
        QString placedAs; // the name it got (Placed only)
        Outcome outcome;
    };

    // syncFolders: place() also syncs the folders of the new names, so
    // that the names themselves are on the disk when it returns, as they
    // must be before something is done elsewhere on the strength of them
    // (mail deleted on its server). Without it the names reach the disk
    // with the file system's next commit, before anything done after them.
    // syncContent false: nothing is synced, neither the files nor their
    // folders: for files that can be fetched again after a power loss, and
    // that many small ones come fast. They still take their names complete.
    explicit StagedFiles(bool syncFolders = true, bool syncContent = true);
    // Files not placed are dropped.
    ~StagedFiles();
    StagedFiles(const StagedFiles &) = delete;
    StagedFiles &operator=(const StagedFiles &) = delete;

    // Begins a new, empty file for target, whose folder must exist: its
    // descriptor, to write the content through and to set its permissions
    // and times, or -1 with *error set. The descriptor stays open until
    // place() or the end of this object.
    int begin(const QString &target, Placing placing, QString *error);
    // Folders the run created: their own entries are synced with the files.
    void addCreatedFolders(const QStringList &folders);

    // Files begun and not yet placed.
    int pending() const { return int(files_.size()); }
    // So many files are held open that they should be placed now.
    bool full() const;

    // Syncs every pending file, gives them their names in the order they
    // were begun, and syncs their folders. False with *error at the first
    // failure: files placed before it keep their names, the others are
    // dropped. Each file's result is added to results().
    bool place(QString *error);
    const QList<Result> &results() const { return results_; }
    void clearResults() { results_.clear(); }

private:
    struct File {
        QString target;
        Placing placing;
        int fd;
        QByteArray named; // the temporary name, where unnamed files are missing
    };
    bool placeOne(const File &f, QString *error);
    bool linkAs(const File &f, const QByteArray &name, bool replace);
    void drop();

    std::vector<File> files_;
    QList<Result> results_;
    QStringList createdFolders_;
    bool syncFolders_;
    bool syncContent_;
    // Numbered names already taken in this run: the next number to try.
    QHash<QString, int> nextNumber_;
};

} // namespace corvane::fs
