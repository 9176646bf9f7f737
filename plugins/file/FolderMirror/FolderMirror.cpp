#include "FolderMirror.h"

#include "MirrorScan.h"

#include "core/FileSystem.h"
#include "plugins/framework/FileServices.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::plugins::foldermirror {

namespace {

bool isDirectory(const QString &path)
{
    struct stat st {};
    return ::stat(fs::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const QString &path)
{
    struct stat st {};
    return ::lstat(fs::encodeName(path).constData(), &st) == 0;
}

class MirrorRun {
public:
    explicit MirrorRun(Work &w)
        : w_(w), master_(w.param(1)), slave_(w.param(3)), includeSubdirs_(w.isOn(2)), deleteSurplus_(w.isOn(4)),
          force_(!w.isOff(5)), keepNewer_(w.isOn(6)), useChecksum_(w.isOn(7))
    {
    }

    void run();

private:
    void fail(const QString &description)
    {
        w_.fail(QStringLiteral("ERROR_FOLDER-MIRROR: Could not synchronize directories [%1] and [%2] [%3]")
                    .arg(master_, slave_, description));
    }
    ScanReport report()
    {
        return ScanReport{[this](const QString &dir, const QString &description) { readDirError(dir, description); },
                          [this] { w_.serveEventsSometimes(); }};
    }
    void readDirError(const QString &dir, const QString &description)
    {
        w_.fail(QStringLiteral("ERROR_READ-DIR: Error reading contents of directory [%1] [%2]").arg(dir, description));
    }
    bool readMaster();
    bool readSlave();
    bool deleteSurplus();
    void removeEmptySubfolders();
    bool mustCopy(MirrorEntry &m);
    const QString &checksum(MirrorEntry &e, DirectoryHandle &dir, bool *ok);
    bool copy(const MirrorEntry &m);

    Work &w_;
    QString master_, slave_;
    const bool includeSubdirs_, deleteSurplus_, force_, keepNewer_, useChecksum_;
    bool masterComplete_ = false;
    std::vector<MirrorEntry> masterFiles_, slaveFiles_;
    QHash<QString, int> slaveIndex_;
    QSet<QString> madeDirs_;
    DirectoryHandle masterDir_, slaveDir_;
};

bool MirrorRun::readMaster()
{
    w_.info(QStringLiteral("Reading contents of MasterDirectory [%1] .....").arg(master_));
    if (master_.isEmpty()) {
        w_.fail(QStringLiteral("ERROR_FOLDER-MIRROR: No MasterDirectory given"));
        return false;
    }
    if (!isDirectory(master_)) {
        w_.fail(QStringLiteral("ERROR_FOLDER-MIRROR: MasterDirectory [%1] does not exist").arg(master_));
        return false;
    }
    master_ = withoutTrailingSlash(master_);
    masterComplete_ = scanTree(master_, includeSubdirs_, true, &masterFiles_, report());
    return true;
}

bool MirrorRun::readSlave()
{
    w_.info(QStringLiteral("Reading contents of SlaveDirectory [%1] .....").arg(slave_));
    // Without a slave the copies would land wherever "/" + a name points.
    if (slave_.isEmpty()) {
        w_.fail(QStringLiteral("ERROR_FOLDER-MIRROR: No SlaveDirectory given"));
        return false;
    }
    if (!exists(slave_)) {
        w_.warning(QStringLiteral("WARNING_FOLDER-MIRROR: SlaveDirectory [%1] does not exist, it is created").arg(slave_));
        const bool made = w_.makeDirectoryPathReported(slave_, true);
        slave_ = withoutTrailingSlash(slave_);
        return made;
    }
    if (!isDirectory(slave_)) {
        w_.fail(QStringLiteral("ERROR_FOLDER-MIRROR: SlaveDirectory [%1] is not a directory").arg(slave_));
        return false;
    }
    slave_ = withoutTrailingSlash(slave_);
    scanTree(slave_, includeSubdirs_, false, &slaveFiles_, report());
    slaveIndex_.reserve(qsizetype(slaveFiles_.size()));
    for (int i = 0; i < int(slaveFiles_.size()); ++i)
        slaveIndex_.insert(slaveFiles_[size_t(i)].key, i);
    return true;
}

bool MirrorRun::deleteSurplus()
{
    w_.info(QStringLiteral("Checking if surplus files need to be deleted from [%1] .....").arg(slave_));
    // A master that could not be read whole would make the slave's files
    // look surplus: nothing is deleted then.
    if (!masterComplete_) {
        w_.fail(QStringLiteral("ERROR_FOLDER-MIRROR: Surplus files are not deleted from [%1]: the contents of "
                               "MasterDirectory [%2] could not be read completely")
                    .arg(slave_, master_));
        return true;
    }
    QSet<QString> inMaster;
    inMaster.reserve(qsizetype(masterFiles_.size()));
    for (const MirrorEntry &m : masterFiles_)
        inMaster.insert(m.key);
    for (const MirrorEntry &s : slaveFiles_) {
        w_.serveEventsSometimes();
        if (inMaster.contains(s.key))
            continue;
        w_.info(QStringLiteral("Deleting surplus file [%1]").arg(s.fullPath));
        // read-only files are refused; a link goes as a link
        QString error;
        if (!fs::removeFile(s.fullPath, &error)) {
            fail(error);
            return false;
        }
    }
    removeEmptySubfolders();
    return true;
}

void MirrorRun::removeEmptySubfolders()
{
    const QStringList dirs = visibleSubdirectories(
        slave_, [this](const QString &dir, const QString &description) { readDirError(dir, description); },
        [this] { w_.serveEventsSometimes(); });
    // Deepest first: a chain of empty directories goes in one pass. rmdir
    // leaves every directory that still holds something.
    for (auto it = dirs.crbegin(); it != dirs.crend(); ++it)
        ::rmdir(fs::encodeName(*it).constData());
}

const QString &MirrorRun::checksum(MirrorEntry &e, DirectoryHandle &dir, bool *ok)
{
    if (!e.checksum) {
        QString error;
        const QString folder = directoryPart(e.fullPath);
        const int fd = dir.open(folder);
        e.checksum = fileChecksum(fd, fd == AT_FDCWD ? e.fullPath : e.fileName, &error);
        if (!e.checksum) {
            *ok = false;
            readDirError(folder, error);
            e.checksum = QString();
        }
    }
    return *e.checksum;
}

bool MirrorRun::mustCopy(MirrorEntry &m)
{
    if (force_)
        return true;
    const auto found = slaveIndex_.constFind(m.key);
    if (found == slaveIndex_.constEnd())
        return true;
    MirrorEntry &s = slaveFiles_[size_t(*found)];
    bool same;
    if (s.link) {
        same = false;
    } else if (useChecksum_) {
        // Contents of another length cannot be the same: only equal
        // lengths are read.
        bool ok = true;
        same = s.fileSize == m.fileSize && checksum(m, masterDir_, &ok) == checksum(s, slaveDir_, &ok) && ok;
    } else {
        same = s.fileSize == m.fileSize && s.modified.tv_sec == m.modified.tv_sec
               && s.modified.tv_nsec == m.modified.tv_nsec;
    }
    if (same)
        return false;
    if (keepNewer_ && slaveIsNewer(s, m)) {
        w_.info(QStringLiteral("Slave-file [%1] is newer then Master-file, skipped.").arg(s.fileName));
        return false;
    }
    return true;
}

bool MirrorRun::copy(const MirrorEntry &m)
{
    w_.info(QStringLiteral("Copying file [%1/%2] from MasterDirectory to SlaveDirectory .....")
                .arg(m.subDir, m.fileName));
    const bool inRoot = m.subDir == QLatin1String(".");
    const QString dir = inRoot ? slave_ : slave_ + QLatin1Char('/') + m.subDir;
    if (!inRoot && !madeDirs_.contains(m.subDir)) {
        if (w_.makeDirectoryPathReported(dir, true))
            madeDirs_.insert(m.subDir);
    }
    // The copy is written under a temporary name beside its target and
    // takes the target's name only when complete: a failure leaves the
    // slave's file as it was. It is not synced one by one (thousands of
    // waits for the disk): a copy lost to a power failure comes back
    // short, and the next run copies it again.
    if (!fs::copyFileUnsynced(m.fullPath, dir + QLatin1Char('/') + m.fileName, true)) {
        fail(QString());
        return false;
    }
    return true;
}

void MirrorRun::run()
{
    const bool haveMaster = readMaster();
    if (!readSlave())
        return;
    w_.info(QStringLiteral("MasterDirectory [%1] contains %2 file(s)").arg(master_).arg(masterFiles_.size()));
    w_.info(QStringLiteral("SlaveDirectory [%1] contains %2 file(s)").arg(slave_).arg(slaveFiles_.size()));
    if (!haveMaster)
        masterComplete_ = false;
    if (deleteSurplus_ && !deleteSurplus())
        return;
    w_.info(QStringLiteral("Comparing contents of [%1] with [%2] .....").arg(master_, slave_));
    for (MirrorEntry &m : masterFiles_) {
        w_.serveEventsSometimes();
        if (mustCopy(m) && !copy(m))
            return;
    }
    w_.info(QStringLiteral("[%1] and [%2] are synchronized [%3 file(s)]").arg(master_, slave_).arg(masterFiles_.size()));
}

} // namespace

Identity FolderMirrorCommand::identity() const
{
    Identity id{QStringLiteral("FolderMirror"), QStringLiteral("File")};
    id.tag = QStringLiteral("FOLDER-MIRROR");
    return id;
}

void FolderMirrorCommand::work(Work &w, const QStringList &)
{
    MirrorRun(w).run();
}

FormSpec setupForm()
{
    FormSpec spec = commandForm(QStringLiteral("FolderMirror"), 7);
    FormField master = FormField::text(QStringLiteral("txtMasterDir"), QStringLiteral("Master Directory :"), 1, true,
                                       QStringLiteral("picShowPopup2"), QStringLiteral("cmdBrowseSource"),
                                       QStringLiteral("FOLDER"));
    FormField slave = FormField::text(QStringLiteral("txtSlaveDir"), QStringLiteral("Slave Directory :"), 3, true,
                                      QStringLiteral("Picture1"), QStringLiteral("cmdBrowseDestination"),
                                      QStringLiteral("FOLDER"));
    master.browseTooltip = slave.browseTooltip = QStringLiteral("Browse To Select Directory");
    spec.fields = {
        master,
        slave,
        FormField::check(QStringLiteral("chkIncludeSubdir"), QStringLiteral("Include Subdirectories"), 2),
        FormField::check(QStringLiteral("chkDeleteSurplus"), QStringLiteral("Delete Surplus Files in Slave Directory"),
                         4),
        FormField::check(QStringLiteral("chkForceSync"), QStringLiteral("Force Synchronization"), 5),
        FormField::check(QStringLiteral("chkKeepNewer"), QStringLiteral("Keep Newer Files"), 6),
        FormField::check(QStringLiteral("chkCRC"), QStringLiteral("Use CRC-32 Calculation"), 7),
    };
    return spec;
}

std::optional<QStringList> FolderMirrorCommand::setup(const SetupContext &context, const QStringList &data)
{
    return runSetupForm(setupForm(), context, data);
}

} // namespace corvane::plugins::foldermirror
