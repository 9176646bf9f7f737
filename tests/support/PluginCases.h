// Runs one plug-in command on a table of cases, the way a host runs it.
//
// Each case gets fresh module data and its own temporary folder; "{tmp}"
// in any text of a case (parameters, file names, contents, messages,
// variables) stands for that folder. No daemon is registered, so the
// command's messages are kept and compared in order as "level|text".
//
//   const corvtest::PluginCase cases[] = {
//       {.name = "copies into new folders",
//        .params = {"{tmp}/in/a.txt", "{tmp}/out/a.txt", "0", "1"},
//        .filesBefore = {{"in/a.txt", "payload"}},
//        .autoLog = true,
//        .messages = {"0|Created directory [{tmp}/out]", "0|Copying file ..."},
//        .filesAfter = {{"out/a.txt", "payload"}, {"in/a.txt", "payload"}}},
//       {.name = "missing source", .params = {"{tmp}/none", "{tmp}/t", "1", "0"},
//        .messages = {"1|WARNING_DUPLICATE: Sourcefile [{tmp}/none] not found!"},
//        .filesAfter = {{"t", std::nullopt}}},
//   };
//   DuplicateCommand command;
//   corvtest::runPluginCases(command, "Duplicate", cases);
//
// Fields a case leaves out are not checked, except `error` (default: no
// failure) and `messages` (checked whenever the case lists any or sets
// `noMessages`). For a check the table cannot express, run() answers the
// outcome of one call.
#pragma once

#include "plugins/framework/ToolboxModule.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <optional>
#include <span>

namespace corvtest {

struct PluginCase {
    const char *name = "";
    QStringList params;                                 // parameters 1..n
    std::map<QString, QByteArray> filesBefore;          // relative path -> content
    bool autoLog = false;
    bool error = false;                                 // the command's failure flag
    QStringList messages;                               // "level|text", in order
    bool noMessages = false;                            // expect no message at all
    std::map<QString, std::optional<QByteArray>> filesAfter; // nullopt: must not exist
    std::map<int, QString> localVariables;              // variable number 1..16 -> value
    std::map<int, QString> globalVariables;
};

// What one call of the command left behind.
struct PluginOutcome {
    bool error = false;
    QStringList messages;                        // "level|text"
    std::map<int, QString> localVariables;       // numbers 1..16 that were written
    std::map<int, QString> globalVariables;
};

// Runs the command once with params (1..n) on fresh module data; a
// registry (e.g. holding "corvd.HostEvents" over a test clock) is handed to
// the command as a daemon's would be; now, when set, is the module's clock.
PluginOutcome runPlugin(corvane::plugin::Command &command, const QString &module, const QStringList &params,
                        bool autoLog = false, corvane::plugin::ObjectRegistry *registry = nullptr,
                        std::function<QDateTime()> now = {});
inline PluginOutcome runPlugin(corvane::plugin::Command &command, const QString &module, const QStringList &params,
                               bool autoLog, std::function<QDateTime()> now)
{
    return runPlugin(command, module, params, autoLog, nullptr, std::move(now));
}

// Runs every case (each under SCOPED_TRACE of its name) and checks it.
void runPluginCases(corvane::plugin::Command &command, const QString &module, std::span<const PluginCase> cases);

} // namespace corvtest
