/*
 * Splits a server text into host and port and checks both. Bracketed text must hold an IPv6
 * address; anything else is cut at its first colon and must look like a host name, a form that
 * dotted IPv4 also fits.
 */
#include "ServerName.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace corvane::plugins::network {

std::optional<ServerName> parseServerName(const QString &text, quint16 defaultPort, QString *error)
{
    auto refuse = [&](const QString &why) -> std::optional<ServerName> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QString t = text.trimmed();
    ServerName out;
    out.port = defaultPort;
    QString portText;
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        if (close < 0)
            return refuse(QStringLiteral("invalid server name"));
        out.host = t.mid(1, close - 1);
        const QString rest = t.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return refuse(QStringLiteral("invalid server name"));
            portText = rest.mid(1);
        }
        if (QHostAddress(out.host).protocol() != QAbstractSocket::IPv6Protocol)
            return refuse(QStringLiteral("invalid server name"));
    } else {
        // An IPv6 address without brackets fails: "::1" leaves an empty host.
        const qsizetype colon = t.indexOf(QLatin1Char(':'));
        out.host = colon < 0 ? t : t.left(colon);
        if (colon >= 0)
            portText = t.mid(colon + 1);
        // Each label has one first character, never a hyphen, and up to 62 more, 63 in all.
        static const QRegularExpression name(
            QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_-]{0,62})(\\.[A-Za-z0-9_]([A-Za-z0-9_-]{0,62}))*\\.?$"));
        if (out.host.size() > 253 || !name.match(out.host).hasMatch())
            return refuse(QStringLiteral("invalid server name"));
    }
    // Null means no colon was given. "srv:" yields an empty but not null text, so it is refused
    // instead of getting the default port.
    if (!portText.isNull()) {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        // Checked before the cast, which would turn 65536 into 0.
        if (!ok || port < 1 || port > 65535)
            return refuse(QStringLiteral("invalid port"));
        out.port = quint16(port);
    }
    return out;
}

} // namespace corvane::plugins::network
