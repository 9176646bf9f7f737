// ClockFetch: reads a server's time, can set this computer's clock to it
// and store its date and time in script variables.
#pragma once

#include "NetworkShell.h"

#include <QDateTime>
#include <QLocale>
#include <functional>

namespace corvane::plugins::clockfetch {

using namespace corvane::plugin;

// Parameters: 1 time server ("host" or "host:port"), 2 set the clock "1",
// 3 store the date "1", 4 its variable 1..15, 5 its scope ("GLOBAL" or
// other), 6 store the time "1", 7 its variable, 8 its scope, 9 date
// pattern, 10 time pattern.
class ClockFetchCommand : public corvane::plugin::network::NetworkCommand {
public:
    Identity identity() const override;

protected:
    void run(Work &w, const QStringList &data) override;
    std::optional<QStringList> edit(const SetupContext &context, const QStringList &data) override;
};

// Sets the computer's clock to `when`; false with the reason in *error.
// Tests replace it so that the real clock is never touched.
using ClockSetter = std::function<bool(const QDateTime &when, QString *error)>;
ClockSetter &clockSetter();
bool setSystemClock(const QDateTime &when, QString *error);

// How long the server may take to answer, in milliseconds.
inline constexpr int kAnswerTimeoutMs = 4000;

// A date-time pattern of "dd", "ddd", "dddd", "mm" (minutes right after an
// hour), "mmm", "mmmm", "yy", "yyyy", "hh", "nn", "ss" (and their one-letter
// forms without leading zero); other characters are copied.
QString formatDateTime(const QString &pattern, const QDateTime &when, const QLocale &locale = QLocale::system());

// The setup dialog frmCommandClockFetch.
FormSpec setupForm();

} // namespace corvane::plugins::clockfetch
