// GIO's headers come before any Qt header: glib uses the word that Qt
// defines as a keyword.
#include "platform/archive/PartStream.h"

#include "platform/archive/ArchiveFiles.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace corvane::archive::detail {

namespace {

// GLib type names are one namespace for the whole process, and every
// plug-in that packs or unpacks carries its own copy of this code: each
// copy registers its types under a name of its own, made from where this
// copy lies in memory.
const char kThisCopy = 0;

// The address of kThisCopy is added in hex: base "CorvanePartPath" with the constant at 0x7f10
// gives "CorvanePartPath7f10". A type already registered under that name is returned as it is,
// since GLib refuses to register a name twice.
GType registerOnce(const char *base, GType parent, guint classSize, GClassInitFunc classInit, guint instanceSize)
{
    const QByteArray name = QByteArray(base) + QByteArray::number(reinterpret_cast<quintptr>(&kThisCopy), 16);
    if (const GType known = g_type_from_name(name.constData()))
        return known;
    return g_type_register_static_simple(parent, g_intern_string(name.constData()), classSize, classInit,
                                         instanceSize, nullptr, GTypeFlags(0));
}

void setSystemError(GError **error, int err)
{
    g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(err), systemError(err).toUtf8().constData());
}

// The stream.

struct PartStream {
    GFileOutputStream parent;
    // Borrowed, never freed here: the part must outlive the stream, so callers declare it before
    // the stream or folder that uses it.
    PartFile *part;
};

PartFile *partOf(gpointer stream) { return static_cast<PartStream *>(stream)->part; }

// PartFile::write takes all of the data or fails, so a short count is never returned.
gssize streamWrite(GOutputStream *stream, const void *data, gsize size, GCancellable *, GError **error)
{
    if (!partOf(stream)->write(data, size)) {
        // EFBIG here means the part's limit was reached; unpackCabFirst tells that case apart by
        // asking outgrown(), not by this error.
        setSystemError(error, errno);
        return -1;
    }
    return gssize(size);
}

// Leaves the descriptor open: it came from the batch, which still has to place the file after the
// stream is closed.
gboolean streamClose(GOutputStream *, GCancellable *, GError **) { return TRUE; }
goffset streamTell(GFileOutputStream *stream) { return partOf(stream)->position(); }
gboolean streamCanSeek(GFileOutputStream *) { return TRUE; }

// A cabinet's writer seeks back to fill in sizes. Any type other than CUR and END counts from the
// start.
gboolean streamSeek(GFileOutputStream *stream, goffset offset, GSeekType type, GCancellable *, GError **error)
{
    const int whence = type == G_SEEK_CUR ? SEEK_CUR : type == G_SEEK_END ? SEEK_END : SEEK_SET;
    if (!partOf(stream)->seek(offset, whence)) {
        setSystemError(error, errno);
        return FALSE;
    }
    return TRUE;
}

void streamClassInit(gpointer klass, gpointer)
{
    auto *out = G_OUTPUT_STREAM_CLASS(klass);
    out->write_fn = streamWrite;
    out->close_fn = streamClose;
    auto *file = G_FILE_OUTPUT_STREAM_CLASS(klass);
    file->tell = streamTell;
    file->can_seek = streamCanSeek;
    file->seek = streamSeek;
}

GType streamType()
{
    static const GType type = registerOnce("CorvanePartStream", G_TYPE_FILE_OUTPUT_STREAM, sizeof(GFileOutputStreamClass),
                                           streamClassInit, sizeof(PartStream));
    return type;
}

// The folder and the names in it.

struct PartPath {
    // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
    // parent.
    GObject parent;
    gchar *path;
    gchar *writable;    // on the folder: the name that leads to part
    PartFile *part;     // on the folder, and on the file of that name
    // A counted reference; null marks the folder itself, which is how the functions below tell the
    // two apart.
    GFile *folder;      // on a name in the folder
};

// Declared ahead because newPath needs the type, while the type's interface table needs functions
// that call newPath.
GType pathType();
PartPath *asPath(gpointer file) { return static_cast<PartPath *>(file); }

// Copies both strings (null stays null), takes a reference on folder and only borrows part. The
// caller owns the returned reference.
GFile *newPath(const char *path, const char *writable, PartFile *part, GFile *folder)
{
    auto *p = static_cast<PartPath *>(g_object_new(pathType(), nullptr));
    p->path = g_strdup(path);
    p->writable = g_strdup(writable);
    p->part = part;
    p->folder = folder ? G_FILE(g_object_ref(folder)) : nullptr;
    return G_FILE(p);
}

void pathFinalize(GObject *object)
{
    PartPath *p = asPath(object);
    g_free(p->path);
    g_free(p->writable);
    if (p->folder)
        g_object_unref(p->folder);
    // Comes last, since the parent's finalizer ends the object. The parent is looked up from the
    // object's own class, so a type derived from this one would make this call itself without end.
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

GFile *pathDup(GFile *file)
{
    PartPath *p = asPath(file);
    return newPath(p->path, p->writable, p->part, p->folder);
}

// Hash and equality both use the path alone, so equal names hash alike whether or not they lead to
// the part.
guint pathHash(GFile *file) { return g_str_hash(asPath(file)->path); }
gboolean pathEqual(GFile *a, GFile *b) { return g_str_equal(asPath(a)->path, asPath(b)->path); }
gboolean pathIsNative(GFile *) { return FALSE; }
char *pathGetPath(GFile *file) { return g_strdup(asPath(file)->path); }
char *pathGetBasename(GFile *file) { return g_path_get_basename(asPath(file)->path); }
GFile *pathGetParent(GFile *file)
{
    GFile *folder = asPath(file)->folder;
    return folder ? G_FILE(g_object_ref(folder)) : nullptr;
}

// Compares objects, not paths: a name matches the very folder object it was resolved from.
gboolean pathPrefixMatches(GFile *prefix, GFile *file) { return asPath(file)->folder == prefix; }

GFile *pathResolve(GFile *file, const char *relative)
{
    PartPath *p = asPath(file);
    // With writable "entry", the folder resolves "entry" to a name carrying the part; "sub/entry",
    // or "entry" resolved from another name, gets none, and pathReplace refuses it.
    const bool chosen = !p->folder && p->writable && std::strcmp(relative, p->writable) == 0;
    g_autofree gchar *path = g_build_filename(p->path, relative, nullptr);
    return newPath(path, nullptr, chosen ? p->part : nullptr, file);
}

// Fails as for a folder that is already there, and creates nothing on the disk.
gboolean pathMakeDirectory(GFile *, GCancellable *, GError **error)
{
    // The folder was made before unpacking began.
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_EXISTS, "The folder exists");
    return FALSE;
}

GFileOutputStream *pathReplace(GFile *file, const char *, gboolean, GFileCreateFlags, GCancellable *,
                               GError **error)
{
    PartPath *p = asPath(file);
    // The folder carries the part too, so having a part is not enough: only a name resolved from
    // the folder may be written.
    if (!p->folder || !p->part) {
        g_set_error(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "Not the file being unpacked: %s", p->path);
        return nullptr;
    }
    return G_FILE_OUTPUT_STREAM(newPartStream(p->part));
}

void pathFileInit(gpointer iface, gpointer)
{
    auto *f = static_cast<GFileIface *>(iface);
    f->dup = pathDup;
    f->hash = pathHash;
    f->equal = pathEqual;
    f->is_native = pathIsNative;
    f->get_path = pathGetPath;
    f->get_basename = pathGetBasename;
    f->get_parent = pathGetParent;
    f->prefix_matches = pathPrefixMatches;
    f->resolve_relative_path = pathResolve;
    f->make_directory = pathMakeDirectory;
    f->replace = pathReplace;
}

void pathClassInit(gpointer klass, gpointer) { G_OBJECT_CLASS(klass)->finalize = pathFinalize; }

GType pathType()
{
    static const GType type = [] {
        const GType t = registerOnce("CorvanePartPath", G_TYPE_OBJECT, sizeof(GObjectClass), pathClassInit, sizeof(PartPath));
        // A type found again by name may already have the interface, which must not be added
        // twice.
        if (!g_type_is_a(t, G_TYPE_FILE)) {
            const GInterfaceInfo info{pathFileInit, nullptr, nullptr};
            g_type_add_interface_static(t, G_TYPE_FILE, &info);
        }
        return t;
    }();
    return type;
}

} // namespace

// The caller owns the returned reference. Writing starts at the part's current position.
GOutputStream *newPartStream(PartFile *part)
{
    auto *stream = static_cast<PartStream *>(g_object_new(streamType(), nullptr));
    stream->part = part;
    return G_OUTPUT_STREAM(stream);
}

// Passing no parent folder makes this the root, the one object whose pathResolve can hand out the
// part.
GFile *newPartFolder(const char *path, const char *name, PartFile *part)
{
    return newPath(path, name, part, nullptr);
}

} // namespace corvane::archive::detail
