// JournalSift: copies the lines of a log that hold one of several search
// strings into a result file, which it extends or replaces.
#pragma once

#include "plugins/framework/SetupForm.h"

#include <QByteArray>
#include <functional>

namespace corvane::plugins::journalsift {

using namespace corvane::plugin;

// Parameters: 1 file to read, 2 search strings separated by ";", 3 result
// file, 4 "0" replaces the result file, anything else appends to it.
class JournalSiftCommand : public Command {
public:
    Identity identity() const override;
    void work(Work &w, const QStringList &data) override;
    std::optional<QStringList> setup(const SetupContext &context, const QStringList &data) override;
};

// The setup dialog frmCommandJournalSift.
FormSpec setupForm();

// Reads the file at logPath and hands every line that holds one of entries
// (ignoring case) to hit, once for every entry it holds, in file order.
// An empty entry is held by every line that is not empty. between() runs
// after every 16 MB or so of lines, and at the end. Throws RunError when the
// file cannot be read.
void siftFile(const QString &logPath, const QStringList &entries,
              const std::function<void(const char *line, qsizetype length, int copies)> &hit,
              const std::function<void()> &between);

} // namespace corvane::plugins::journalsift
