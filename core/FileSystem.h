// File operations with the guarantees the whole system relies on: moves and
// copies never leave a half-written file under its final name and never lose
// the source or an existing target on failure; read-only files are refused
// for deletion and overwriting; the hidden, system and archive attributes
// live in the extended attribute "user.corvane.attributes".
//
// Every function that can fail returns true on success and otherwise false
// with a human-readable reason in *error (when error is not null).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace corvane::fs {

// File names on Linux are bytes. decodeName reads them as UTF-8 and keeps
// every byte that is not part of valid UTF-8 as the lone surrogate
// U+DC00 + byte (U+DC80..U+DCFF), which valid UTF-8 never yields;
// encodeName turns such a surrogate back into its byte. So every name a
// listing returns comes back byte for byte, whatever its encoding, where
// QFile::encodeName would have replaced the bytes for good.
QString decodeName(const QByteArray &bytes);
QByteArray encodeName(const QString &name);
// True when `name` holds a byte that decodeName could not read as UTF-8.
bool hasUndecodedBytes(QStringView name);

// Matches a file name against a pattern in which "*" stands for any run of
// characters and "?" for one character; every other character, "[" and
// "]" included, stands for itself. Case-sensitive, as names are.
bool wildcardMatch(QStringView name, QStringView pattern);

// Attribute flags kept in the extended attribute (letters H, S, A).
enum Attribute : int {
    NoAttributes = 0,
    Hidden = 0x1,
    System = 0x2,
    Archive = 0x4,
};

// The extended attribute that holds the attribute letters.
inline constexpr const char *kAttributeXattr = "user.corvane.attributes";

// Moves (renames) a file. Within one file system this is one atomic
// rename(2), over the target when replaceExisting is true. Across file
// systems the file is copied to a temporary name in the target folder,
// synced, renamed into place, and only then is the source deleted.
// Refused: a missing source, a target that is the source itself, an existing
// target when replaceExisting is false, a read-only or directory target.
bool moveFile(const QString &source, const QString &target, bool replaceExisting,
              QString *error = nullptr);

// Renames source to target within one file system when nothing is at
// target; in every other case returns false and changes nothing.
bool renameIfAbsent(const QString &source, const QString &target);

// Copies a regular file: written to an unnamed temporary file in the target
// folder (a temporary name where the file system has no unnamed files),
// synced, given the source's modification time, permissions and attribute
// letters, then linked or renamed into place. A process killed meanwhile
// leaves no file behind, or at worst a hidden ".<name>.corvtmp-XXXXXX" that
// the next copy into that folder removes once no process has it open.
// Refusals as for moveFile.
bool copyFile(const QString &source, const QString &target, bool replaceExisting,
              QString *error = nullptr);

// The folder part of a path, as written ("." when it has none, "/" for a
// name in the root).
QString folderOf(const QString &path);

// The hidden name beside target that a file being written holds for a
// moment: ".<name>.corvtmp-XXXXXX", its X's for mkostemp to fill.
QByteArray temporaryTemplate(const QString &target);
// Removes the files of such names (and of the ".<name>.corvpart-XXXXXX" that
// FTP downloads once wrote) that a writer ended by a kill or a power
// loss left in dir: only regular files of this user that no process holds
// open (a copy in progress keeps its file open until it is renamed). A
// folder is looked at once per process and then at most every ten minutes,
// so writing many files into one folder stays linear.
void removeStaleTemporaries(const QString &dir);

// Whether path names something (links followed); *isDir tells whether it
// is a directory. Byte-exact names, unlike QFileInfo.
bool pathExists(const QString &path, bool *isDir = nullptr);

// The names in dir ("." and ".." left out), decoded with decodeName; false
// when dir cannot be read.
bool listNames(const QString &dir, QStringList *names);

// copyFile without waiting for the disk: neither the copy nor its folder
// is synced, as rsync copies. The copy still takes its name only when
// complete. For runs of thousands of copies that a later run compares by
// size and time: after a power loss a copy the disk had not yet written
// comes back empty or short on journalling file systems, and is copied again.
bool copyFileUnsynced(const QString &source, const QString &target, bool replaceExisting,
                      QString *error = nullptr);

// Deletes a file (not a directory); a read-only file is refused.
bool removeFile(const QString &path, QString *error = nullptr);

// Read-only = the owner has no write permission.
bool isReadOnly(const QString &path);
bool setReadOnly(const QString &path, bool readOnly, QString *error = nullptr);

// The attribute letters stored for path (Hidden, System, Archive flags).
// A file without the extended attribute has none. Fails when the file is
// missing or its file system cannot hold user extended attributes.
bool readAttributes(const QString &path, int *flags, QString *error = nullptr);
// Stores exactly `flags` (a combination of Hidden, System, Archive). Never
// renames the file; a name beginning with "." stays hidden whatever is set.
bool writeAttributes(const QString &path, int flags, QString *error = nullptr);
// Sets or clears some flags, keeping the others.
bool changeAttributes(const QString &path, int set, int clear, QString *error = nullptr);

// Hidden: the name begins with "." or the Hidden letter is stored.
bool isHidden(const QString &path);
// System letter stored.
bool isSystem(const QString &path);

// Creates the directory and every missing level above it. Levels actually
// created are appended to *created, outermost first. A file in the way is
// an error; directories created before a failure stay.
bool makePath(const QString &dir, QStringList *created = nullptr, QString *error = nullptr);

// True when a process (this one included) has the file open: tried with a
// write lease where one may be taken, else by one pass over /proc/*/fd.
bool isFileInUse(const QString &path);

// Tries a write lease on the open descriptor fd, which the caller must
// close right afterwards (closing drops a granted lease): 0 = granted (no
// other descriptor of the file is open), 1 = refused because one is, -1 =
// no lease can be taken here (not the owner, no lease support). Should
// another process open the file before the close, the kernel signals this
// process with SIGIO, which would end it: so SIGIO is ignored from the
// first call on, unless the program has its own handler.
int probeWriteLease(int fd);

// The process's umask, read without changing it.
unsigned processUmask();
// The permissions a new file gets under the process's umask (0666 less the
// mask): for files that begin private and are finished like any other.
unsigned newFileMode();

// The text of an errno value, for error messages.
QString errorText(int errnum);

} // namespace corvane::fs
