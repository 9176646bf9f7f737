/*
 * Receives the manager's datagrams over UDP, answers them and sends the daemon's own records. An
 * arriving datagram passes the sender check, is unscrambled, makes its sender the peer for
 * replies, and then either ends a wait as an acknowledgement or is acknowledged and dispatched as
 * a request. For sending, sendRemoteMessage writes a record and then reads the socket itself until
 * the receiving path sets replied_. Requests can therefore be handled inside such a wait, and
 * sends can nest, sharing replied_, waitedSeconds_ and the one timer. Nothing goes in or out until
 * bindRemoteSocket has bound a socket.
 */
#include "daemon/RemoteServer.h"

#include "core/Protocol.h"
#include "core/SettingsStore.h"
#include "daemon/AccessControl.h"
#include "daemon/ConfigTransfer.h"
#include "daemon/Logger.h"
#include "daemon/Processing.h"
#include "daemon/State.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace corvd {

using namespace corvane;

namespace proto = corvane::proto;

namespace {
constexpr LogKind kSystem = LogKind::System;
// Refused senders are remembered for this long so that each one is logged
// at most once in it; the table is bounded so that traffic with forged
// addresses cannot grow it without end.
constexpr int kRefusedLogIntervalSecs = 60;
constexpr int kRefusedTableLimit = 4096;
} // namespace

RemoteServer::RemoteServer(DaemonState &st, corvane::Clock &clock, Logger &log, Processing &processing,
                           AccessControl &access, ConfigTransfer &transfer, corvane::SettingsStore &registry,
                           bool serviceBuild, std::function<bool()> exitRequested)
    : st_(st), clock_(clock), log_(log), processing_(processing), access_(access), transfer_(transfer),
      registry_(registry), serviceBuild_(serviceBuild), exitRequested_(std::move(exitRequested))
{
    // Counts seconds only while sendRemoteMessage keeps the timer started.
    comTimer_ = clock_.makeTimer([this] { ++waitedSeconds_; });
}

RemoteServer::~RemoteServer() = default;

int RemoteServer::communicationTimeout() const { return st_.settings.CommunicationTimeout; }

bool RemoteServer::autoLog() const { return st_.settings.AutoLogInternalCommands == 1; }

void RemoteServer::log(const QString &text, int level) { log_.writeLog(kSystem, text, level); }

// A socket error can leave socket_ set but closed, so the state is tested as well as the pointer.
bool RemoteServer::isBound() const
{
    return socket_ && socket_->state() == QAbstractSocket::BoundState;
}

quint16 RemoteServer::localPort() const { return isBound() ? socket_->localPort() : 0; }

void RemoteServer::bindRemoteSocket()
{
    DaemonState &st = st_;
    // The old socket goes first, as it may hold the very port that is bound next.
    socket_.reset();
    st.remoteConnected = false;
    const int port = st.settings.RemoteAccessPort;
    // Checked before the cast to quint16, which would turn 65536 into 0 and so take a free port.
    if (port < 0 || port > 65535)
        return;
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress(QHostAddress::AnyIPv4), quint16(port)))
        return;
    QObject::connect(socket.get(), &QUdpSocket::readyRead, socket.get(), [this] { serveSocket(); });
    QObject::connect(socket.get(), &QUdpSocket::errorOccurred, socket.get(),
                     [this](QAbstractSocket::SocketError error) {
                         st_.remoteConnected = false;
                         // A manager that went away (ICMP unreachable) ends the
                         // connection; only a fault of the socket itself closes it.
                         if (error == QAbstractSocket::ConnectionRefusedError
                             || error == QAbstractSocket::NetworkError
                             || error == QAbstractSocket::DatagramTooLargeError
                             || error == QAbstractSocket::HostNotFoundError)
                             return;
                         // Closed but not destroyed, because this runs inside a signal of that
                         // same socket; isBound() is false from here until the next successful
                         // bind.
                         if (socket_)
                             socket_->close();
                     });
    socket_ = std::move(socket);
}

void RemoteServer::serveSocket()
{
    while (isBound() && socket_->hasPendingDatagrams()) {
        const QNetworkDatagram d = socket_->receiveDatagram();
        if (!d.isValid())
            break;
        handleDatagram(d.data(), d.senderAddress(), quint16(d.senderPort()));
    }
}

void RemoteServer::handleDatagram(const QByteArray &data, const QHostAddress &sender, quint16 port)
{
    DaemonState &st = st_;
    QHostAddress from = sender;
    bool v4 = false;
    // An IPv4 sender reported in IPv6-mapped form is reduced to plain IPv4, so that the access
    // check, the refusal table and the log see one spelling.
    const quint32 ip = from.toIPv4Address(&v4);
    if (v4)
        from = QHostAddress(ip);
    const QString address = from.toString();

    if (!access_.isRemoteAccessGranted(address)) {
        logRefused(address);
        return;
    }
    const auto frame = proto::decodeDatagram(data, corvane::scrambleKey(registry_));
    if (!frame) {
        ++failed_;
        return;
    }
    // Only a granted sender whose datagram decoded becomes the peer. It must be set before the
    // acknowledgement below, which sendRaw addresses to it.
    rememberPeer(from, port);

    QStringList fields = frame->fields;
    if (proto::isScannerChannel(fields.value(0))) {
        // The index is checked before anything else happens for the record.
        if (!proto::readIndex(fields.value(0), 7)) {
            // A bad index drops the connection and leaves the record unacknowledged.
            st.remoteConnected = false;
            return;
        }
    }

    if (frame->isAck()) {
        replied_ = true;
        return;
    }
    if (!frame->isRequest())
        return;
    st.remoteConnected = true;
    // Acknowledged before the work is done, because a request such as STATUS or STOP can send a
    // record of its own and wait for the manager in turn.
    sendRaw(proto::encodeAck(corvane::scrambleKey(registry_)));

    const QString channel = fields.value(0);
    if (channel == proto::kChannelControl) {
        handleControl(fields.value(1));
    } else if (channel == proto::kChannelConfig || proto::isScannerChannel(channel)) {
        if (!transfer_.receiveRecord(fields))
            st.remoteConnected = false;
    }
}

// While configBusy is set, START, STOP, LOAD, DUMP and RELOAD are dropped, though already
// acknowledged; STATUS, END and DISCONNECT still work. DUMP clears the flag itself once the
// transfer call returns, whereas LOAD leaves it set when it hands over to beginUpload.
void RemoteServer::handleControl(const QString &request)
{
    DaemonState &st = st_;
    const QString peer = st.remotePeer.toString();
    if (autoLog())
        log(QStringLiteral("Receiving %1 request from Configuration Manager [%2]").arg(request, peer), 0);

    if (request == proto::kStatus) {
        sendRemoteMessage(proto::controlRecord(st.processing ? proto::kActive : proto::kIdle));
    } else if (request == proto::kStart) {
        if (!st.configBusy)
            processing_.controlProcessing(Processing::Control::Start);
    } else if (request == proto::kStop) {
        if (!st.configBusy)
            processing_.controlProcessing(Processing::Control::Stop);
    } else if (request == proto::kLoad) {
        if (st.configBusy)
            return;
        // Set before the stop below, whose notice serves events while it waits: a second LOAD or a
        // START arriving then is turned away.
        st.configBusy = true;
        if (autoLog())
            log(QStringLiteral("Receiving new configuration from Configuration Manager [%1]").arg(peer), 0);
        // Read before the stop, which clears st.processing; beginUpload is told whether processing
        // ran.
        const bool restart = st.processing;
        if (st.processing)
            processing_.controlProcessing(Processing::Control::Stop);
        transfer_.beginUpload(restart);
    } else if (request == proto::kDump) {
        if (st.configBusy)
            return;
        st.configBusy = true;
        if (autoLog())
            log(QStringLiteral("Uploading configuration to Configuration Manager on [%1]").arg(peer), 0);
        transfer_.dumpConfiguration();
        st.configBusy = false;
        if (autoLog())
            log(QStringLiteral("Upload complete"), 0);
    } else if (request == proto::kEnd) {
        // The non-service build skips the stop and its notice during a transfer; endProgram then
        // switches processing off by itself.
        const bool stopFirst = serviceBuild_ ? st.processing : (st.processing && !st.configBusy);
        if (stopFirst)
            processing_.controlProcessing(Processing::Control::Stop);
        processing_.endProgram();
    } else if (request == proto::kReload) {
        if (!st.configBusy)
            processing_.requestReload();
    } else if (request == proto::kDisconnect) {
        st.remoteConnected = false;
    }
}

// Logs an address again only after 60 seconds: refusals at 0, 30 and 60 seconds give two lines,
// the first and the last. A suppressed refusal does not renew the stored time, so steady traffic
// still shows up once a minute.
void RemoteServer::logRefused(const QString &address)
{
    const QDateTime now = clock_.now();
    const auto it = refusedLogged_.constFind(address);
    if (it != refusedLogged_.constEnd() && it.value().secsTo(now) < kRefusedLogIntervalSecs)
        return;
    // An address already in the table needs no new room, so only a new one triggers the sweep. If
    // nothing has expired, the new address is neither stored nor logged.
    if (it == refusedLogged_.constEnd() && refusedLogged_.size() >= kRefusedTableLimit) {
        for (auto i = refusedLogged_.begin(); i != refusedLogged_.end();)
            i = i.value().secsTo(now) >= kRefusedLogIntervalSecs ? refusedLogged_.erase(i) : std::next(i);
        if (refusedLogged_.size() >= kRefusedTableLimit)
            return;
    }
    refusedLogged_.insert(address, now);
    log(QStringLiteral("Remote-Access request from [%1] denied").arg(address), 1);
}

void RemoteServer::rememberPeer(const QHostAddress &address, quint16 port)
{
    st_.remotePeer = address;
    peerPort_ = port;
}

// Sends without waiting. A failed write forgets the peer, which silences later sends until another
// datagram is accepted.
void RemoteServer::sendRaw(const QByteArray &datagram)
{
    if (!isBound() || st_.remotePeer.isNull())
        return;
    if (socket_->writeDatagram(datagram, st_.remotePeer, peerPort_) < 0)
        st_.remotePeer.clear();
}

void RemoteServer::sendRemoteMessage(const QString &record)
{
    DaemonState &st = st_;
    if (!st.remoteConnected)
        return;
    // Once the program ends, its last notices go out at once and nobody
    // waits for them: the end is not held up by a manager that does not
    // answer, and no event gets in meanwhile.
    const bool ending = processing_.ending();
    // This pause serves events, so the peer or the socket may be gone afterwards; both are tested
    // only after it.
    if (!ending)
        processing_.waitTenths(1);
    if (st.remotePeer.isNull() || !isBound())
        return;
    // Reset for each record, so that an earlier acknowledgement cannot end this wait. A send
    // nested in the wait resets both for the outer one too.
    replied_ = false;
    waitedSeconds_ = 0;
    if (socket_->writeDatagram(proto::encodeRequest(record, corvane::scrambleKey(registry_)), st.remotePeer,
                               peerPort_) < 0) {
        st.remotePeer.clear();
        return;
    }
    if (ending)
        return;
    const int timeout = communicationTimeout();
    // A wait that runs when the end begins gives up at once.
    auto over = [&] { return replied_ || waitedSeconds_ >= timeout || exitRequested_() || processing_.ending(); };
    comTimer_->start(1000);
    while (!over()) {
        // A send nested in this wait stops the timer when it ends.
        if (!comTimer_->isActive())
            comTimer_->start(1000);
        // The socket is read here directly because Qt does not emit readyRead again while its
        // handler is still running, which is the case when a request being handled sends a record.
        clock_.pumpFor(1000, [&] {
            serveSocket();
            return over();
        });
    }
    comTimer_->stop();
    // With a timeout of 5, the fifth tick without an answer disconnects; a wait cut short by the
    // program's end leaves the connection flag alone.
    if (waitedSeconds_ >= timeout)
        st.remoteConnected = false;
}

void RemoteServer::sendEndNotice()
{
    sendRaw(proto::encodeRequest(proto::controlRecord(proto::kEnd), corvane::scrambleKey(registry_)));
}

} // namespace corvd
