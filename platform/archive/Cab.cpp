// Cabinets through libgcab. Its headers come before any Qt header: glib
// uses the word that Qt defines as a keyword.
#include <gio/gio.h>
#include <libgcab.h>

#include "platform/archive/Archive.h"
#include "platform/archive/ArchiveFiles.h"
#include "platform/archive/PartStream.h"

#include "core/FileSystem.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::archive {

namespace {

template <typename T>
struct GObjectPtr {
    T *p = nullptr;
    explicit GObjectPtr(T *o = nullptr) : p(o) {}
    ~GObjectPtr()
    {
        if (p)
            g_object_unref(p);
    }
    GObjectPtr(const GObjectPtr &) = delete;
    GObjectPtr &operator=(const GObjectPtr &) = delete;
    T *get() const { return p; }
};

[[noreturn]] void fail(GError *error, const QString &context)
{
    const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown cabinet error");
    if (error)
        g_error_free(error);
    throw ArchiveError(context.isEmpty() ? text : QStringLiteral("%1: %2").arg(context, text));
}

// Cabinets name files with "\" between folders; a name that is not UTF-8
// keeps its bytes.
QString entryNameOf(GCabFile *file)
{
    const char *name = gcab_file_get_name(file);
    return name ? fs::decodeName(QByteArray(name)).replace(QLatin1Char('\\'), QLatin1Char('/')) : QString();
}

struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
};

// gcab opens files by name: the name of the descriptor fd, just opened for
// path, where there is one, so that what was put in path's place meanwhile
// (a link, a FIFO) is not what is read.
QByteArray pinnedName(int fd, const QString &path)
{
    const QByteArray pinned = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
    return ::access(pinned.constData(), R_OK) == 0 ? pinned : fs::encodeName(path);
}

// The cabinet at path, read; `keep` holds the stream it reads from. Only an
// ordinary file is read: a FIFO would keep the reader waiting for a writer.
GCabCabinet *loadCabinet(const QString &path, GObjectPtr<GInputStream> &keep)
{
    struct stat st{};
    const Closer in{detail::openSource(path, &st, true)};
    // The reader seeks: a file stream, not a pipe-like one.
    GObjectPtr<GFile> file(g_file_new_for_path(pinnedName(in.fd, path).constData()));
    GError *error = nullptr;
    keep.p = G_INPUT_STREAM(g_file_read(file.get(), nullptr, &error));
    if (!keep.get())
        fail(error, QStringLiteral("Cannot read [%1]").arg(path));
    GCabCabinet *cab = gcab_cabinet_new();
    if (!gcab_cabinet_load(cab, keep.get(), nullptr, &error)) {
        g_object_unref(cab);
        fail(error, QStringLiteral("Cannot read [%1]").arg(path));
    }
    return cab;
}

GCabFile *firstFile(GCabCabinet *cab)
{
    GPtrArray *folders = gcab_cabinet_get_folders(cab);
    for (guint i = 0; folders && i < folders->len; ++i) {
        GSList *files = gcab_folder_get_files(GCAB_FOLDER(g_ptr_array_index(folders, i)));
        GCabFile *first = files ? GCAB_FILE(files->data) : nullptr;
        g_slist_free(files);
        if (first)
            return first;
    }
    return nullptr;
}

struct ExtractChoice {
    GCabFile *wanted;
    QByteArray extractName;
};

gboolean chooseFile(GCabFile *file, gpointer data)
{
    auto *choice = static_cast<ExtractChoice *>(data);
    if (file != choice->wanted)
        return FALSE;
    gcab_file_set_extract_name(file, choice->extractName.constData());
    return TRUE;
}

} // namespace

void packCab(const QString &source, const QString &target, const QString &entryName)
{
    struct stat st{};
    const Closer in{detail::openSource(source, &st)};
    if (st.st_size > 0x7fff8000LL)
        throw ArchiveError(QStringLiteral("[%1] is too large for a cabinet (at most 2 GB)").arg(source));
    detail::refuseReadOnly(target);

    fs::StagedFiles batch(detail::kNamesInOrder);
    detail::PartFile part(batch, target, fs::StagedFiles::Placing::Replace);
    // No more open than what it holds.
    part.setPermissions(st.st_mode & 0666);
    // The writer goes back to fill in sizes: the stream seeks.
    GObjectPtr<GOutputStream> out(detail::newPartStream(&part));
    GObjectPtr<GCabCabinet> cab(gcab_cabinet_new());
    GObjectPtr<GCabFolder> folder(gcab_folder_new(GCAB_COMPRESSION_MSZIP));
    GObjectPtr<GFile> input(g_file_new_for_path(pinnedName(in.fd, source).constData()));
    GObjectPtr<GCabFile> file(gcab_file_new_with_file(fs::encodeName(entryName).constData(), input.get()));
    GError *error = nullptr;
    if (!gcab_folder_add_file(folder.get(), file.get(), FALSE, nullptr, &error))
        fail(error, QString());
    if (!gcab_cabinet_add_folder(cab.get(), folder.get(), &error))
        fail(error, QString());
    if (!gcab_cabinet_write_simple(cab.get(), out.get(), nullptr, nullptr, nullptr, &error))
        fail(error, QString());
    detail::placeOnly(batch);
}

QString firstCabFile(const QString &archivePath)
{
    GObjectPtr<GInputStream> stream;
    GObjectPtr<GCabCabinet> cab(loadCabinet(archivePath, stream));
    GCabFile *first = firstFile(cab.get());
    if (!first)
        throw ArchiveError(QStringLiteral("[%1] holds no file").arg(archivePath));
    return entryNameOf(first);
}

UnpackResult unpackCabFirst(const QString &archivePath, const QString &targetDir, bool overwrite,
                            const FreeSpaceReader &freeSpace)
{
    GObjectPtr<GInputStream> stream;
    GObjectPtr<GCabCabinet> cab(loadCabinet(archivePath, stream));
    GCabFile *first = firstFile(cab.get());
    if (!first)
        throw ArchiveError(QStringLiteral("[%1] holds no file").arg(archivePath));
    const QString name = entryNameOf(first);
    const QString base = detail::cleanFolder(targetDir);
    UnpackResult result;
    if (!safeEntryName(name) || detail::passesLink(base, name)) {
        result.refused << name;
        return result;
    }
    const QString path = base + QLatin1Char('/') + name;
    struct stat existing{};
    if (::lstat(fs::encodeName(path).constData(), &existing) == 0) {
        if (!overwrite) {
            result.skippedExisting << name;
            return result;
        }
        if (S_ISREG(existing.st_mode) && !(existing.st_mode & S_IWUSR)) {
            result.readOnly << name;
            return result;
        }
    }
    // The file must fit before anything is written, and is not written
    // beyond the size it declares.
    detail::Room room(freeSpace(base), base);
    const qint64 declared = gcab_file_get_size(first);
    room.declare(declared);
    room.checkDeclared();
    fs::StagedFiles batch(detail::kNamesInOrder);
    QStringList made;
    if (!fs::makePath(fs::folderOf(path), &made))
        throw ArchiveError(QStringLiteral("Cannot create the folder of [%1]").arg(path));
    batch.addCreatedFolders(made);
    // Unpacked into a file without a name, named when complete.
    detail::PartFile part(batch, path, overwrite ? fs::StagedFiles::Placing::Replace : fs::StagedFiles::Placing::Keep);
    part.setLimit(room.limitFor(declared));
    // The folder below leads this one name to the part, whatever it is.
    ExtractChoice choice{first, QByteArrayLiteral("entry")};
    GObjectPtr<GFile> folder(
        detail::newPartFolder(fs::encodeName(fs::folderOf(path)).constData(), choice.extractName.constData(), &part));
    GError *error = nullptr;
    if (!gcab_cabinet_extract_simple(cab.get(), folder.get(), chooseFile, &choice, nullptr, &error)) {
        if (part.outgrown()) {
            g_clear_error(&error);
            room.outgrown(name, declared);
        }
        fail(error, QStringLiteral("Cannot unpack [%1]").arg(name));
    }
    detail::placeAll(batch);
    for (const fs::StagedFiles::Result &r : batch.results()) {
        if (r.outcome == fs::StagedFiles::Outcome::Placed)
            result.written << name;
        else if (r.outcome == fs::StagedFiles::Outcome::Skipped)
            result.skippedExisting << name;
        else
            result.readOnly << name;
    }
    return result;
}

} // namespace corvane::archive
