/*
 * Runs a plug-in command inside the test process and compares what it left behind with a table.
 * runPlugin() makes one call on new module data and copies the error flag, messages and written
 * variables into a PluginOutcome before that data goes away. runPluginCases() wraps it for each
 * case: it creates a folder, writes the input files, runs the command, then checks outcome and
 * files. The command object itself is shared by all cases, so state it keeps would carry over.
 */
#include "tests/support/PluginCases.h"

#include "tests/support/TempFolder.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace corvtest {

using namespace corvane::plugin;

PluginOutcome runPlugin(Command &command, const QString &module, const QStringList &params, bool autoLog,
                        ObjectRegistry *registry, std::function<QDateTime()> now)
{
    ModuleState state; // no daemon: messages are kept
    state.registry = registry;
    state.now = std::move(now);
    ToolboxObject tb(state, command);
    tb.init();
    tb.setAutoLog(autoLog);
    // The empty string fills index 0, so that parameter n sits at index n: {"a", "b"} is passed as
    // {"", "a", "b"}.
    tb.execute(module, QStringList{QString()} + params);
    PluginOutcome out;
    out.error = tb.error();
    for (int i = 0; i < tb.messageCount(); ++i)
        out.messages << QStringLiteral("%1|%2").arg(tb.message(i).Mtype).arg(tb.message(i).Message);
    // The toolbox counts variables from 0 and the outcome from 1, so index 0 is reported as number
    // 1. Variables not in use get no entry.
    for (int i = 0; i < 16; ++i) {
        if (const VarType v = tb.localVar(i); v.Use)
            out.localVariables[i + 1] = v.Value;
        if (const VarType v = tb.globalVar(i); v.Use)
            out.globalVariables[i + 1] = v.Value;
    }
    return out;
}

void runPluginCases(Command &command, const QString &module, std::span<const PluginCase> cases)
{
    for (const PluginCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        // A failed ASSERT returns from the function, so the remaining cases are not run.
        ASSERT_TRUE(tmp.isValid());
        auto expand = [&](QString text) { return text.replace(QStringLiteral("{tmp}"), tmp.path()); };
        auto expandAll = [&](QStringList list) {
            for (QString &t : list)
                t = expand(t);
            return list;
        };
        auto expandVars = [&](const std::map<int, QString> &vars) {
            std::map<int, QString> out;
            for (const auto &[number, value] : vars)
                out[number] = expand(value);
            return out;
        };
        // Contents are bytes: text that is not UTF-8 stays as written.
        auto expandBytes = [&](QByteArray bytes) { return bytes.replace("{tmp}", tmp.path().toUtf8()); };
        for (const auto &[rel, content] : c.filesBefore)
            writeFile(tmp.filePath(expand(rel)), expandBytes(content));

        const PluginOutcome out = runPlugin(command, module, expandAll(c.params), c.autoLog);

        EXPECT_EQ(out.error, c.error);
        if (!c.messages.isEmpty() || c.noMessages) {
            EXPECT_EQ(out.messages, expandAll(c.messages));
        }
        for (const auto &[rel, content] : c.filesAfter) {
            const QString path = tmp.filePath(expand(rel));
            SCOPED_TRACE(rel.toStdString());
            // No content means the path must be absent; an empty byte array instead demands an
            // existing, empty file.
            if (!content) {
                EXPECT_FALSE(QFileInfo::exists(path));
                continue;
            }
            EXPECT_TRUE(QFileInfo(path).isFile());
            EXPECT_EQ(readFile(path), expandBytes(*content));
        }
        if (!c.localVariables.empty()) {
            // The whole map is compared, so a variable that was written but is not listed fails
            // the case too.
            EXPECT_EQ(out.localVariables, expandVars(c.localVariables));
        }
        if (!c.globalVariables.empty()) {
            EXPECT_EQ(out.globalVariables, expandVars(c.globalVariables));
        }
    }
}

} // namespace corvtest
