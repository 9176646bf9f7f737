// Creation of a directory path, one missing level after the other from the
// outermost down. A path beginning with "//" keeps its server and share
// untouched (they are never tested or created).
#pragma once

#include <QString>
#include <functional>

namespace corvane::plugin {

// Creates every missing level of path. Each created directory is passed to
// onCreated. Returns false with a description in *error when a level cannot
// be created (directories made before stay); an empty path does nothing.
bool makeDirectoryLevels(const QString &path, const std::function<void(const QString &)> &onCreated,
                         QString *error = nullptr);

} // namespace corvane::plugin
