/*
 * Holds the steps between a command's parameter list and an open FTP connection with a file table.
 * readConnection() or takeConnectionSetup() fills a ConnectionInputs; FtpRun::open() then logs in,
 * changes the directory and, if asked, lists it and filters the result into files. Each failing
 * step writes its own message and goes through errorPath(), which also logs out, so after a false
 * from open() the caller has nothing to close. On success the connection stays open until close().
 */
#include "FtpSession.h"

#include <limits>

namespace corvane::plugin::ftp {

std::optional<QStringList> splitNameFilter(const QString &filter)
{
    if (filter == QLatin1String("*"))
        return std::nullopt;
    // A star among several parts is an ordinary character: "*;csv" looks for a literal star or for
    // csv.
    if (filter.contains(QLatin1Char(';')))
        return filter.split(QLatin1Char(';'));
    // A single text also gives two parts. An empty filter thus becomes two empty parts, and no
    // name passes it.
    return QStringList{filter, QString()};
}

bool passesFilter(const QString &name, const std::optional<QStringList> &parts)
{
    if (!parts)
        return true;
    for (const QString &p : *parts) {
        // A part matches anywhere in the name, so "txt" passes "TXT-notes.doc" too, and one
        // matching part is enough.
        if (!p.isEmpty() && name.contains(p, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

std::vector<RemoteFileEntry> buildRemoteFileTable(const Listing &listing, const std::optional<QStringList> &filter)
{
    std::vector<RemoteFileEntry> table;
    // One unreadable line is enough for an empty table; otherwise a command would work on part of
    // the folder as if it were the whole.
    if (listing.status() == 2)
        return table;
    // Two passes instead of a sort keep the server's order within each group. Links fall into the
    // second pass, even those that point to a directory.
    for (const bool directories : {true, false}) {
        for (const ListingEntry &e : listing.entries) {
            const bool isDir = e.kind.toUpper() == QLatin1String("D");
            if (isDir != directories || e.name == QLatin1String(".") || e.name == QLatin1String("..") ||
                !passesFilter(e.name, filter))
                continue;
            table.push_back(RemoteFileEntry{e.name, QString::number(e.size), isDir,
                                            !isDir && e.kind.toUpper() == QLatin1String("L"), e.date,
                                            QString::number(e.permission)});
        }
    }
    return table;
}

bool isSafeRemoteName(const QString &name)
{
    // A slash would make the name a path, and CR or LF would end the command line it is put into.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\r')) && !name.contains(QLatin1Char('\n'));
}

// ftp is declared before w_ and so is built first; it must take the parameter w, not the member.
FtpRun::FtpRun(Work &w, QString tag) : ftp(hostServe(w)), w_(w), tag_(std::move(tag)) {}

bool FtpRun::open(ConnectionInputs &in, bool list, const std::optional<QStringList> &filter)
{
    host_ = in.host;
    w_.info(QStringLiteral("Setup FTP connection ..."));
    // The replacement is written back into the caller's inputs. A time-out of 0 becomes 60 here,
    // while showDefaults() puts 30 for the dialog.
    if (in.timeout < 1 || in.timeout > 999)
        in.timeout = 60;
    ftp.timeoutMs = in.timeout * 1000;
    ftp.passive = in.passive;
    ftp.proxy = in.proxy;
    w_.info(QStringLiteral("Connecting with [%1] ...").arg(in.host));
    try {
        ftp.login(in.host, in.user, in.password, in.port);
    } catch (const FtpFailure &e) {
        // A failed login leaves two messages: this one, which names the step, and the general one
        // from errorPath().
        w_.fail(QStringLiteral("%1: Could not login! [%2]").arg(tag_, e.description()));
        errorPath(e.description());
        return false;
    }
    w_.info(QStringLiteral("Connected!"));
    try {
        ftp.changeDirectory(in.remoteDir);
    } catch (const FtpFailure &e) {
        w_.fail(QStringLiteral("%1: Could not change-directory to [%2] [%3]").arg(tag_, in.remoteDir, e.description()));
        errorPath(e.description());
        return false;
    }
    if (!list)
        return true;
    w_.info(QStringLiteral("Retrieving filelist ..."));
    if (ftp.state() != 2) {
        w_.fail(QStringLiteral("%1: Cannot get listing: NOT CONNECTED!").arg(tag_));
        errorPath(QString());
        return false;
    }
    // open() does not put the former type back, so a command that transfers with another type must
    // set it afterwards.
    ftp.transferType = 0;
    Listing listing;
    try {
        listing = ftp.list();
    } catch (const FtpFailure &e) {
        w_.fail(QStringLiteral("%1: Error getting remote listing [%2]").arg(tag_, e.description()));
        errorPath(QString());
        return false;
    }
    // Unreadable lines only warn. The table is then empty and open() still returns true, so
    // openNonEmptyListing() reports no files and ends the connection.
    if (listing.status() == 2 && !listing.unparsedText().isEmpty()) {
        w_.warning(QStringLiteral("Some non-UNIX or non-DOS listing were encountered."));
        w_.warning(QStringLiteral("This plugin only supports UNIX and DOS listings."));
        w_.warning(QStringLiteral("Here are some of the lines that failed:"));
        w_.warning(listing.unparsedText());
    }
    files = buildRemoteFileTable(listing, filter);
    return true;
}

bool FtpRun::openNonEmptyListing(ConnectionInputs &in)
{
    if (!open(in, true))
        return false;
    if (files.empty()) {
        // This false comes without an error message, unlike the one from open() above.
        w_.info(QStringLiteral("No files found."));
        close();
        return false;
    }
    w_.info(QStringLiteral("Number of files & directories found: %1").arg(files.size()));
    return true;
}

bool FtpRun::close()
{
    // Without a connection there is nothing to end, and no message appears either.
    if (ftp.state() != 2)
        return true;
    w_.info(QStringLiteral("Disconnecting from [%1] ...").arg(host_));
    ftp.logout();
    return true;
}

void FtpRun::errorPath(const QString &description)
{
    // An empty description leaves empty brackets. Both texts go into one arg() call, so a "%2"
    // inside the tag is not replaced.
    w_.fail(QStringLiteral("%1 [%2]").arg(tag_, description));
    // The check lets this serve a failed login as well as the steps after it.
    if (ftp.state() == 2)
        ftp.logout();
}

} // namespace corvane::plugin::ftp

namespace corvane::plugin::ftp {

QString trimRemoteDir(QString dir)
{
    // The order matters: "dir\/" loses both characters, "dir/\" only the backslash. A lone "/"
    // stays, since it is the root.
    if (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    if (dir.size() > 1 && dir.endsWith(QLatin1Char('\\')))
        dir.chop(1);
    return dir;
}

ProxySettings readProxy(const QStringList &data, int first, bool setupReading, const ProxySettings &current)
{
    ProxySettings p = current;
    auto take = [&](int k, auto apply) {
        // value() gives an empty text past the end of the list. A run applies that empty text like
        // any other; Setup's reading leaves the current value.
        const QString v = data.value(k);
        if (!setupReading || !v.isEmpty())
            apply(v);
    };
    take(first, [&](const QString &v) { p.type = toNumber(v, QStringLiteral("<ProxyType>"), 0, 7); });
    take(first + 1, [&](const QString &v) { p.host = v; });
    // The range reaches below 1; ProxyForm replaces such a port by 1080 when its dialog opens.
    take(first + 2, [&](const QString &v) { p.port = toNumber(v, QStringLiteral("<ProxyPort>"), -32768, 65535); });
    take(first + 3, [&](const QString &v) { p.user = v; });
    take(first + 4, [&](const QString &v) { p.password = v; });
    return p;
}

QStringList proxyParams(const ProxySettings &p)
{
    // The order is the one readProxy() reads from `first` on, so both must change together.
    return {QString::number(p.type), p.host, QString::number(p.port), p.user, p.password};
}

ConnectionInputs readConnection(const QStringList &data, const ConnectionParams &at)
{
    ConnectionInputs in;
    in.host = data.value(at.host);
    in.user = data.value(at.user);
    in.password = data.value(at.password);
    in.port = toPort(data.value(at.port), QStringLiteral("<Port>"));
    in.timeout = toInt32(data.value(at.timeout), QStringLiteral("<Timeout>"));
    in.passive = runFlag(data.value(at.passive));
    in.remoteDir = data.value(at.remoteDir);
    // A run starts from empty proxy settings, so no value held by Setup gets in.
    in.proxy = readProxy(data, at.proxy, false, {});
    return in;
}

void takeConnectionSetup(const QStringList &d, const ConnectionParams &at, ConnectionInputs &c)
{
    const SetupReader r(d);
    r.text(at.host, c.host);
    r.text(at.user, c.user);
    r.text(at.password, c.password);
    r.number(at.port, c.port, QStringLiteral("<Port>"), 1, 65535);
    // Takes the whole 32-bit range; a value outside 1 to 999 is replaced later, in open().
    r.number(at.timeout, c.timeout, QStringLiteral("<Timeout>"), std::numeric_limits<qint32>::min(),
             std::numeric_limits<qint32>::max());
    r.flag(at.passive, c.passive);
    r.text(at.remoteDir, c.remoteDir);
    c.proxy = readProxy(d, at.proxy, true, c.proxy);
}

void showDefaults(ConnectionInputs &c)
{
    // Changes the inputs themselves, so the value shown is also the one held afterwards.
    if (c.port <= 0)
        c.port = 21;
    if (c.timeout <= 0)
        c.timeout = 30;
}

std::vector<FormField> connectionFields(const ConnectionParams &at, const QString &remoteDirLabel)
{
    std::vector<FormField> f{
        FormField::text(QStringLiteral("txtHost"), QStringLiteral("Remote Host :"), at.host, true,
                        QStringLiteral("Picture2")),
        FormField::text(QStringLiteral("txtUsername"), QStringLiteral("Username :"), at.user, true,
                        QStringLiteral("Picture3")),
        FormField::password(QStringLiteral("txtPassword"), QStringLiteral("Password :"), at.password, true),
        FormField::number(QStringLiteral("txtPort"), QStringLiteral("Port :"), at.port, 1, 65535),
    };
    // Position 0 stands for no transfer type, so this parameter can never be a command's first.
    if (at.transferType > 0)
        f.push_back(FormField::choice(QStringLiteral("cmbMode"), QStringLiteral("Transfer Type :"), at.transferType,
                                      {QStringLiteral("ASCII"), QStringLiteral("IMAGE"), QStringLiteral("EBCDIC")}));
    f.push_back(FormField::number(QStringLiteral("txtTimeout"), QStringLiteral("Timeout : (sec.)"), at.timeout, 1, 999));
    f.push_back(FormField::check(QStringLiteral("chkPASV"), QStringLiteral("PASV Mode"), at.passive));
    f.push_back(FormField::text(QStringLiteral("txtRemoteDir"), remoteDirLabel, at.remoteDir, true,
                                QStringLiteral("picShowPopup2")));
    return f;
}

} // namespace corvane::plugin::ftp
