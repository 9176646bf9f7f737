/*
 * Builds a toolbox that answers its version and counts normally but throws from message(), data(),
 * execute() and most of moduleInfo(). It mixes ToolboxError, bare ints and std::runtime_error, so
 * a caller that catches one family of exceptions still meets the others.
 */
#include "Rogue.h"

#include "tests/support/NullToolbox.h"

#include <stdexcept>

using namespace corvane::plugin;

namespace {

// A plug-in whose members fail in every way they can.
class RogueToolbox : public corvtest::NullToolbox {
public:
    QString version() const override { return QStringLiteral("1.0.0"); }
    int messageCount() const override { return 1; }
    MessageType message(int) const override { throw ToolboxError("no such message"); }
    int moduleCount() const override { return 2; }
    ModType moduleInfo(int index) const override
    {
        // moduleCount() promises two entries, so a host that lists them gets RogueOne for 1 and a
        // throw for 2.
        if (index == 1)
            return ModType{QStringLiteral("RogueOne"), {}, {}, QStringLiteral("Tools"), {}, {}, {}};
        throw 42; // not even an exception class
    }
    QString data(int) const override { throw ToolboxError("no data"); }
    void execute(const QString &, const QStringList &data) override
    {
        if (data.value(1) == QLatin1String("int"))
            throw 7;
        throw std::runtime_error("rogue failure");
    }
};

} // namespace

std::unique_ptr<Toolbox> RogueFactory::createToolbox() { return std::make_unique<RogueToolbox>(); }
