// File steps the archive code shares: temporary names beside a target,
// and putting a finished file into place.
#pragma once

#include <QByteArray>
#include <QString>

namespace corvane::archive::detail {

// A new empty file with a hidden temporary name in the folder of target;
// answers its descriptor (close-on-exec) and sets *path. Throws ArchiveError.
int createTemporaryBeside(const QString &target, QByteArray *path);
// Flushes the file at tmpPath to disk and renames it over target. Throws
// ArchiveError (the temporary file is then removed).
void putInPlace(const QByteArray &tmpPath, const QString &target);
// Removes a temporary file left by a failed step.
void discard(const QByteArray &tmpPath);
// The folder part of a path ("." when it has none).
QString folderOf(const QString &path);
QString systemError(int errnum);
// A folder to unpack into as an absolute, cleaned path ("" is the current
// folder).
QString cleanFolder(const QString &folder);
// True when some folder on the way from base to name (name's own last part
// excluded) is a symbolic link: unpacking there could leave base.
bool passesLink(const QString &base, const QString &name);

} // namespace corvane::archive::detail
