#include "Rogue.h"

#include <stdexcept>

using namespace corvane::plugin;

namespace {

class RogueToolbox : public Toolbox {
public:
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
    QString version() const override { return QStringLiteral("1.0.0"); }
    int messageCount() const override { return 1; }
    MessageType message(int) const override { throw ToolboxError("no such message"); }
    int moduleCount() const override { return 2; }
    ModType moduleInfo(int index) const override
    {
        if (index == 1)
            return ModType{QStringLiteral("RogueOne"), {}, {}, QStringLiteral("Tools"), {}, {}};
        throw 42; // not even an exception class
    }
    int dataCount() const override { return 0; }
    QString data(int) const override { throw ToolboxError("no data"); }
    VarType localVar(int) const override { return {}; }
    VarType globalVar(int) const override { return {}; }
    void setLocalConstants(const QStringList &) override {}
    void setGlobalConstants(const QStringList &) override {}
    void setup(const QString &, const QStringList &) override {}
    void execute(const QString &, const QStringList &data) override
    {
        if (data.value(1) == QLatin1String("int"))
            throw 7;
        throw std::runtime_error("rogue failure");
    }
};

} // namespace

std::unique_ptr<Toolbox> RogueFactory::createToolbox() { return std::make_unique<RogueToolbox>(); }
