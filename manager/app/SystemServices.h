// Small services of the operating system that the manager uses.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace corv {

// The service form of the daemon (a systemd unit) exists on every system
// this program runs on.
bool isWindowsNT();

// The computer's name, or "N/A" when it cannot be read.
QString getLocalComputerName();

// How folders and documents are opened (QDesktopServices by default).
using UrlOpener = std::function<bool(const QUrl &)>;

// Opens an existing folder in the desktop's file manager; nothing for a
// path that does not exist.
void openFolderInExplorer(const QString &folder, const UrlOpener &opener = {});

// True when the desktop can open documents and web pages (xdg-open exists).
bool isBrowserAssociated();

// Opens a file path or URL with the program associated with it; false when
// no program took it.
bool openDocument(const QString &document, const UrlOpener &opener = {});

} // namespace corv
