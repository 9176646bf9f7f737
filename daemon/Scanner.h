// Hot-folder scan, filters, rejected files and the file-state test.
#pragma once

#include "daemon/State.h"

#include <QString>
#include <array>

namespace corvd {

class Engine;

class Scanner {
public:
    explicit Scanner(Engine &engine);
    ~Scanner();

    void splitInputFilter();
    void splitRejectFilter();
    void collectScannerFiles();
    void scanDirectoryTree(const QString &directory, int includeSubdir);
    QString getFileState(const QString &path);
    void deleteRejectedFile(const QString &path);
    void moveRejectedFile(const QString &path, const QString &target);

private:
    Engine &e_;
};

} // namespace corvd
