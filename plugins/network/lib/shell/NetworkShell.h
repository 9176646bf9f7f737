// The shell every network plug-in is built on.
//
// A network command derives from NetworkCommand: it names itself, runs its
// worker in run() and edits its line in edit(). The shell keeps what the
// framework's boundary promises for both calls: nothing thrown reaches the
// host. A worker's failure becomes "ERROR_<TAG>: description" at level 2
// with the error flag set (framework); a setup whose line holds a number
// that does not convert leaves the line unchanged.
//
// Working values (the connection values a dialog and a run share) are
// members of the command: one command object lives as long as its library
// stays loaded, across the many Toolbox objects the hosts create.
#pragma once

#include "platform/CurlSession.h"
#include "plugins/framework/SetupForm.h"

namespace corvane::plugin::network {

using namespace corvane::plugin;

// The identity of a network command ("Network", icons after its name).
Identity networkIdentity(const QString &moduleName);

class NetworkCommand : public Command {
public:
    void work(Work &w, const QStringList &data) final { run(w, data); }
    std::optional<QStringList> setup(const SetupContext &context, const QStringList &data) final;

protected:
    virtual void run(Work &w, const QStringList &data) = 0;
    virtual std::optional<QStringList> edit(const SetupContext &context, const QStringList &data) = 0;
};

// Whole numbers in script parameters: the text must be a decimal number
// (blanks around it allowed) within the range, else RunError names the
// parameter ("<Port>") and the text.
int toInt16(const QString &text, const QString &what);
qint32 toInt32(const QString &text, const QString &what);
int toNumber(const QString &text, const QString &what, qint64 minimum, qint64 maximum);
// A server or proxy port: 1 to 65535.
int toPort(const QString &text, const QString &what);

// A flag as a run reads it: off only for exactly "0".
inline bool runFlag(const QString &text) { return text != QLatin1String("0"); }
// A flag as Setup reads it: "0" off, "1" on, any other text keeps `current`.
inline bool setupFlag(const QString &text, bool current)
{
    return text == QLatin1String("0") ? false : text == QLatin1String("1") ? true : current;
}

// Setup's reading of a line: only a non-empty parameter replaces its
// working value; a number that does not convert throws RunError.
class SetupReader {
public:
    explicit SetupReader(const QStringList &data) : d_(data) {}
    void text(int k, QString &value) const;
    void number(int k, int &value, const QString &what, qint64 minimum, qint64 maximum) const;
    void flag(int k, bool &value) const { value = setupFlag(d_.value(k), value); }

private:
    const QStringList &d_;
};

// What CurlSession asks between slices: the host serves its events; false
// once the host asked the command to stop.
platform::CurlSession::Serve hostServe(Work &w);

// The floor on progress every server connection keeps (FTP, SMTP, IMAP,
// POP3): in each 30 s of a request at least 1 KiB moves. A server that is
// working answers well within that, a link at modem speed moves far more,
// and a peer that goes silent or trickles (a byte every second or two) is
// given up one window after it began to, two at the most: within a minute,
// where it would otherwise hold the daemon as long as it likes.
inline constexpr int kServerFloorWindowMs = 30000;
inline constexpr qint64 kServerFloorBytes = 1024;
static_assert(2 * kServerFloorWindowMs <= 60000, "a trickling server is given up within a minute");
// The floor in force: the one above; tests shorten it.
platform::ProgressFloor &serverFloor();

// "<unknown>" or the whole kBps of bytes moved in the whole seconds given.
QString rateText(qint64 bytes, qint64 seconds);

} // namespace corvane::plugin::network
