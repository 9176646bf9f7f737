#include "daemon/Scanner.h"

#include "daemon/Engine.h"

namespace corvd {

Scanner::Scanner(Engine &engine) : e_(engine) {}
Scanner::~Scanner() = default;

void Scanner::splitInputFilter()
{
}

void Scanner::splitRejectFilter()
{
}

void Scanner::collectScannerFiles()
{
}

void Scanner::scanDirectoryTree(const QString &directory, int includeSubdir)
{
}

QString Scanner::getFileState(const QString &path)
{
    return {};
}

void Scanner::deleteRejectedFile(const QString &path)
{
}

void Scanner::moveRejectedFile(const QString &path, const QString &target)
{
}

} // namespace corvd
