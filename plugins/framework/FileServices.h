// File look-ups that the file plug-ins share.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace corvane::plugin {

// True when a directory search for path finds an ordinary file: read-only
// files match; hidden and system files and directories do not. Wild cards
// ("*", "?") in the last part match like a search pattern.
bool ordinaryFilePresent(const QString &path);

// The text before the last "/" (empty when there is none).
QString directoryPart(const QString &filePath);

// The file name of a path: the text after its last "/" or "\" (the whole
// text when it holds neither).
QString fileNamePart(const QString &filePath);

// path without one trailing "/" ("/" itself stays).
QString withoutTrailingSlash(const QString &path);

// Sorts names as directory listings show them: letter case ignored first,
// then by their bytes.
void sortAsListed(QStringList &names);

// Every subdirectory below root that is neither hidden nor system, each
// directory before all of its descendants: first root's own subdirectories
// in listing order, then the same for each of them in turn. Symbolic links
// are never followed, so nothing outside root is listed. A directory that
// cannot be read goes to onError with a description; the walk goes on with
// the next one. eachEntry is called once per entry read.
QStringList visibleSubdirectories(const QString &root,
                                  const std::function<void(const QString &dir, const QString &description)> &onError,
                                  const std::function<void()> &eachEntry = {});

} // namespace corvane::plugin
