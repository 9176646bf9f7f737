// A real FTP server over a temporary folder for the FTP plug-in tests:
// "root" is what the server shows (user "u", password "secret"), "local"
// the local side.
#pragma once

#include "tests/support/LocalServer.h"
#include "tests/support/PluginCases.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

class FtpCase : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(local());
        QDir().mkpath(root("in"));
    }
    void startServer(int rate = 0)
    {
        ASSERT_TRUE(server.start(root(), {"u:secret"}, rate)) << server.failure().toStdString();
    }
    QString root(const QString &rel = {}) const { return tmp.filePath("root/" + rel); }
    QString local(const QString &rel = {}) const { return tmp.filePath("local/" + rel); }
    QString port() const { return QString::number(server.port()); }
    void serverFile(const QString &rel, const QByteArray &content) { corvtest::writeFile(root(rel), content); }
    // `base` with the parameters `changes` replaced (1-based).
    static QStringList with(QStringList base, const std::map<int, QString> &changes)
    {
        for (const auto &[k, v] : changes)
            base[k - 1] = v;
        return base;
    }
    // Messages with the temporary folder and port shown as {tmp} and {port}.
    QStringList plain(QStringList messages) const
    {
        for (QString &m : messages)
            m.replace(tmp.path(), "{tmp}").replace(port(), "{port}");
        return messages;
    }

    QTemporaryDir tmp;
    corvtest::FtpServer server;
};
