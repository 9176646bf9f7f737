// Logging: the log window buffers, the system and per-Dirwatcher log files, daily folders and trimming.
#pragma once

#include "daemon/State.h"

#include <QString>
#include <array>

namespace corvd {

class Engine;

class Logger {
public:
    explicit Logger(Engine &engine);
    ~Logger();

    void writeLog(const QString &kind, const QString &text, int level, const QString &timestamp);
    void trimLogFile(const QString &path);
    void clearLogs();

private:
    Engine &e_;
};

} // namespace corvd
