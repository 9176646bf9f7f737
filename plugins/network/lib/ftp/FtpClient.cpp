#include "FtpClient.h"
#include "FtpGateway.h"
#include "NetworkShell.h"

#include "core/FileSystem.h"
#include "core/StagedFiles.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::plugin::ftp {

const QStringList &proxyKindNames()
{
    static const QStringList names{"None", "Socks V4", "Socks V5", "SITE Hostname ", "USER Logon",
                                   "USER No Logon ", "OPEN", "Pipe"};
    return names;
}

namespace {

// Large buffers: fewer callbacks and system calls on big files.
constexpr long kBufferBytes = 512 * 1024;

// Answering less than it was given ends the transfer: a listing that
// passes a limit is not read on.
size_t toListing(char *data, size_t size, size_t n, void *out)
{
    return static_cast<ListingReader *>(out)->feed(data, qsizetype(size * n)) ? size * n : 0;
}

// Past the size the server announced for a file (its listing, its answer
// to SIZE) a download may grow by as much again, or by kGrowthBytes where
// that is more: a file that grew since the listing comes whole, and a server
// that never ends the data fills neither the disk nor the time.
constexpr qint64 kGrowthBytes = qint64(64) << 20;

struct Download {
    int fd = -1;
    qint64 written = 0;
    qint64 announced = 0;
    // How long the data may go on once it has passed the announced size.
    qint64 graceMs = 0;
    QElapsedTimer past;
    // Why this side ended the transfer.
    QString refused;

    qint64 cap() const
    {
        const qint64 growth = std::max(announced, kGrowthBytes);
        return announced > std::numeric_limits<qint64>::max() - growth ? std::numeric_limits<qint64>::max()
                                                                       : announced + growth;
    }
};

size_t toFile(char *data, size_t size, size_t n, void *out)
{
    auto *d = static_cast<Download *>(out);
    size_t left = size * n;
    if (d->written + qint64(left) > d->cap()) {
        d->refused = QStringLiteral("The server sends more than %1 bytes of a file of %2 bytes")
                         .arg(d->cap())
                         .arg(d->announced);
        return 0; // curl ends the transfer with a write error
    }
    if (d->written + qint64(left) > d->announced) {
        if (!d->past.isValid()) {
            d->past.start();
        } else if (d->past.elapsed() > d->graceMs) {
            d->refused = QStringLiteral("The server has sent %1 bytes of a file of %2 bytes and does not end")
                             .arg(d->written)
                             .arg(d->announced);
            return 0;
        }
    }
    while (left > 0) {
        const ssize_t w = ::write(d->fd, data, left);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            d->refused = QStringLiteral("Cannot write the file [%1]").arg(corvane::fs::errorText(errno));
            return 0;
        }
        data += w;
        left -= size_t(w);
        d->written += w;
    }
    return size * n;
}

// The control connection's replies: the answer to SIZE ("213 <bytes>") says
// how large the file is now, which for a link the listing does not.
size_t fromControl(char *data, size_t size, size_t n, void *out)
{
    auto *d = static_cast<Download *>(out);
    const QByteArray line = QByteArray::fromRawData(data, qsizetype(size * n)).trimmed();
    if (line.startsWith("213 ")) {
        bool ok = false;
        const qint64 bytes = line.mid(4).trimmed().toLongLong(&ok);
        if (ok && bytes > d->announced)
            d->announced = bytes;
    }
    return size * n;
}

size_t fromFile(char *data, size_t size, size_t n, void *in)
{
    const int fd = *static_cast<int *>(in);
    for (;;) {
        const ssize_t r = ::read(fd, data, size * n);
        if (r < 0 && errno == EINTR)
            continue;
        return r < 0 ? CURL_READFUNC_ABORT : size_t(r);
    }
}

// Failures after which the control connection is gone.
bool losesConnection(CURLcode c)
{
    switch (c) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_LOGIN_DENIED:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_PROXY:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_ACCEPT_FAILED:
        return true;
    default:
        return false;
    }
}

// Names that go to the server as part of a command line must neither end
// it nor carry any other control character (a terminal's escape, a server's
// Telnet signal): such a name is refused before anything is sent.
void refuseControlCharacters(const QString &name)
{
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw FtpFailure(QStringLiteral("The name holds a control character: refused"));
}

// A host name as it goes into an address and a command line.
void checkHost(const QString &host, const QString &what)
{
    if (host.isEmpty() || host.contains(QLatin1Char('/')) || host.contains(QLatin1Char('@')))
        throw FtpFailure(QStringLiteral("Invalid %1 [%2]").arg(what, host));
    ftp::refuseLineBreaks(host, what);
}

} // namespace

FtpClient::FtpClient(platform::CurlSession::Serve serve) : session_(std::move(serve))
{
    session_.setFloor(network::serverFloor());
}

FtpClient::~FtpClient() { logout(); }

void FtpClient::prepare(const QByteArray &url)
{
    session_.reset();
    CURL *h = session_.handle();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_USERNAME, user_.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password_.constData());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(timeoutMs));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long((timeoutMs + 999) / 1000));
    curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, long(timeoutMs));
    // A data connection that moves nothing for the whole time-out ends;
    // one that trickles, the floor on progress ends (serverFloor).
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long((timeoutMs + 999) / 1000));
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kBufferBytes);
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kBufferBytes);
    if (gateway_) {
        gateway_->install(h);
        // curl's control connection ends at the relay on the loopback
        // address: passive data connections go where the proxy's PASV reply
        // says (EPSV names no address), active ones are announced on our
        // address at the proxy.
        curl_easy_setopt(h, CURLOPT_FTP_USE_EPSV, 0L);
        curl_easy_setopt(h, CURLOPT_FTP_SKIP_PASV_IP, 0L);
        if (!passive) {
            const QByteArray address = gateway_->localAddress();
            curl_easy_setopt(h, CURLOPT_FTPPORT, address.isEmpty() ? "-" : address.constData());
        }
    } else if (!passive) {
        curl_easy_setopt(h, CURLOPT_FTPPORT, "-");
    }
    if (proxy.type == Socks4 || proxy.type == Socks5) {
        const QByteArray host = proxy.host.toUtf8();
        curl_easy_setopt(h, CURLOPT_PROXY, host.constData());
        curl_easy_setopt(h, CURLOPT_PROXYPORT, long(proxy.port > 0 ? proxy.port : 1080));
        curl_easy_setopt(h, CURLOPT_PROXYTYPE, long(proxy.type == Socks4 ? CURLPROXY_SOCKS4 : CURLPROXY_SOCKS5));
        const QByteArray pu = proxy.user.toUtf8(), pp = proxy.password.toUtf8();
        curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, pu.constData());
        if (proxy.type == Socks5)
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, pp.constData());
    } else {
        curl_easy_setopt(h, CURLOPT_PROXY, "");
    }
}

void FtpClient::run(const char *what)
{
    (void)what;
    const platform::CurlSession::Result r = session_.perform();
    if (!r.ok)
        fail(r);
}

void FtpClient::fail(const platform::CurlSession::Result &r)
{
    // A gateway that refused its commands tells why better than curl can.
    const QString gatewayFailure = gateway_ && !r.aborted ? gateway_->failure() : QString();
    if (r.aborted || losesConnection(r.code) || !gatewayFailure.isEmpty())
        logout();
    throw FtpFailure(gatewayFailure.isEmpty() ? r.description : gatewayFailure);
}

void FtpClient::login(const QString &host, const QString &user, const QString &password, int port)
{
    if (proxy.type > Pipe || proxy.type < NoProxy)
        throw FtpFailure(QStringLiteral("Unknown proxy kind [%1]").arg(proxy.type));
    // Everything is checked before anything is sent.
    checkHost(host, QStringLiteral("host name"));
    if (port < 1 || port > 65535)
        throw FtpFailure(QStringLiteral("Invalid port [%1]").arg(port));
    ftp::refuseLineBreaks(user, QStringLiteral("user name"));
    ftp::refuseLineBreaks(password, QStringLiteral("password"));
    if (proxy.type >= SiteHostname)
        checkHost(proxy.host, QStringLiteral("proxy host name"));
    const GatewayPlan plan = gatewayPlan(proxy, host, port, user);
    logout();
    const QString h = plan.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + plan.host + QLatin1Char(']')
                                                           : plan.host;
    base_ = QStringLiteral("ftp://%1:%2").arg(h).arg(plan.port).toUtf8();
    user_ = plan.user.toUtf8();
    password_ = password.toUtf8();
    if (!plan.steps.empty()) {
        gateway_ = std::make_unique<GatewayConnection>(plan.steps, plan.host, plan.port, timeoutMs);
        GatewayConnection *g = gateway_.get();
        session_.setPump([g] { return g->wanted(); }, [g] { g->pump(); });
    }
    dir_.clear();
    prepare(base_ + '/');
    curl_easy_setopt(session_.handle(), CURLOPT_NOBODY, 1L);
    run("login");
    state_ = 2;
}

QByteArray FtpClient::dirUrl() const
{
    QByteArray url = base_ + '/';
    // "%2F" starts an absolute path; other segments follow curl's CWDs.
    if (dir_.startsWith(QLatin1Char('/')))
        url += "%2F";
    const QStringList parts = dir_.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        url += platform::CurlSession::escape(corvane::fs::encodeName(p));
        url += '/';
    }
    if (dir_.startsWith(QLatin1Char('/')) && parts.isEmpty())
        url += '/';
    return url;
}

QByteArray FtpClient::fileUrl(const QString &name) const
{
    return dirUrl() + platform::CurlSession::escape(corvane::fs::encodeName(name));
}

void FtpClient::changeDirectory(const QString &path)
{
    refuseControlCharacters(path);
    const QString previous = dir_;
    dir_ = path;
    prepare(dirUrl());
    curl_easy_setopt(session_.handle(), CURLOPT_NOBODY, 1L);
    try {
        run("cwd");
    } catch (...) {
        dir_ = previous;
        throw;
    }
}

Listing FtpClient::list()
{
    ListingReader reader;
    prepare(dirUrl());
    curl_easy_setopt(session_.handle(), CURLOPT_TRANSFERTEXT, 1L);
    curl_easy_setopt(session_.handle(), CURLOPT_WRITEFUNCTION, toListing);
    curl_easy_setopt(session_.handle(), CURLOPT_WRITEDATA, &reader);
    const platform::CurlSession::Result r = session_.perform();
    Listing listing = reader.finish();
    if (!listing.refused.isEmpty()) {
        // The data connection was cut mid-reply: the control connection
        // cannot be trusted to be in step any more.
        logout();
        throw FtpFailure(listing.refused);
    }
    if (!r.ok)
        fail(r);
    return listing;
}

qint64 FtpClient::get(const QString &remote, const QString &local, bool replace, qint64 expectedSize, bool durable)
{
    if (transferType == 2)
        throw FtpFailure(QStringLiteral("EBCDIC transfers are not supported on this system"));
    refuseControlCharacters(remote);
    // Written without a name (or under the hidden name the other writers'
    // sweep clears) and named only when complete, so that neither the
    // target nor a hot folder ever sees half a file, nor a kill leaves one.
    corvane::fs::StagedFiles staged(durable, durable);
    QString error;
    Download d;
    d.fd = staged.begin(local, replace ? corvane::fs::StagedFiles::Placing::Replace
                                       : corvane::fs::StagedFiles::Placing::Keep,
                        &error);
    if (d.fd < 0)
        throw FtpFailure(error);
    ::fchmod(d.fd, corvane::fs::newFileMode());
    d.announced = std::max<qint64>(expectedSize, 0);
    d.graceMs = timeoutMs;
    prepare(fileUrl(remote));
    CURL *h = session_.handle();
    curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, long(transferType == 0));
    // curl would end the data after the bytes that SIZE or the reply to
    // RETR announce and call that complete: the copy ends only where the
    // server ends the data. The size is asked all the same, for the checks
    // below; a server that cannot tell it is no failure.
    curl_easy_setopt(h, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    const QByteArray askSize = "*SIZE " + corvane::fs::encodeName(remote);
    curl_slist *quote = curl_slist_append(nullptr, askSize.constData());
    curl_easy_setopt(h, CURLOPT_PREQUOTE, quote);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, fromControl);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &d);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, toFile);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &d);
    const platform::CurlSession::Result r = session_.perform();
    curl_slist_free_all(quote);
    if (!d.refused.isEmpty()) {
        // Ended from this side in the middle of the data: the control
        // connection is out of step.
        logout();
        throw FtpFailure(d.refused);
    }
    if (!r.ok)
        fail(r);
    // The bytes the server sent against the size it announced, both
    // counted on the server's side: in ASCII mode the line ends change on
    // the way (a server may add a CR to each, this side takes it away
    // again), so the file written here may well be shorter. Only a reply
    // shorter than the announced size is a copy cut off; a file that grew
    // since came whole.
    curl_off_t received = 0;
    curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &received);
    if (qint64(received) < d.announced)
        throw FtpFailure(QStringLiteral("Incomplete download: %1 of %2 bytes").arg(qint64(received)).arg(d.announced));
    if (!staged.place(&error))
        throw FtpFailure(QStringLiteral("Cannot store [%1] [%2]").arg(local, error));
    switch (staged.results().constFirst().outcome) {
    case corvane::fs::StagedFiles::Outcome::Placed:
        return d.written;
    case corvane::fs::StagedFiles::Outcome::Skipped:
        throw FtpFailure(QStringLiteral("Cannot store [%1] [Target already exists]").arg(local));
    case corvane::fs::StagedFiles::Outcome::ReadOnly:
        break;
    }
    throw FtpFailure(QStringLiteral("Cannot store [%1] [The file is read-only]").arg(local));
}

bool FtpClient::exists(const QString &name)
{
    prepare(fileUrl(name));
    curl_easy_setopt(session_.handle(), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(session_.handle(), CURLOPT_FILETIME, 1L);
    const platform::CurlSession::Result r = session_.perform();
    if (r.ok)
        return true;
    if (r.code == CURLE_REMOTE_FILE_NOT_FOUND || r.code == CURLE_FTP_COULDNT_RETR_FILE)
        return false;
    if (r.aborted || losesConnection(r.code))
        logout();
    throw FtpFailure(r.description);
}

QString FtpClient::put(const QString &remote, const QString &local)
{
    if (transferType == 2)
        throw FtpFailure(QStringLiteral("EBCDIC transfers are not supported on this system"));
    refuseControlCharacters(remote);
    QString name = remote;
    if (storeMode == 1) {
        // A name the directory does not hold yet: "<name>.1", "<name>.2", ...
        for (int i = 1; exists(name); ++i)
            name = remote + QLatin1Char('.') + QString::number(i);
    }
    const QByteArray path = corvane::fs::encodeName(local);
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FtpFailure(QStringLiteral("Cannot read [%1] [%2]").arg(local, corvane::fs::errorText(errno)));
    const off_t size = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, 0, SEEK_SET);
    prepare(fileUrl(name));
    CURL *h = session_.handle();
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_APPEND, long(storeMode == 2));
    curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, long(transferType == 0));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, fromFile);
    curl_easy_setopt(h, CURLOPT_READDATA, &fd);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
    try {
        run("put");
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return name;
}

void FtpClient::remove(const QString &remote)
{
    refuseControlCharacters(remote);
    prepare(dirUrl());
    const QByteArray command = "DELE " + corvane::fs::encodeName(remote);
    curl_slist *quote = curl_slist_append(nullptr, command.constData());
    curl_easy_setopt(session_.handle(), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(session_.handle(), CURLOPT_POSTQUOTE, quote);
    try {
        run("delete");
    } catch (...) {
        curl_slist_free_all(quote);
        throw;
    }
    curl_slist_free_all(quote);
}

void FtpClient::logout()
{
    session_.close();
    session_.setPump({}, {});
    gateway_.reset();
    state_ = 0;
}

} // namespace corvane::plugin::ftp
