/*
 * Runs the manager's side of a UDP session with a daemon and edits the access list. Requests go
 * out through request() and the client; answers come back through onRecord(), which passes control
 * words to control() and configuration records to the receiver. The session counts as connected
 * only once control() has seen a word from the daemon, not when a request is sent. Waiting lets
 * other events run, so callbacks change members during a wait, and busy_ keeps a second operation
 * from starting meanwhile. Upload sends the editor's configuration record by record; download
 * collects a complete one before anything in the editor is replaced.
 */
#include "manager/settings/RemoteSession.h"

#include "core/Protocol.h"
#include "core/RemoteAccess.h"
#include "core/ValueReading.h"
#include "manager/app/ManagerApp.h"

#include <optional>

namespace corv {

using namespace corvane;
using namespace corvane::proto;

namespace {

constexpr int kLoadPauseMs = 500; // the daemon prepares its receiving state

} // namespace

// Marks the session waiting for as long as it lives; the view shows the
// busy pointer meanwhile.
class RemoteSession::Busy {
public:
    // The flag is a plain bool, not a counter: an inner Busy would clear it while the outer one
    // still runs. Callers therefore test busy_ before creating one.
    explicit Busy(RemoteSession &s) : s_(s)
    {
        s_.busy_ = true;
        s_.changed.notify();
    }
    // Runs on every way out of the scope, so an early return cannot leave the session marked as
    // waiting.
    ~Busy()
    {
        s_.busy_ = false;
        s_.changed.notify();
    }

private:
    RemoteSession &s_;
};

RemoteSession::RemoteSession(ManagerApp &app, Clock &clock, MessageBoxes &boxes)
    : app_(app), clock_(clock), boxes_(boxes)
{
}

RemoteSession::~RemoteSession() = default;

bool RemoteSession::connected() const { return app_.st.remoteConnected; }

void RemoteSession::report(const QString &text)
{
    statusText = text;
    if (status)
        status(text);
}

// Callers end their Busy before calling this, so the busy pointer is not shown while the message
// box waits for the user.
void RemoteSession::fail(const QString &title, const QString &text)
{
    report(title + QStringLiteral(": ") + text);
    boxes_.show(title, text, BoxIcon::Warning);
}

// Returns false when there is no client or the send fails; callers read true as the daemon's
// acknowledgement. The time-out is set anew for each request, so a changed setting applies from
// the next one on.
bool RemoteSession::request(const QString &word)
{
    if (!client_)
        return false;
    client_->setCommunicationTimeout(app_.settings.comTimeoutSeconds());
    return client_->send(controlRecord(word));
}

void RemoteSession::resetReceived()
{
    received_.clear();
    downloading_ = false;
}

// Derives the connection part of the toolbar from remoteConnected. The start and stop buttons are
// not touched, because they depend on whether the daemon is processing, which control() knows.
void RemoteSession::showToolbar()
{
    const bool on = app_.st.remoteConnected;
    bar.connectTip = on ? QStringLiteral("Disconnect From Daemon") : QStringLiteral("Connect With Daemon");
    bar.connectImage = on ? 6 : 5;
    bar.end = bar.dload = bar.dsave = bar.dreload = on;
    bar.hostEnabled = !on;
    changed.notify();
}

// One button for both directions: it disconnects when connected and otherwise opens a new client
// and asks for the daemon's status. It never sets the connected flag itself; that happens in
// control() when the answer arrives.
void RemoteSession::connectPressed()
{
    if (busy_)
        return;
    if (app_.st.remoteConnected) {
        // Cleared before the request, so views refreshed during the wait already see the session
        // as ended. The result of the request is ignored, since the client is dropped either way.
        app_.st.remoteConnected = false;
        {
            const Busy busy(*this);
            request(kDisconnect);
        }
        bar = RemoteToolbar{};
        client_.reset();
        resetReceived();
        changed.notify();
        return;
    }
    if (hostText.isEmpty())
        hostText = QStringLiteral("Localhost");
    app_.st.remoteConnected = false;
    QString host = hostText;
    QString portText = app_.settings.remotePortText;
    // A port typed with the host wins over the setting for this connection: "pc7:7800" gives host
    // "pc7" and port 7800, while "pc7" alone uses the remote port from the settings.
    if (hostText.contains(QLatin1Char(':'))) {
        host = hostText.section(QLatin1Char(':'), 0, 0);
        portText = hostText.section(QLatin1Char(':'), 1, 1);
    }
    const int port = valInt(portText);
    bar = RemoteToolbar{};
    bar.connectTip = QStringLiteral("Disconnect From Daemon");
    // A client can still exist here after a socket error or an unanswered attempt. It goes,
    // together with half-received records, before the new one is made.
    client_.reset();
    resetReceived();
    // The host is remembered before it is tested, so an address that fails can still be picked
    // from the list and tried again.
    rememberHost();
    changed.notify();

    // This has to precede the narrowing to quint16 below, where 70000 would silently become port
    // 4464.
    if (port <= 0 || port > 65535) {
        fail(QStringLiteral("Remote Daemon"),
             QStringLiteral("The port [") + portText + QStringLiteral("] is no UDP port (1 to 65535)."));
        return;
    }
    // Held in an optional so that it can be ended early, before a message box opens.
    std::optional<Busy> busy(std::in_place, *this);
    QList<QHostAddress> addresses;
    QString error;
    if (!resolve(host, &addresses, &error)) {
        busy.reset();
        fail(QStringLiteral("Remote Daemon"),
             QStringLiteral("The host [") + host + QStringLiteral("] was not found: ") + error);
        return;
    }
    auto client = std::make_unique<RemoteClient>(clock_, app_.config.key());
    client->setPeerAddresses(host, addresses, quint16(port));
    client->lookupHost = lookupHost;
    if (!client->bind()) {
        busy.reset();
        fail(QStringLiteral("Remote Daemon"), QStringLiteral("No local UDP port could be opened."));
        return;
    }
    // Both callbacks are set before the status request, because the answer is delivered through
    // onRecord while that request is still waiting.
    client->onRecord = [this](const Frame &f) { onRecord(f); };
    client->onSocketError = [this] { socketError(); };
    // request() works on client_, so the client has to be stored first. It is kept even when no
    // answer comes.
    client_ = std::move(client);
    const bool answered = request(kStatus);
    // A daemon answers no one it does not let in, so silence has three
    // causes, and only the user can tell which.
    if (!answered)
        report(QStringLiteral("No answer from the daemon at %1 (port %2). The daemon may be stopped, listening "
                              "on another port, or not letting this address in: its access list is set on the "
                              "Remote tab of the manager on the daemon's computer.")
                   .arg(host)
                   .arg(port));
}

// Returns true with at least one address in the list, or false with the reason in error. It may
// run other events while it waits, so the caller holds a Busy.
bool RemoteSession::resolve(const QString &host, QList<QHostAddress> *addresses, QString *error)
{
    QHostAddress literal;
    // A numeric address needs no name service and is taken as it is.
    if (literal.setAddress(host)) {
        *addresses = {literal};
        return true;
    }
    // The resolver may take seconds: the window keeps working meanwhile,
    // and the look-up gets as long as an acknowledgement would.
    std::optional<QHostInfo> answer;
    {
        // The context object ends with this block. A look-up that honours it, as QHostInfo's does,
        // cannot write into the local answer after the time-out has passed.
        QObject context;
        lookupHost(host, &context, [&answer](const QHostInfo &info) { answer = info; });
        const int seconds = qMax(1, app_.settings.comTimeoutSeconds());
        // The wait ends as soon as the answer is there. With a time-out of 5 it lasts at most 5000
        // ms, and never less than one second is allowed.
        clock_.pumpFor(seconds * 1000, [&answer] { return answer.has_value(); });
        if (!answer) {
            *error = QStringLiteral("no answer from the name service within %1 seconds").arg(seconds);
            return false;
        }
    }
    *addresses = ipv4Addresses(*answer, error);
    return !addresses->isEmpty();
}

// This runs as a callback of client_, so client_ must not be reset here: that would destroy the
// object that is calling. The next connectPressed() replaces it.
void RemoteSession::socketError()
{
    // Disconnected, but "start" stays at hand; the host box and the socket
    // are left as they are.
    app_.st.remoteConnected = false;
    bar.connectTip = QStringLiteral("Connect With Daemon");
    bar.connectImage = 5;
    bar.end = bar.stop = bar.dload = bar.dsave = bar.dreload = false;
    bar.start = true;
    changed.notify();
}

// Puts the newest host first and drops the oldest. With a size of 3, adding "c" to "a", "b" and an
// empty entry gives "c", "a", "b". A host already among the first n entries, in whatever case,
// changes nothing, not even the order.
void RemoteSession::rememberHost()
{
    QStringList &h = app_.st.remoteHostHistory;
    const int n = app_.settings.historySize();
    // Padding with empty entries makes the indexes 0 to n-1 valid for the loops below.
    while (h.size() < n)
        h.append(QString());
    for (int i = 0; i < n; ++i)
        if (h.at(i).compare(hostText, Qt::CaseInsensitive) == 0)
            return;
    // Shifts from the end towards the front, so each entry is copied before it is overwritten.
    for (int i = n - 1; i > 0; --i)
        h[i] = h.at(i - 1);
    h[0] = hostText;
    // The list for the host box leaves out the padding.
    app_.remoteHostList.clear();
    for (int i = 0; i < n; ++i)
        if (!h.at(i).isEmpty())
            app_.remoteHostList.append(h.at(i));
}

void RemoteSession::clearHistory()
{
    // The entries are blanked, not removed, so the history keeps its length.
    for (QString &e : app_.st.remoteHostHistory)
        e.clear();
    app_.remoteHostList.clear();
    changed.notify();
}

// A press during another operation is dropped, not queued. The buttons do not change here; they
// follow when the daemon's own word reaches control().
void RemoteSession::controlRequest(const QString &word)
{
    if (busy_)
        return;
    const Busy busy(*this);
    request(word);
}

void RemoteSession::endDaemon() { controlRequest(kEnd); }
void RemoteSession::stopProcessing() { controlRequest(kStop); }
void RemoteSession::startProcessing() { controlRequest(kStart); }
void RemoteSession::reloadDaemon() { controlRequest(kReload); }

// Unlike connectPressed(), this notifies no views. The flag and the client are cleared even when
// there was nobody to tell.
void RemoteSession::disconnectOnExit()
{
    if (app_.st.remoteConnected && client_)
        request(kDisconnect);
    app_.st.remoteConnected = false;
    client_.reset();
}

// Control words are handled at any time, also in the middle of a download. They do not set
// recordArrived_, so they do not keep a stalled download alive.
void RemoteSession::onRecord(const Frame &f)
{
    const QString channel = f.field(0);
    if (channel == kChannelControl) {
        control(f.field(1));
        return;
    }
    // Configuration records count only while a download the user asked
    // for is running; anything else the daemon streams is dropped.
    if (!downloading_ || (channel != kChannelConfig && !isScannerChannel(channel)))
        return;
    recordArrived_ = true;
    // The record in hand, as "CONFIG:<key>" or "SCANNER<n>:<key>".
    if (channel == kChannelConfig) {
        report(channel + QLatin1Char(':') + f.field(1));
    } else {
        // The number starts at position 7, after "SCANNER": "SCANNER3" gives 3. Without a readable
        // number the text shows the channel alone.
        const auto n = readIndex(channel, 7);
        report(kChannelScanner + (n ? QString::number(*n) : QString()) + QLatin1Char(':') + f.field(1));
    }
    // Past what a configuration can hold the download is over: the rest of
    // the stream is not taken.
    if (received_.receive(f.fields) == ConfigReceiver::Outcome::TooLarge)
        downloading_ = false;
}

// Turns the daemon's word into the connected flag and the pair of processing buttons: a working
// daemon offers stop, an idle one offers start. Unknown words change nothing and cause no refresh.
void RemoteSession::control(const QString &word)
{
    // A reference to the shared state, so showToolbar() below already sees the new value.
    bool &on = app_.st.remoteConnected;
    if (word == kActive || word == kStart) {
        on = true;
        bar.stop = true;
        bar.start = false;
    } else if (word == kIdle || word == kStop) {
        on = true;
        bar.stop = false;
        bar.start = true;
    } else if (word == kEnd) {
        // The daemon is gone: neither of its processing buttons has anyone
        // to ask.
        on = false;
        bar.stop = false;
        bar.start = false;
    } else {
        return;
    }
    showToolbar();
}

// Describes the first record that would be misread at the other end, or returns an empty text when
// there is none. It finds them by counting fields: in a three-field record the value "a]~[b"
// splits in two and yields four. Empty values still count as fields, so they pass.
QString RemoteSession::unsafeValue(const QStringList &records, const std::vector<DirwatcherRecord> &dirwatchers)
{
    for (const QString &r : records) {
        const QStringList f = r.split(QStringLiteral("]~["));
        const QString key = f.value(1).toUpper();
        int expected = 3;
        if (key.startsWith(QLatin1String("USERDEFINEDMODULE")))
            expected = 9;
        else if (key.startsWith(QLatin1String("COMMAND")))
            expected = 33;
        else if (f.value(0) == kChannelConfig && key == kDone)
            expected = 2;
        // The frame separator needs its own test, because it does not alter the field count.
        if (f.size() == expected && !r.contains(kFrameSeparator))
            continue;
        QString where;
        if (isScannerChannel(f.value(0))) {
            const auto n = readIndex(f.value(0), 7);
            const QString name = n && *n < int(dirwatchers.size()) ? dirwatchers[size_t(*n)].Name : f.value(0);
            where = QStringLiteral("Dirwatcher [") + name + QStringLiteral("], ");
            where += key.startsWith(QLatin1String("COMMAND"))
                         ? QStringLiteral("script line ") + f.value(1).mid(7)
                         : QStringLiteral("value ") + f.value(1);
        } else {
            where = QStringLiteral("global setting ") + f.value(1);
        }
        return where + QStringLiteral(" holds \"]~[\" or \">~<\", which the transfer cannot carry.");
    }
    return {};
}

bool RemoteSession::upload()
{
    if (busy_ || !client_)
        return false;
    // The records are a snapshot taken before any waiting, so edits made while the upload runs
    // cannot mix into it.
    const QStringList records = buildConfigStream(app_.config.collectGlobals(), app_.st.dirwatchers);
    // Checked before the load request, so a value that cannot be carried stops the upload before
    // the daemon has been asked for anything.
    const QString unsafe = unsafeValue(records, app_.st.dirwatchers);
    if (!unsafe.isEmpty()) {
        fail(QStringLiteral("Upload Not Started"), unsafe);
        return false;
    }
    std::optional<Busy> busy(std::in_place, *this);
    report(QStringLiteral("Uploading configuration to Remote Daemon....."));
    if (setBusy)
        setBusy(true);
    QString reason;
    if (!request(kLoad)) {
        reason = QStringLiteral("the daemon did not acknowledge the upload request.");
    } else {
        client_->waitFor(kLoadPauseMs);
        // Records go out in order, each acknowledged before the next, and the first failure ends
        // the loop with the rest unsent.
        for (int i = 0; i < records.size(); ++i) {
            if (!client_->send(records.at(i))) {
                // Counted from 1 for the reader. Only the first two fields, channel and key, are
                // quoted, not the value.
                reason = QStringLiteral("record %1 of %2 (%3) was not acknowledged.")
                             .arg(i + 1)
                             .arg(records.size())
                             .arg(records.at(i).section(QStringLiteral("]~["), 0, 1));
                break;
            }
        }
    }
    if (setBusy)
        setBusy(false);
    busy.reset();
    if (!reason.isEmpty()) {
        fail(QStringLiteral("Upload Failed"), QStringLiteral("The configuration was not uploaded: ") + reason);
        return false;
    }
    report(QStringLiteral("Upload complete"));
    return true;
}

// Collects the daemon's configuration, checks it and only then hands it to applyDownload(). Every
// failure before that point leaves the editor's configuration as it was.
bool RemoteSession::download()
{
    if (busy_ || !client_)
        return false;
    std::optional<Busy> busy(std::in_place, *this);
    received_.clear();
    // Set before the request, because records may arrive while its acknowledgement is still
    // awaited, and onRecord() drops them unless this is set.
    downloading_ = true;
    recordArrived_ = false;
    report(QStringLiteral("Downloading configuration from Remote Daemon....."));
    QString reason;
    if (!request(kDump)) {
        reason = QStringLiteral("the daemon did not acknowledge the download request.");
    } else {
        // The stream may take long; it has failed only when the daemon
        // falls silent for a whole time-out, or at once when it sends more
        // than a configuration can hold.
        const int quietMs = qMax(1, app_.settings.comTimeoutSeconds()) * 1000;
        const auto over = [this] { return received_.doneReceived() || !received_.refusal().isEmpty(); };
        while (!over()) {
            // Cleared before each wait, so every record starts a new quiet period. With a time-out
            // of 5, a stream of any length goes on as long as no gap reaches 5000 ms.
            recordArrived_ = false;
            client_->waitFor(quietMs, [&] { return recordArrived_ || over(); });
            // Both conditions are needed: the wait may also have ended because the download is
            // over, which is no silence.
            if (!recordArrived_ && !over()) {
                reason = QStringLiteral("the daemon stopped sending before the end of its configuration.");
                break;
            }
        }
    }
    // From here on late records are dropped, so the received configuration cannot change while the
    // user is being asked.
    downloading_ = false;
    if (!received_.refusal().isEmpty()) {
        reason = QStringLiteral("the daemon's configuration is larger than a configuration can be (")
                 + received_.refusal() + QStringLiteral(").");
        received_.clear(); // nothing of it is kept
    }
    // The end mark alone does not prove that every record came through, so completeness is tested
    // separately.
    QString missing;
    if (reason.isEmpty() && !received_.isComplete(&missing))
        reason = QStringLiteral("records are missing (") + missing + QStringLiteral(").");
    if (reason.isEmpty()) {
        // A whole configuration replaces the editor's: unsaved edits are
        // asked about first, as before Open and Reload. It brings no access
        // list, so edits of this computer's list stay.
        busy.reset();
        if (!app_.config.confirmDiscardChanges(ManagerConfigStore::Drops::FileContent)) {
            report(QStringLiteral("Download not taken: the editor keeps its configuration"));
            return false;
        }
        // Marked waiting again after the question, for the time the editor is being filled.
        busy.emplace(*this);
        if (setBusy)
            setBusy(true);
        applyDownload(&reason);
        if (setBusy)
            setBusy(false);
    }
    busy.reset();
    if (!reason.isEmpty()) {
        fail(QStringLiteral("Download Failed"),
             QStringLiteral("The editor keeps its configuration: ") + reason);
        return false;
    }
    report(QStringLiteral("Download complete"));
    return true;
}

bool RemoteSession::applyDownload(QString *error)
{
    // The daemon's autostart choice is its computer's business: it is shown
    // in the controls but never installs or removes anything here.
    auto autostart = std::move(app_.settings.applyAutostart);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly; it must be
    // null while the globals are applied.
    app_.settings.applyAutostart = nullptr;
    std::vector<ConfigIssue> issues;
    app_.config.applyGlobals(received_.config(), issues);
    app_.settings.applyAutostart = std::move(autostart);
    // The state is replaced before the list is reloaded from it, and the settings' listeners are
    // told last, when everything is in place.
    app_.st.dirwatchers = received_.dirwatchers();
    app_.list.reloadFromState();
    app_.catalogue.fillModulePalette();
    app_.settings.changed.notify();
    if (!issues.empty()) {
        QStringList lines;
        for (const ConfigIssue &i : issues)
            lines << i.key + QStringLiteral(": ") + i.reason;
        report(QStringLiteral("Downloaded; not taken: ") + lines.join(QStringLiteral("; ")));
    }
    Q_UNUSED(error);
    return true;
}

// Returns true when the text ended in a dot, the sign to move on: "192." in the first box becomes
// "192" and yields true. The last box has no successor and always yields false. A value out of
// range is cleared, so it cannot yield true either.
bool RemoteSession::leaveOctet(int box)
{
    if (box < 0 || box > 3)
        return false;
    QString &t = octets[size_t(box)];
    const double v = val(t);
    if (v < 0 || v > 255) {
        boxes_.show(QStringLiteral("Illegal"), QStringLiteral("Illegal Value, must be between 0 and 255"),
                    BoxIcon::Warning);
        t.clear();
    }
    if (box < 3 && t.endsWith(QLatin1Char('.'))) {
        t.chop(1);
        return true;
    }
    return false;
}

bool RemoteSession::addAccessEntry()
{
    // The first number is required, the later ones may be empty: "10" and "1" give the prefix
    // "10.1".
    if (octets[0].isEmpty())
        return false;
    QStringList parts;
    for (const QString &o : octets)
        if (!o.isEmpty())
            parts << o;
    const QString entry = parts.join(QLatin1Char('.'));
    AccessListModel &a = app_.config.accessList;
    if (a.entries.contains(entry))
        return false;
    if (!access::isValidEntry(entry)) {
        boxes_.show(QStringLiteral("Illegal"),
                    QStringLiteral("[") + entry
                        + QStringLiteral("] is no address prefix: one to four numbers 0 to 255 joined by \".\"."),
                    BoxIcon::Warning);
        return false;
    }
    a.entries.append(entry);
    // The boxes are emptied only after the entry was accepted, so a refused one stays there to be
    // corrected.
    octets = {};
    a.clearAllEnabled = true;
    changed.notify();
    return true;
}

void RemoteSession::selectAccessEntry(int index)
{
    AccessListModel &a = app_.config.accessList;
    // An index outside the list, such as -1 for no selection, is stored as -1 and disables
    // removal.
    selectedAccess_ = index >= 0 && index < a.entries.size() ? index : -1;
    a.removeEnabled = selectedAccess_ >= 0;
    changed.notify();
}

void RemoteSession::removeAccessEntry()
{
    AccessListModel &a = app_.config.accessList;
    // Checked again because the list may have changed since the selection was made.
    if (selectedAccess_ < 0 || selectedAccess_ >= a.entries.size())
        return;
    a.entries.removeAt(selectedAccess_);
    // The old index would now point at the entry that moved up: after removing 1 from a, b, c, it
    // would mean c. A second press must not remove that one unasked.
    selectedAccess_ = -1;
    a.removeEnabled = false;
    a.clearAllEnabled = !a.entries.isEmpty();
    changed.notify();
}

void RemoteSession::clearAccessList()
{
    AccessListModel &a = app_.config.accessList;
    a.entries.clear();
    selectedAccess_ = -1;
    a.removeEnabled = false;
    a.clearAllEnabled = false;
    changed.notify();
}

void RemoteSession::setDefaultDeny(bool deny)
{
    // Only the default changes; the entries stay as they are.
    app_.config.accessList.deny = deny;
    changed.notify();
}

} // namespace corv
