// File look-ups that the file plug-ins share.
#pragma once

#include <QString>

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

} // namespace corvane::plugin
