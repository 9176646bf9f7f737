// Placeholder substitution in parameter texts.
#pragma once

#include "core/Clock.h"
#include "daemon/Params.h"
#include "daemon/StateFwd.h"

#include <QString>
#include <array>

namespace corvd {

class Logger;
class ScriptRun;

class Placeholders {
public:
    Placeholders(DaemonState &st, corvane::Clock &clock, Logger &log);
    ~Placeholders();

    // Replaces every "<name>" of text by its value, taken from the run's
    // Dirwatcher and file. When the substitution fails, the error is logged,
    // *ok (when given) becomes false and the result is empty: the caller
    // must not use it as a parameter.
    // A text in another language than plain text gets each value put in
    // for that language (corvane::quoteParam), so that a value from outside
    // never becomes a command, an argument break or a key; the user's own
    // constants go in as written. A value that cannot be kept literal where
    // it stands fails the substitution, with the reason logged.
    QString substituteVariables(const ScriptRun &run, const QString &text, bool *ok = nullptr,
                                corvane::ParamLanguage language = corvane::ParamLanguage::Text);
    // The text as pieces: what the user wrote (constants and names that are
    // no placeholder included) and the values from outside. On failure the
    // error is logged and *ok becomes false.
    corvane::LinePieces pieces(const ScriptRun &run, const QString &text, bool *ok = nullptr);
    // Logs why a text of `run` that was put together from pieces cannot be
    // handed on (a value that would not stay literal there), as a failed
    // substitution is logged.
    void refuse(const ScriptRun &run, const QString &description);
    // The same for Dirwatcher `dirwatcher` outside a script: the target
    // folder of its rejected files while it is scanned.
    QString substituteVariables(int dirwatcher, const QString &text, bool *ok = nullptr);

    // Substitutes parameters 1..30 of a script line into out, each in its
    // language (none given: plain text). Stops at the first failure and
    // answers false.
    bool substituteParams(const ScriptRun &run, const Params &params,
                          Params &out,
                          const corvane::ParamLanguages *languages = nullptr);

private:
    QString substitute(int dirwatcher, bool withFile, const QString &text, bool *ok,
                       corvane::ParamLanguage language = corvane::ParamLanguage::Text);
    corvane::LinePieces pieces(int dirwatcher, bool withFile, const QString &text);
    void fail(int dirwatcher, const QString &description, bool *ok);
    // The value of a placeholder. *userText true for a constant, and for a
    // name that is none (it then stays as written).
    QString lookUp(int dirwatcher, bool withFile, const QString &name, bool *userText = nullptr);

    DaemonState &st_;
    corvane::Clock &clock_;
    Logger &log_;
};

} // namespace corvd
