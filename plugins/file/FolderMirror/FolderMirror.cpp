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

QString filePath(const MirrorFolder &folder, const MirrorFile &f)
{
    return folder.path + QLatin1Char('/') + decodedName(f.name);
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
                          [this] { goOn(); }};
    }
    // Lets the host serve its events now and then; false, from then on,
    // once it asked the command to stop. Each copy and deletion is whole,
    // so a run that ends here leaves nothing half-done.
    bool goOn()
    {
        if (!stopped_ && !w_.serveEventsSometimes())
            stopped_ = true;
        return !stopped_;
    }
    void readDirError(const QString &dir, const QString &description)
    {
        w_.fail(QStringLiteral("ERROR_READ-DIR: Error reading contents of directory [%1] [%2]").arg(dir, description));
    }
    bool readMaster();
    bool readSlave();
    bool deleteSurplus();
    void removeEmptySubfolders();
    bool pruneFolder(int i);
    bool visibleBelowRoot(int i);
    MirrorFolder *slaveFolderFor(const MirrorFolder &masterFolder);
    bool mustCopy(const MirrorFolder &mf, MirrorFile &m, const MirrorFolder *sf, MirrorFile *s);
    bool sameContents(const MirrorFolder &mf, const MirrorFile &m, const MirrorFolder &sf, const MirrorFile &s);
    bool copy(const MirrorFolder &mf, const MirrorFile &m, bool slaveLacksIt);

    Work &w_;
    QString master_, slave_;
    const bool includeSubdirs_, deleteSurplus_, force_, keepNewer_, useChecksum_;
    bool masterComplete_ = false;
    bool stopped_ = false;
    MirrorTree masterTree_, slaveTree_;
    QHash<QString, int> slaveFolders_; // by SubDir
    std::vector<int> keptFiles_;       // per slave folder: files not deleted as surplus
    std::vector<signed char> visible_; // per slave folder: -1 not yet known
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
    scanTree(master_, includeSubdirs_, true, &masterTree_, report());
    masterComplete_ = masterTree_.complete;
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
    scanTree(slave_, includeSubdirs_, false, &slaveTree_, report());
    slaveFolders_.reserve(qsizetype(slaveTree_.folders.size()));
    for (int i = 0; i < int(slaveTree_.folders.size()); ++i)
        slaveFolders_.insert(slaveTree_.folders[size_t(i)].subDir, i);
    return true;
}

MirrorFolder *MirrorRun::slaveFolderFor(const MirrorFolder &masterFolder)
{
    const auto it = slaveFolders_.constFind(masterFolder.subDir);
    return it == slaveFolders_.constEnd() ? nullptr : &slaveTree_.folders[size_t(*it)];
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
    QHash<QString, int> masterFolders;
    masterFolders.reserve(qsizetype(masterTree_.folders.size()));
    for (int i = 0; i < int(masterTree_.folders.size()); ++i)
        masterFolders.insert(masterTree_.folders[size_t(i)].subDir, i);
    static const std::vector<MirrorFile> kNone;
    keptFiles_.assign(slaveTree_.folders.size(), 0);
    for (size_t i = 0; i < slaveTree_.folders.size(); ++i) {
        MirrorFolder &sf = slaveTree_.folders[i];
        const int m = masterFolders.value(sf.subDir, -1);
        const std::vector<MirrorFile> &masterFiles = m >= 0 ? masterTree_.folders[size_t(m)].files : kNone;
        bool failed = false;
        pairByName(sf.files, masterFiles, [&](const MirrorFile &s, const MirrorFile *inMaster) {
            if (failed || !goOn())
                return;
            if (inMaster) {
                ++keptFiles_[i];
                return;
            }
            const QString path = filePath(sf, s);
            w_.info(QStringLiteral("Deleting surplus file [%1]").arg(path));
            // read-only files are refused; a link goes as a link
            QString error;
            if (!fs::removeFile(path, &error)) {
                fail(error);
                failed = true;
            }
        });
        if (failed || stopped_)
            return false;
    }
    removeEmptySubfolders();
    return true;
}

// Whether a folder of the slave and every folder above it (the root left
// out) is neither hidden nor system: only such folders are removed.
bool MirrorRun::visibleBelowRoot(int i)
{
    for (; i > 0; i = slaveTree_.folders[size_t(i)].parent) {
        signed char &v = visible_[size_t(i)];
        if (v < 0) {
            const QString &path = slaveTree_.folders[size_t(i)].path;
            v = !fileNamePart(path).startsWith(QLatin1Char('.')) && !fs::isHidden(path) && !fs::isSystem(path);
        }
        if (!v)
            return false;
    }
    return true;
}

// Removes the folder when it is left empty, the folders below it first;
// true when it is gone. A folder that still holds files or folders is not
// tried: its removal would be refused.
bool MirrorRun::pruneFolder(int i)
{
    const MirrorFolder &f = slaveTree_.folders[size_t(i)];
    bool empty = keptFiles_[size_t(i)] == 0;
    for (const int sub : f.subfolders)
        if (!pruneFolder(sub))
            empty = false;
    if (i == 0 || !empty || !visibleBelowRoot(i))
        return false; // the root itself stays
    return ::rmdir(fs::encodeName(f.path).constData()) == 0;
}

void MirrorRun::removeEmptySubfolders()
{
    if (includeSubdirs_ && slaveTree_.complete && !slaveTree_.folders.empty()) {
        // The scan has just listed every folder of the slave and the files
        // in each: only folders it left without files need a look.
        visible_.assign(slaveTree_.folders.size(), -1);
        pruneFolder(0);
        return;
    }
    const QStringList dirs = visibleSubdirectories(
        slave_, [this](const QString &dir, const QString &description) { readDirError(dir, description); },
        [this] { goOn(); });
    if (stopped_)
        return;
    // Deepest first: a chain of empty directories goes in one pass. rmdir
    // leaves every directory that still holds something.
    for (auto it = dirs.crbegin(); it != dirs.crend(); ++it)
        ::rmdir(fs::encodeName(*it).constData());
}

// The name to open relative to a folder's descriptor (the whole path where
// the folder could not be opened).
QByteArray nameIn(int dirFd, const MirrorFolder &folder, const MirrorFile &f)
{
    return dirFd == AT_FDCWD ? fs::encodeName(filePath(folder, f))
                             : QByteArray::fromRawData(f.name.data(), qsizetype(f.name.size()));
}

bool MirrorRun::sameContents(const MirrorFolder &mf, const MirrorFile &m, const MirrorFolder &sf, const MirrorFile &s)
{
    const int masterFd = masterDir_.open(mf.path);
    const int slaveFd = slaveDir_.open(sf.path);
    QString masterError, slaveError;
    const auto same = sameChecksum(masterFd, nameIn(masterFd, mf, m), &masterError, slaveFd, nameIn(slaveFd, sf, s),
                                   &slaveError);
    if (!masterError.isEmpty())
        readDirError(mf.path, masterError);
    if (!slaveError.isEmpty())
        readDirError(sf.path, slaveError);
    return same.value_or(false);
}

bool MirrorRun::mustCopy(const MirrorFolder &mf, MirrorFile &m, const MirrorFolder *sf, MirrorFile *s)
{
    if (force_ || !s)
        return true;
    bool same;
    if (s->link) {
        same = false;
    } else if (useChecksum_) {
        // Contents of another length cannot be the same: only equal
        // lengths are read.
        same = s->fileSize == m.fileSize && sameContents(mf, m, *sf, *s);
    } else {
        same = s->fileSize == m.fileSize && s->modified.tv_sec == m.modified.tv_sec
               && s->modified.tv_nsec == m.modified.tv_nsec;
    }
    if (same)
        return false;
    if (keepNewer_ && slaveIsNewer(*s, m)) {
        w_.info(QStringLiteral("Slave-file [%1] is newer then Master-file, skipped.").arg(decodedName(s->name)));
        return false;
    }
    return true;
}

bool MirrorRun::copy(const MirrorFolder &mf, const MirrorFile &m, bool slaveLacksIt)
{
    const QString name = decodedName(m.name);
    w_.info(QStringLiteral("Copying file [%1/%2] from MasterDirectory to SlaveDirectory .....").arg(mf.subDir, name));
    const bool inRoot = mf.subDir == QLatin1String(".");
    const QString dir = inRoot ? slave_ : slave_ + QLatin1Char('/') + mf.subDir;
    if (!inRoot && !madeDirs_.contains(mf.subDir)) {
        if (w_.makeDirectoryPathReported(dir, true))
            madeDirs_.insert(mf.subDir);
    }
    // The copy is written under a temporary name beside its target and
    // takes the target's name only when complete: a failure leaves the
    // slave's file as it was. It is not synced one by one (thousands of
    // waits for the disk): a copy lost to a power failure comes back
    // short, and the next run copies it again. Where the slave had no
    // such file, the complete copy is linked in under its name at once,
    // without a rename over it; one that turned up meanwhile is replaced.
    const QString source = filePath(mf, m);
    const QString target = dir + QLatin1Char('/') + name;
    if (slaveLacksIt && fs::copyFileUnsynced(source, target, false))
        return true;
    if ((slaveLacksIt && !fs::pathExists(target)) || !fs::copyFileUnsynced(source, target, true)) {
        fail(QString());
        return false;
    }
    return true;
}

void MirrorRun::run()
{
    // Without a master there is nothing to mirror, and a slave that is
    // missing too is not made for nothing.
    if (!readMaster() || stopped_ || !readSlave() || stopped_)
        return;
    w_.info(QStringLiteral("MasterDirectory [%1] contains %2 file(s)").arg(master_).arg(masterTree_.fileCount));
    w_.info(QStringLiteral("SlaveDirectory [%1] contains %2 file(s)").arg(slave_).arg(slaveTree_.fileCount));
    if (deleteSurplus_ && !deleteSurplus())
        return;
    w_.info(QStringLiteral("Comparing contents of [%1] with [%2] .....").arg(master_, slave_));
    std::vector<MirrorFile> none;
    for (MirrorFolder &mf : masterTree_.folders) {
        MirrorFolder *sf = slaveFolderFor(mf);
        bool failed = false;
        pairByName(mf.files, sf ? sf->files : none, [&](MirrorFile &m, MirrorFile *s) {
            if (failed || !goOn())
                return;
            if (mustCopy(mf, m, sf, s) && !copy(mf, m, s == nullptr))
                failed = true;
        });
        if (failed || stopped_)
            return;
    }
    // A folder that could not be read, a comparison that could not be made
    // or surplus files left in place: the trees may differ, and the run
    // ends on its errors rather than on a success.
    if (w_.state().error)
        return;
    w_.info(QStringLiteral("[%1] and [%2] are synchronized [%3 file(s)]").arg(master_, slave_).arg(masterTree_.fileCount));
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
