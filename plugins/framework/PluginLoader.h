// Finding and loading plug-in libraries, for the daemon and the manager.
//
// Only regular files named "*.so" directly in the program's own Plugins
// folder are taken, and only those not writable by group or others, in a
// folder not writable by group or others, are loaded. Before the first
// library is loaded, every library of the folder is tried once in a
// short-lived child process: one that crashes or hangs there is never
// loaded into the program, and its reason is kept. A plug-in's ProgID is its base name followed by ".Toolbox";
// ProgIDs compare without regard to case. Libraries stay loaded once
// loaded (their module data lives on between objects).
#pragma once

#include "plugins/framework/Toolbox.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <stdexcept>

class QPluginLoader;

namespace corvane::plugin {

class ObjectRegistry;

class PluginLoadError : public std::runtime_error {
public:
    explicit PluginLoadError(const QString &description)
        : std::runtime_error(description.toStdString()) {}
    QString description() const { return QString::fromUtf8(what()); }
};

// The plug-in folder of a program folder.
QString pluginFolder(const QString &programDir);

// Base names (file name less ".so") of the library files in folder, sorted
// by name (case-insensitive, then byte order). Directories are skipped;
// hidden files are included. `between` runs after each entry (to let
// waiting events through). A missing folder gives an empty list.
QStringList listPluginFiles(const QString &folder, const std::function<void()> &between = {});

// "<base>.toolbox" -> "<base>"; any other text -> empty.
QString baseNameOfProgId(const QString &progId);

class PluginLoader {
public:
    // registry: handed to every library loaded (may be null).
    explicit PluginLoader(QString folder, ObjectRegistry *registry = nullptr);
    ~PluginLoader();
    PluginLoader(const PluginLoader &) = delete;
    PluginLoader &operator=(const PluginLoader &) = delete;

    QString folder() const { return folder_; }

    // A new Toolbox object of the class progId ("Name.Toolbox"); throws
    // PluginLoadError with a description when it cannot be made.
    std::unique_ptr<Toolbox> create(const QString &progId);

    // The metadata of a library (Version, FileDescription, ProductName),
    // read without loading it; empty when there is none.
    QJsonObject metaData(const QString &baseName) const;

    // Why a file may not be loaded (empty when it may): not a regular file,
    // writable by group or others, or in a folder that group or others may
    // write (anyone who may write there may swap the library).
    static QString refusal(const QString &path);

    // Why the library failed to load or to list its commands (refused,
    // crashed or hung in the trial, or failed when loaded); empty when it
    // has not failed (yet).
    QString failure(const QString &baseName) const;

    // How long a trial may go without a library finishing before the
    // library in hand counts as hung.
    static constexpr int kTrialTimeoutMs = 10000;

private:
    QString resolveFile(const QString &baseName) const;
    ToolboxFactory *factory(const QString &baseName);
    void tryLibraries();

    QString folder_;
    ObjectRegistry *registry_;
    std::map<QString, std::unique_ptr<QPluginLoader>> loaded_; // key: file path
    std::map<QString, QString> trialFailures_; // key: file path; tried once per path
    std::set<QString> tried_;                    // file paths
    std::map<QString, QString> failures_;      // key: file path; the latest reason
};

} // namespace corvane::plugin
