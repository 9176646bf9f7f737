// The remote tab as a model: the connection to one daemon, its control
// requests and the state words it answers with, the transfer of whole
// configurations in both directions, the host history and the access list
// of the daemon on this computer. Every wait runs on the program's clock
// and serves events meanwhile, so the window stays responsive.
#pragma once

#include "core/Clock.h"
#include "core/MessageBoxes.h"
#include "core/RemoteClient.h"
#include "core/RemoteConfig.h"
#include "manager/app/Listeners.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

namespace corv {

class ManagerApp;

// The remote toolbar as it should look.
struct RemoteToolbar {
    QString connectTip = QStringLiteral("Connect With Daemon");
    int connectImage = 5;
    bool end = false, stop = false, start = false;
    bool dload = false, dsave = false, dreload = false;
    bool hostEnabled = true;
};

class RemoteSession {
public:
    RemoteSession(ManagerApp &app, corvane::Clock &clock, corvane::MessageBoxes &boxes);
    ~RemoteSession();

    Listeners changed;
    // Panel 1 of the status bar.
    std::function<void(const QString &)> status;
    // Busy pointer and main window disabled during a transfer.
    std::function<void(bool)> setBusy;

    RemoteToolbar bar;
    QString hostText = QStringLiteral("Localhost"); // the host box: "host" or "host:port"
    QString statusText; // the last text given to the status bar
    bool connected() const;
    // A request, a transfer or a host look-up is running (the busy pointer
    // shows; a second one is refused meanwhile).
    bool waiting() const { return busy_; }

    // How host names are looked up, at the connect and when replies come
    // from an address the host did not have then; tests answer themselves.
    corvane::proto::HostLookup lookupHost = corvane::proto::systemHostLookup();

    // --- toolbar
    void connectPressed(); // connects, or disconnects when connected
    void endDaemon();
    void stopProcessing();
    void startProcessing();
    void reloadDaemon();
    // True when the daemon's whole configuration arrived and is now in the
    // editor; otherwise the editor is as it was and the reason is shown.
    bool download();
    // True when the daemon acknowledged every record and the end.
    bool upload();
    // Sends DISCONNECT when connected (the manager's shutdown).
    void disconnectOnExit();

    // --- host history
    void clearHistory();

    // --- access list (the model is ManagerConfigStore::accessList)
    std::array<QString, 4> octets;
    // Leaving octet box `box` (0..3): an out-of-range number is refused with
    // a box and emptied; a trailing "." in boxes 0..2 is cut off. True when
    // the focus should move on to the next box.
    bool leaveOctet(int box);
    // Adds the entry typed in the four boxes; false (nothing added) when it
    // is empty, already listed or not a valid prefix.
    bool addAccessEntry();
    void selectAccessEntry(int index); // -1: none
    int selectedAccessEntry() const { return selectedAccess_; }
    void removeAccessEntry();
    void clearAccessList();
    void setDefaultDeny(bool deny);

    // The socket of the current connection; null before the first connect.
    corvane::proto::RemoteClient *client() { return client_.get(); }

    // The text of a stream record that would not arrive as sent, naming the
    // Dirwatcher and line; empty when every record is sound.
    static QString unsafeValue(const QStringList &records,
                               const std::vector<corvane::DirwatcherRecord> &dirwatchers);

private:
    class Busy;
    bool request(const QString &word);
    void controlRequest(const QString &word);
    bool resolve(const QString &host, QList<QHostAddress> *addresses, QString *error);
    void socketError();
    void onRecord(const corvane::proto::Frame &f);
    void control(const QString &word);
    void showToolbar();
    void rememberHost();
    void resetReceived();
    bool applyDownload(QString *error);
    void report(const QString &text);
    void fail(const QString &title, const QString &text);

    ManagerApp &app_;
    corvane::Clock &clock_;
    corvane::MessageBoxes &boxes_;
    std::unique_ptr<corvane::proto::RemoteClient> client_;
    corvane::proto::ConfigReceiver received_;
    bool downloading_ = false;
    bool recordArrived_ = false;
    bool busy_ = false; // a request or transfer is running: no re-entry
    int selectedAccess_ = -1;
};

} // namespace corv
