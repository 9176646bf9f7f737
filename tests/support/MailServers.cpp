#include "tests/support/MailServers.h"

namespace corvtest {

bool SmtpServer::start(const QString &folder, const QString &user, double slowSeconds)
{
    QStringList args{QStringLiteral(CORVANE_SOURCE_DIR "/tests/support/smtp_server.py"), QStringLiteral("--dir"),
                     folder};
    if (!user.isEmpty())
        args << QStringLiteral("--user") << user;
    if (slowSeconds > 0)
        args << QStringLiteral("--slow") << QString::number(slowSeconds);
    return LocalServer::start(QStringLiteral("/usr/bin/python3"), args);
}

} // namespace corvtest
