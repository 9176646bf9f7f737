// What the daemon and the manager share from their first moments: the help
// switch, the usage text, and the lock that keeps one instance per system
// folder.
#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace corvane {

// "-h" and "/h" in any case, "/?", "?", and the usual "--help".
bool isHelpSwitch(const QString &argumentText);

// The usage text of `program` ("corvd", "corv"): how it is called, an
// example with `exampleFile` in the system folder, and the default
// configuration path.
QString usageText(const QString &program, const QString &exampleFile);

// One instance of a program per system folder: a lock file
// "<program>.lock" there. Other users and programs started for another
// system folder have their own; a lock left behind by a crashed process is
// taken over.
class InstanceLock {
public:
    explicit InstanceLock(const QString &program, const QString &folder = {});
    ~InstanceLock();

    QString path() const { return path_; }
    // False only when a live process holds the lock. A lock that cannot be
    // made at all (a folder that cannot be written) does not keep the
    // program from starting: the lock is then simply not held.
    bool tryAcquire();
    bool held() const { return lock_ != nullptr; }
    // The process that holds the lock now: its id, 0 when no live process
    // running the program holds it (no lock, or one left by a process that
    // ended, whose id another program may have by now).
    qint64 holder() const;

private:
    QString path_;
    QString program_;
    std::unique_ptr<QLockFile> lock_;
};

} // namespace corvane
