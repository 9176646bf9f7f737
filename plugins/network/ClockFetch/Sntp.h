// A server's time through SNTP: one request over UDP, answered within a
// few seconds, while the host's events keep flowing.
#pragma once

#include "ServerName.h"

#include <QByteArray>
#include <QDateTime>
#include <functional>
#include <optional>

namespace corvane::plugins::network {

inline constexpr quint16 kSntpPort = 123;

// NTP timestamps: seconds since 1900 (the era after 2036 included) and a
// binary fraction, as the 8 bytes of a packet hold them.
QDateTime ntpToDateTime(const QByteArray &eightBytes);
QByteArray dateTimeToNtp(const QDateTime &when);

// A client request whose transmit field holds `nonce`, and the server time
// from a reply to it (nothing for a reply that is not a server's answer to
// that request, or a "kiss of death").
QByteArray sntpRequest(const QByteArray &nonce);
std::optional<QDateTime> sntpReplyTime(const QByteArray &reply, const QByteArray &nonce);

// Serves the caller's events for up to ms, ending early once done() holds;
// false when the caller must stop.
using SntpWait = std::function<bool(int ms, const std::function<bool()> &done)>;

// Asks the server, waiting through `wait`. The UTC time, or nothing with
// the reason.
std::optional<QDateTime> fetchSntpTime(const ServerName &server, const SntpWait &wait, int timeoutMs,
                                       QString *error);

} // namespace corvane::plugins::network
