// CurlSession against a real FTP server on 127.0.0.1.
#include "platform/CurlSession.h"
#include "tests/support/LocalServer.h"
#include "tests/support/TempFolder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using corvane::platform::CurlSession;

namespace {

// Fetches a 300 KiB file from a local FTP server through CurlSession to check connection reuse,
// error results and aborting from the host's callback. fetch() only prepares a request; the test
// then calls perform(), during which libcurl hands the data piece by piece to this function. It
// returns the number of bytes taken, because libcurl treats any other number as a write error.
size_t collect(char *data, size_t size, size_t n, void *out)
{
    static_cast<QByteArray *>(out)->append(data, qsizetype(size * n));
    return size * n;
}

class CurlSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        corvtest::writeFile(tmp.filePath("root/a.bin"), QByteArray(300 * 1024, 'a'));
    }
    void fetch(CurlSession &s, const QString &name, QByteArray *out)
    {
        // Clears the options of the request before but keeps the open connections, on which the
        // reuse test depends. libcurl copies the URL, so `url` may go, but `out` must live until
        // perform() has returned.
        s.reset();
        const QByteArray url = QStringLiteral("ftp://127.0.0.1:%1/%2").arg(server.port()).arg(name).toUtf8();
        curl_easy_setopt(s.handle(), CURLOPT_URL, url.constData());
        curl_easy_setopt(s.handle(), CURLOPT_USERPWD, "u:secret");
        curl_easy_setopt(s.handle(), CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(s.handle(), CURLOPT_WRITEDATA, out);
    }
    QTemporaryDir tmp;
    corvtest::FtpServer server;
};

TEST_F(CurlSessionTest, RequestsOfOneSessionShareOneConnection)
{
    ASSERT_TRUE(server.start(tmp.filePath("root"), {"u:secret"})) << server.failure().toStdString();
    CurlSession s;
    long firstConnects = 0;
    for (int i = 0; i < 2; ++i) {
        QByteArray got;
        fetch(s, "a.bin", &got);
        const CurlSession::Result r = s.perform();
        ASSERT_TRUE(r.ok) << r.description.toStdString();
        EXPECT_EQ(got.size(), 300 * 1024);
        long connects = -1;
        curl_easy_getinfo(s.handle(), CURLINFO_NUM_CONNECTS, &connects);
        // The first request opens the control and a data connection, the
        // second only a data connection.
        if (i == 0)
            firstConnects = connects;
        else
            EXPECT_EQ(connects, firstConnects - 1);
    }
    // The same session goes on to a missing file, so the error is reported over a connection that
    // has just worked.
    QByteArray got;
    fetch(s, "missing.bin", &got);
    const CurlSession::Result r = s.perform();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, CURLE_REMOTE_FILE_NOT_FOUND);
    EXPECT_FALSE(r.description.isEmpty());
}

TEST_F(CurlSessionTest, TheHostIsServedDuringASlowTransferAndCanAbortIt)
{
    // The rate limit makes the transfer last long enough for the callback to be called ten times.
    ASSERT_TRUE(server.start(tmp.filePath("root"), {"u:secret"}, 64 * 1024)) << server.failure().toStdString();
    int served = 0;
    // Returns false on the tenth call, since 10 < 10 fails. That `served` is exactly 10 shows that
    // it is not called again after the abort.
    CurlSession s([&] { return ++served < 10; });
    QByteArray got;
    fetch(s, "a.bin", &got);
    const CurlSession::Result r = s.perform();
    EXPECT_EQ(served, 10);
    EXPECT_TRUE(r.aborted);
    EXPECT_FALSE(r.ok);
    EXPECT_LT(got.size(), 300 * 1024);
}

} // namespace
