// The steps the FTP commands share: opening the connection with its
// messages, reading the directory into the remote file table (directories
// first), ending the connection, and the error path.
#pragma once

#include "FtpClient.h"
#include "NetworkShell.h"

#include <optional>
#include <vector>

namespace corvane::plugin::ftp {

using namespace corvane::plugin::network;

struct RemoteFileEntry {
    QString Name;
    QString Size;
    bool IsDirectory = false;
    bool IsLink = false;
    QString Date;
    QString Permission;
};

// The connection inputs of a command: working values of its dialog and
// its runs (empty, 0 and off until something sets them).
struct ConnectionInputs {
    QString host, user, password;
    int port = 0;
    qint32 timeout = 0;
    bool passive = false;
    QString remoteDir;
    ProxySettings proxy;
};

// Name filter parts: "*" lets all pass (no parts); a text with ";" splits
// at each; another text is one part. Empty parts never match.
std::optional<QStringList> splitNameFilter(const QString &filter);
bool passesFilter(const QString &name, const std::optional<QStringList> &parts);

// Directories first, then files and links, each in listing order; "." and
// ".." left out. A listing with unreadable lines gives an empty table.
std::vector<RemoteFileEntry> buildRemoteFileTable(const Listing &listing, const std::optional<QStringList> &filter);

// A remote name that is safe to use as a local file name and a remote
// argument: not empty, not "." or "..", no "/" and no line break.
bool isSafeRemoteName(const QString &name);

class FtpRun {
public:
    // tag: "ERROR_REMOTEFETCH" and so on.
    FtpRun(Work &w, QString tag);

    // Opening steps (with the listing when `list`); false when the run
    // already took the error path.
    bool open(ConnectionInputs &in, bool list, const std::optional<QStringList> &filter = {});
    // open() with the listing, then "No files found." and the end of the
    // connection for an empty folder, else the count of entries; true when
    // there are entries to work on.
    bool openNonEmptyListing(ConnectionInputs &in);
    // Ends the connection; false when the logout failed (error path taken).
    bool close();
    // Level 2 "<tag> [description]", the error flag, logout.
    void errorPath(const QString &description);

    FtpClient ftp;
    std::vector<RemoteFileEntry> files;

private:
    Work &w_;
    QString tag_;
    QString host_;
};

} // namespace corvane::plugin::ftp

namespace corvane::plugin::ftp {

// A remote directory as its box leaves it: one trailing "/" and then one
// trailing "\" go, while the text is longer than one character.
QString trimRemoteDir(QString dir);

// The proxy parameters from `first` on: kind, host, port, user name,
// password (Setup's reading keeps held values for empty ones).
ProxySettings readProxy(const QStringList &data, int first, bool setupReading, const ProxySettings &current);
QStringList proxyParams(const ProxySettings &p);

// A connection's inputs from its parameters (run reading: every number
// must convert).
struct ConnectionParams {
    int host, user, password, port, timeout, passive, remoteDir, proxy;
    int transferType = 0; // 0: the command has none
};
ConnectionInputs readConnection(const QStringList &data, const ConnectionParams &at);
// Setup's reading of the same parameters (empty ones keep working values).
void takeConnectionSetup(const QStringList &data, const ConnectionParams &at, ConnectionInputs &c);
// What the dialog shows for a port or time-out never set: 21 and 30.
void showDefaults(ConnectionInputs &c);
// The dialog's connection fields: host, user name, password, port, the
// transfer type where the command has one, time-out, passive mode and the
// remote directory.
std::vector<FormField> connectionFields(const ConnectionParams &at, const QString &remoteDirLabel);

} // namespace corvane::plugin::ftp
