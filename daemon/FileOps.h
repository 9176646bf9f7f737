// Script file operations: delete and move the scanned file, create directory paths.
#pragma once

#include "daemon/State.h"

#include <QString>
#include <array>

namespace corvd {

class Engine;

class FileOps {
public:
    explicit FileOps(Engine &engine);
    ~FileOps();

    void deleteScanFile(const QString &path);
    void moveScanFile(const QString &source, const QString &target);
    bool makeDirectoryPath(const QString &path, bool quiet);

private:
    Engine &e_;
};

} // namespace corvd
