#include "daemon/Placeholders.h"

#include "daemon/Engine.h"

namespace corvd {

Placeholders::Placeholders(Engine &engine) : e_(engine) {}
Placeholders::~Placeholders() = default;

QString Placeholders::substituteVariables(const QString &text)
{
    return {};
}

} // namespace corvd
