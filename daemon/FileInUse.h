// Tells whether another process has a file open, as cheaply as a hot-folder
// scan over many files needs it.
//
// The first choice is a write lease (fcntl F_SETLEASE F_WRLCK): the kernel
// grants it only when no other descriptor of the file is open, and it also
// sees processes this one cannot inspect. Where no lease may be taken (the
// file belongs to another user, the file system has no leases, leases are
// switched off) the answer comes from a table of every file that a process
// has open, built by one pass over /proc/*/fd and kept for the rest of the
// scan. The table leaves out this process itself: the probe's own
// descriptor would count otherwise, and while a file is probed nothing else
// here has it open.
//
// A lease costs several system calls per file, the table one pass for all of
// them. So for a scan with many files the automatic method asks the table
// instead, as long as that table is complete (every process's descriptors
// could be read, so it sees what a lease would) and younger than a second;
// a file then needs no open at all. Otherwise each file gets its lease.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <unordered_set>

namespace corvd {

class FileInUse {
public:
    enum class Method { Auto, LeaseOnly, ProcessTable };
    enum class Result { Free, InUse, Failed };

    explicit FileInUse(Method method = Method::Auto) : method_(method) {}

    void setMethod(Method m) { method_ = m; }
    Method method() const { return method_; }

    // Forgets the process table: the next probe that needs it builds it anew.
    void newScan()
    {
        tableBuilt_ = false;
        tableIncomplete_ = false;
        expectedProbes_ = 0;
    }
    // Tells how many files the current scan will probe; from
    // tableThreshold() on, the automatic method prefers the table.
    void expectProbes(int count) { expectedProbes_ = count; }
    void setTableThreshold(int count) { tableThreshold_ = count; }
    int tableThreshold() const { return tableThreshold_; }

    // True when the process table answers for this scan without opening the
    // file (probe(st, now) then); builds or renews the table as needed.
    // False: open the file and probe its descriptor.
    bool answersFromTable(const QDateTime &now);
    // The table's answer for a file the caller has just stat-ed.
    Result probe(const struct stat &st, const QDateTime &now);

    // Probes one file. `now` ages the process table: a table older than a
    // few seconds is rebuilt, so a long script run between two files of one
    // scan does not work from stale data.
    Result probe(const QByteArray &nativePath, const QDateTime &now = {});
    // The same for a file that the caller has open read-only as `fd` and
    // must close right afterwards (that drops a lease the probe took);
    // `st` is its fstat. The caller's own descriptor does not count as a
    // use.
    Result probe(int fd, const struct stat &st, const QDateTime &now = {});

    // Number of /proc passes made so far (for the benchmark and tests).
    int tablePasses() const { return tablePasses_; }

private:
    struct Key {
        dev_t dev;
        ino_t ino;
        bool operator==(const Key &o) const { return dev == o.dev && ino == o.ino; }
    };
    struct KeyHash {
        size_t operator()(const Key &k) const
        {
            return std::hash<uint64_t>()(uint64_t(k.ino) * 1000003u ^ uint64_t(k.dev));
        }
    };

    Result leaseOn(int fd, bool *leaseUnavailable);
    Result lookUp(dev_t dev, ino_t ino, const QDateTime &now);
    void renewTableIfStale(const QDateTime &now);
    void buildTable();

    Method method_;
    bool tableBuilt_ = false;
    bool tableComplete_ = false; // every process's descriptors were readable
    bool tableIncomplete_ = false; // this scan found the table incomplete
    int expectedProbes_ = 0;
    int tableThreshold_ = 256;
    QDateTime tableTime_;
    int tablePasses_ = 0;
    std::unordered_set<Key, KeyHash> open_;
};

} // namespace corvd
