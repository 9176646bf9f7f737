#include "daemon/FileOps.h"

#include "daemon/Engine.h"

namespace corvd {

FileOps::FileOps(Engine &engine) : e_(engine) {}
FileOps::~FileOps() = default;

void FileOps::deleteScanFile(const QString &path)
{
}

void FileOps::moveScanFile(const QString &source, const QString &target)
{
}

bool FileOps::makeDirectoryPath(const QString &path, bool quiet)
{
    return false;
}

} // namespace corvd
