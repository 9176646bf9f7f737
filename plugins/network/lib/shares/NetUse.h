// Network drives: a drive letter stands for a folder, and a share is
// connected by running the mount command on that folder.
//
// Settings (group "NetworkDrives" of registry.ini): "MountCommand" (default
// "mount.cifs"), "UnmountCommand" (default "umount") and "Drive<L>", the
// folder of drive letter L (default /media/corvane/<L> for root,
// $XDG_RUNTIME_DIR/corvane/<L> for other users). A password reaches the
// mount command through a credentials file only this user can read, never
// on its command line.
#pragma once

#include "plugins/framework/ToolboxModule.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace corvane::plugins::netuse {

inline const QString kNetworkDrivesKey = QStringLiteral("Software\\Velmora\\Corvane\\NetworkDrives");

// Result codes of a connection attempt and their texts.
enum Code : int {
    Ok = 0,
    AccessDenied = 5,
    BadDevice = 66,
    BadNetName = 67,
    NetPathNotFound = 53,
    AlreadyAssigned = 85,
    Busy = 170,
    BadProvider = 1204,
    NoConnection = 2250,
    InUse = 2404,
};
QString netErrorText(int code);

// The outcome of one attempt: its code and, for a failure, what the
// command or the system said.
struct NetResult {
    int code = Ok;
    QString description;
};

// "C:" to "Z:" (either case) gives its upper-case letter.
std::optional<QChar> driveLetter(const QString &drive);
QString driveFolder(QChar letter);

// The share mounted on folder, as the mount table names it ("//srv/share").
std::optional<QString> mountedSource(const QString &folder);
// The mount table read; tests point it at a file their fake command keeps.
QString &mountTablePath();

// The drive letters a dialog offers: "C:" to "Z:".
QStringList driveChoices();

// Runs one attempt on the drive of `drive` and reports a failure as
// "<prefix><code's text><between>[<description>]" at level 2; what the
// attempt throws is a failure too.
void reportAttempt(plugin::Work &w, const QString &drive, const QString &prefix, const QString &between,
                   const std::function<NetResult(QChar letter)> &attempt);

// Connects //server/share to the drive's folder. A drive already connected
// to the same share is left as it is; to another one it is AlreadyAssigned.
NetResult addDriveConnection(plugin::Work &w, const QString &server, const QString &share, QChar letter,
                             const QString &user, const QString &password);
// Disconnects the drive's folder without forcing it: a share with files
// open stays connected and answers InUse.
NetResult cancelDriveConnection(plugin::Work &w, QChar letter);

} // namespace corvane::plugins::netuse
