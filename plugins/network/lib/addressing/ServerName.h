// A server as a script names it: "host" or "host:port" ("[v6]:port" for an
// IPv6 address), the protocol's usual port applying when none is given.
#pragma once

#include <QString>
#include <optional>

namespace corvane::plugins::network {

struct ServerName {
    QString host;
    quint16 port = 0;
};

// Nothing (with the reason in *error) for anything but a host name, an IPv4
// or a bracketed IPv6 address with an optional port 1..65535: the name goes
// to the resolver as one value and can carry nothing else.
std::optional<ServerName> parseServerName(const QString &text, quint16 defaultPort, QString *error = nullptr);

} // namespace corvane::plugins::network
