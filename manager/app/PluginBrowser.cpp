/*
 * Fills the plug-in browser's model by asking the plug-ins themselves. listPluginInformation()
 * turns the names found at start-up into sorted entries with a version or a failure reason;
 * selectPlugin() then reads one entry's details and commands, and selectModule() looks up one
 * command's icon. No plug-in object is kept between these calls: each creates its own through
 * createPlugin() and drops it on return. The selection is an index into the sorted list, so a
 * rebuild resets it.
 */
#include "manager/app/PluginBrowser.h"

#include <algorithm>

namespace corv {

namespace {

const QString kProgIdSuffix = QStringLiteral(".Toolbox");

// The plug-in's object, or null with the reason in *why. A plug-in that
// throws while it is asked counts as not created.
std::unique_ptr<corvane::plugin::Toolbox> createPlugin(ToolboxProvider *provider, const QString &base, QString *why)
{
    if (!provider) {
        *why = QStringLiteral("no plug-ins can be loaded");
        return nullptr;
    }
    // The try block covers init() as well as create(), so a plug-in that throws in init() is
    // destroyed here and the caller gets null with the reason.
    try {
        auto box = provider->create(base + kProgIdSuffix, why);
        if (box)
            box->init();
        return box;
    } catch (const std::exception &e) {
        *why = QString::fromUtf8(e.what());
    } catch (...) {
        *why = QStringLiteral("the plug-in failed");
    }
    return nullptr;
}

} // namespace

PluginBrowserModel::PluginBrowserModel(ManagerState &state, ModuleCatalogue &catalogue)
    : st_(state), catalogue_(catalogue)
{
}

void PluginBrowserModel::listPluginInformation()
{
    plugins.clear();
    selectedPlugin = -1;
    modules.clear();
    frameCaption = QStringLiteral("Plugin Information (%1 plugins loaded)").arg(st_.pluginNames.size());
    ToolboxProvider *provider = catalogue_.provider();
    for (const QString &base : std::as_const(st_.pluginNames)) {
        PluginBrowserEntry e;
        e.baseName = base;
        QString why;
        QString version;
        if (auto box = createPlugin(provider, base, &why)) {
            try {
                version = box->version();
            } catch (...) {
                // Dropping the object leaves the version empty and the reason set, the pair that
                // the test below takes as a failure.
                box.reset();
                why = QStringLiteral("the plug-in did not tell its version");
            }
        }
        if (version.isEmpty() && !why.isEmpty()) {
            // A reason the provider has recorded for this name is preferred; the one from this
            // attempt is the fallback, also when there is no provider.
            const QString known = provider ? provider->failure(base) : QString();
            e.failure = known.isEmpty() ? why : known;
            e.text = base + QStringLiteral(" (not loaded)");
        } else {
            e.text = base + QLatin1Char(' ') + version;
        }
        plugins.push_back(e);
    }
    // Sorting comes last because the text includes the version. Case is ignored, and equal texts
    // keep the order of pluginNames.
    std::stable_sort(plugins.begin(), plugins.end(), [](const PluginBrowserEntry &a, const PluginBrowserEntry &b) {
        return a.text.compare(b.text, Qt::CaseInsensitive) < 0;
    });
}

void PluginBrowserModel::showIcon(const QString &iconLarge)
{
    // Set apart from the path because an empty iconFile still means a picture, the default icon.
    iconShown = true;
    iconFile = catalogue_.iconPath(iconLarge);
}

void PluginBrowserModel::selectPlugin(int index)
{
    modules.clear();
    if (index < 0 || index >= int(plugins.size()))
        return;
    selectedPlugin = index;
    const PluginBrowserEntry &e = plugins[size_t(index)];
    if (!e.failure.isEmpty()) {
        info = QStringLiteral("Not loaded: ") + e.failure;
        author.clear();
        iconShown = false;
        return;
    }
    QString why;
    auto box = createPlugin(catalogue_.provider(), e.baseName, &why);
    if (!box)
        return;
    // Each step that fails is skipped; what was read before it stays shown.
    try {
        info = box->info();
        author = box->author();
        const int n = box->moduleCount();
        // Plug-ins number their commands from 1. The icon shown at first is that of command 1,
        // which need not be the top one once the names are sorted.
        for (int i = 1; i <= n; ++i) {
            const auto m = box->moduleInfo(i);
            if (i == 1)
                showIcon(m.IconLarge);
            modules.append(m.Name);
        }
    } catch (...) {
    }
    // Placed after the catch so that names read before a failure are sorted too.
    modules.sort(Qt::CaseInsensitive);
}

void PluginBrowserModel::selectModule(const QString &name)
{
    if (selectedPlugin < 0 || !plugins[size_t(selectedPlugin)].failure.isEmpty())
        return;
    QString why;
    auto box = createPlugin(catalogue_.provider(), plugins[size_t(selectedPlugin)].baseName, &why);
    if (!box)
        return;
    try {
        const int n = box->moduleCount();
        // The command is searched by name because its row in the sorted list says nothing about
        // its number in the plug-in. If two share the name, the later one's icon stays.
        for (int i = 1; i <= n; ++i) {
            const auto m = box->moduleInfo(i);
            if (m.Name == name)
                showIcon(m.IconLarge);
        }
    } catch (...) {
    }
}

} // namespace corv
