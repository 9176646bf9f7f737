#include "daemon/Logger.h"

#include "daemon/Engine.h"

namespace corvd {

Logger::Logger(Engine &engine) : e_(engine) {}
Logger::~Logger() = default;

void Logger::writeLog(const QString &kind, const QString &text, int level, const QString &timestamp)
{
}

void Logger::trimLogFile(const QString &path)
{
}

void Logger::clearLogs()
{
}

} // namespace corvd
