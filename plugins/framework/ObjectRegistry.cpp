/*
 * Keeps creators in a map keyed by upper-cased ProgID, so lookups ignore case, and turns a
 * missing, empty or throwing creator into a null result.
 */
#include "plugins/framework/ObjectRegistry.h"

namespace corvane::plugin {

void ObjectRegistry::registerClass(const QString &progId, Creator creator)
{
    // Registering a ProgID again, in whatever case, replaces the earlier creator.
    classes_[progId.toUpper()] = std::move(creator);
}

void ObjectRegistry::unregisterClass(const QString &progId) { classes_.erase(progId.toUpper()); }

bool ObjectRegistry::contains(const QString &progId) const
{
    return classes_.count(progId.toUpper()) != 0;
}

std::unique_ptr<QObject> ObjectRegistry::create(const QString &progId) const
{
    auto it = classes_.find(progId.toUpper());
    if (it == classes_.end() || !it->second)
        return nullptr;
    try {
        return it->second();
    } catch (...) {
        return nullptr;
    }
}

} // namespace corvane::plugin
