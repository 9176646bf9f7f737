// A plug-in object whose members do nothing: test fakes override only the
// members they give a behaviour.
#pragma once

#include "plugins/framework/Toolbox.h"

namespace corvtest {

// Answers every query with an empty, zero or false value and ignores whatever it is given, so a
// derived fake starts out as a plug-in without messages, modules, data or errors. Nothing is
// stored: a value passed to a setter does not come back from its getter, and execute() leaves
// error() false.
struct NullToolbox : corvane::plugin::Toolbox {
    QString gInfo() const override { return {}; }
    void setGInfo(const QString &) override {}
    QString gAuthor() const override { return {}; }
    void setGAuthor(const QString &) override {}
    void init() override {}
    void setLeft(int) override {}
    void setTop(int) override {}
    void setAutoLog(bool) override {}
    QString info() const override { return {}; }
    QString author() const override { return {}; }
    bool error() const override { return false; }
    QString version() const override { return {}; }
    // A count of zero keeps a loop over the messages from asking for one; message() still answers
    // any index with an empty entry.
    int messageCount() const override { return 0; }
    corvane::plugin::MessageType message(int) const override { return {}; }
    int moduleCount() const override { return 0; }
    corvane::plugin::ModType moduleInfo(int) const override { return {}; }
    int dataCount() const override { return 0; }
    QString data(int) const override { return {}; }
    corvane::plugin::VarType localVar(int) const override { return {}; }
    corvane::plugin::VarType globalVar(int) const override { return {}; }
    void setLocalConstants(const QStringList &) override {}
    void setGlobalConstants(const QStringList &) override {}
    void setup(const QString &, const QStringList &) override {}
    void execute(const QString &, const QStringList &) override {}
};

} // namespace corvtest
