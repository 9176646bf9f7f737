// Objects a host offers to the plug-ins it loads, found by ProgID (compared
// without regard to case). The daemon registers "corvd.IPCdaemon" here; a
// plug-in running in a host that registered nothing cannot create it.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>

namespace corvane::plugin {

class ObjectRegistry {
public:
    using Creator = std::function<std::unique_ptr<QObject>()>;

    void registerClass(const QString &progId, Creator creator);
    void unregisterClass(const QString &progId);
    bool contains(const QString &progId) const;
    // A new object of the class, or null when no such class is registered
    // or its creator fails.
    std::unique_ptr<QObject> create(const QString &progId) const;

private:
    std::map<QString, Creator> classes_; // key: ProgID in upper case
};

} // namespace corvane::plugin
