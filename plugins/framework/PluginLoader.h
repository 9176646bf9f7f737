// Finding and loading plug-in libraries, for the daemon and the manager.
//
// Only regular files named "*.so" directly in the program's own Plugins
// folder are taken, and only those that root or the user the program runs
// as owns, that nobody else may write, and that are reached without a
// symbolic link are loaded (the same holds for the Plugins folder; the
// folders above it may be written by others only when they are sticky,
// like /tmp). Before the first library is loaded, every library of the
// folder that has not loaded cleanly before is tried once in a short-lived
// child process: one that crashes or hangs there is never loaded into the
// program, and its reason is kept. With a state folder (rememberIn) the
// loader keeps there which library files (by size, time and inode) went
// through a trial cleanly, so that an unchanged one is not tried again, and
// which library it is loading at the moment: a start that finds that
// marker left by a crash names the library and skips it until its file
// changes. A plug-in's ProgID is its base name followed by ".Toolbox";
// ProgIDs compare without regard to case. Libraries stay loaded once
// loaded (their module data lives on between objects).
#pragma once

#include "plugins/framework/Toolbox.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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

    // Where the loader keeps what it learnt of the libraries between starts
    // ("<program>.plugins") and the library being loaded
    // ("<program>.plugin-loading"): the program's system folder. Call before
    // the first library is loaded; without it every start tries every
    // library and a crash in a real load is not remembered.
    void rememberIn(const QString &stateFolder, const QString &programName);

    // A new Toolbox object of the class progId ("Name.Toolbox"); throws
    // PluginLoadError with a description when it cannot be made.
    std::unique_ptr<Toolbox> create(const QString &progId);

    // The metadata of a library (Version, FileDescription, ProductName),
    // read without loading it; empty when there is none.
    QJsonObject metaData(const QString &baseName) const;

    // Why a file may not be loaded (empty when it may): not a regular file,
    // a symbolic link, owned by another user than root or the one the
    // program runs as, writable by group or others, or in a folder that is
    // any of these (anyone who may write there may swap the library). The
    // rules hold for root as for everyone.
    static QString refusal(const QString &path);

    // Why the library failed to load or to list its commands (refused,
    // crashed or hung in the trial, or failed when loaded); empty when it
    // has not failed (yet).
    QString failure(const QString &baseName) const;

    // How long a trial may go without a library finishing before the
    // library in hand counts as hung.
    static constexpr int kTrialTimeoutMs = 10000;

    // A file's identity: it changed when any of these did.
    struct FileId {
        quint64 dev = 0, ino = 0;
        qint64 size = -1, mtimeNs = 0;
        bool operator==(const FileId &) const = default;
        bool valid() const { return size >= 0; }
    };

private:
    // What is kept of one library file between starts.
    struct Record {
        FileId id;
        bool crashed = false; // else it went through a trial cleanly
    };
    // Everything the loader knows of one library file.
    struct Library {
        std::optional<Record> kept; // from an earlier start, or for the next
        bool tried = false;         // looked at by this run's trial (once per path)
        QString trialFailure;       // why the trial refused it
        QString failure;            // the latest reason it failed
        std::unique_ptr<QPluginLoader> loader; // once loaded
    };
    QString resolveFile(const QString &baseName) const;
    ToolboxFactory *factory(const QString &baseName);
    // Records the reason and throws it.
    [[noreturn]] void fail(Library &library, const QString &why);
    void tryLibraries();
    void readState();
    void writeState() const;
    QString stateFile() const;
    QString markerPath() const;
    void markLoading(const QString &path, const FileId &id) const;
    void clearLoading() const;

    QString folder_;
    ObjectRegistry *registry_;
    QString stateBase_;             // system folder + program name; empty: nothing is kept
    bool stateRead_ = false;
    FileId host_;                   // the program itself: a new build tries every library again
    std::map<QString, Library> libraries_; // key: file path
};

} // namespace corvane::plugin
