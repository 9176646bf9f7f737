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

    // Replaces every "<name>" of text by its value. When the substitution
    // fails, the error is logged, *ok (when given) becomes false and the
    // result is empty: the caller must not use it as a parameter.
    QString substituteVariables(const QString &text, bool *ok = nullptr);

    // Substitutes parameters 1..30 of a script line into out. Stops at the
    // first failure and answers false.
    bool substituteParams(const std::array<QString, kMaxParams + 1> &params,
                          std::array<QString, kMaxParams + 1> &out);

private:
    QString lookUp(const QString &name);
    const ScannedFile *currentFile(const DirwatcherRecord &dw) const;

    Engine &e_;
};

} // namespace corvd
