// Placeholder substitution in parameter texts.
#pragma once

#include "daemon/State.h"

#include <QString>
#include <array>

namespace corvd {

class Engine;

class Placeholders {
public:
    explicit Placeholders(Engine &engine);
    ~Placeholders();

    QString substituteVariables(const QString &text);

private:
    Engine &e_;
};

} // namespace corvd
