#include "manager/editor/ModuleCatalogue.h"

#include "core/Records.h"
#include "plugins/framework/PluginLoader.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <exception>
#include <iterator>

namespace corv {

namespace {

// The palette icons of the built-in commands, in the order of
// corvane::builtinCommandNames().
constexpr int kBuiltinIcons[] = {3, 4, 5, 12, 13, 14, 15};

const QString kRootKey = QStringLiteral("r");
const QString kUserKey = QStringLiteral("USER");
const QString kWorkflowKey = QStringLiteral("WORKFLOW");

// Palette key of a category node. A plug-in category that reads "User" would
// take the key of the "User Defined" branch, which must stay reachable.
QString categoryKey(const QString &category)
{
    const QString up = category.toUpper();
    return up == kUserKey ? QStringLiteral("CATEGORY_USER") : up;
}

struct PluginFailure : std::exception {
    QString text;
    explicit PluginFailure(QString t) : text(std::move(t)) {}
};

} // namespace

// ------------------------------------------------------------ image list

bool ImageList::hasKey(const QString &key) const
{
    for (const ImageItem &i : items_)
        if (!i.key.isEmpty() && i.key.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool ImageList::add(const ImageItem &item)
{
    if (!item.key.isEmpty() && hasKey(item.key))
        return false;
    items_.push_back(item);
    return true;
}

// ------------------------------------------------------------ palette tree

bool PaletteTree::add(const QString &parentKey, const QString &key, const QString &text, int image)
{
    if (find(key))
        return false;
    if (!parentKey.isEmpty() && !find(parentKey))
        return false;
    nodes_.push_back({key, parentKey, text, image});
    return true;
}

const PaletteNode *PaletteTree::find(const QString &key) const
{
    for (const PaletteNode &n : nodes_)
        if (n.key == key)
            return &n;
    return nullptr;
}

std::vector<PaletteNode> PaletteTree::children(const QString &parentKey) const
{
    std::vector<PaletteNode> out;
    for (const PaletteNode &n : nodes_)
        if (n.parentKey == parentKey)
            out.push_back(n);
    return out;
}

// ------------------------------------------------------------ catalogue

ModuleCatalogue::ModuleCatalogue(ManagerState &state, MessageBoxes &boxes, Clock &clock,
                                 ToolboxProvider *provider)
    : st_(state), boxes_(boxes), clock_(clock), provider_(provider)
{
}

void ModuleCatalogue::status(const QString &text)
{
    if (progress)
        progress(text);
}

QString ModuleCatalogue::iconPath(const QString &name) const
{
    if (name.isEmpty())
        return {};
    const QDir icons(programFolder + QStringLiteral("/Icons"));
    if (QFileInfo(icons.filePath(name)).isFile())
        return icons.filePath(name);
    const QStringList entries = icons.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return icons.filePath(e);
    return {};
}

void ModuleCatalogue::addBuiltins()
{
    st_.moduleTable.assign(1, ModuleEntry{});
    const QStringList &builtins = corvane::builtinCommandNames();
    Q_ASSERT(builtins.size() == qsizetype(std::size(kBuiltinIcons)));
    for (qsizetype i = 0; i < builtins.size(); ++i)
        st_.moduleTable.push_back(ModuleEntry{QString(), builtins.at(i), kBuiltinIcons[i], QString(), {}});
    st_.categories.assign(1, ModuleCategory{QStringLiteral("Workflow"), 2});
}

void ModuleCatalogue::listPluginFiles(const QString &folder)
{
    // The same listing as the daemon's; the start-up window keeps painting.
    st_.pluginNames.append(corvane::plugin::listPluginFiles(folder, [this] { clock_.pumpPending(); }));
}

void ModuleCatalogue::loadPlugin(const QString &base, int &imageCounter, int &nodeCounter)
{
    status(QStringLiteral("Loading Modules From Plugin [") + base + QStringLiteral("]....."));
    QString error;
    std::unique_ptr<corvane::plugin::Toolbox> box
        = provider_ ? provider_->create(base + QStringLiteral(".Toolbox"), &error) : nullptr;
    if (!box)
        throw PluginFailure(error.isEmpty() ? QStringLiteral("cannot create the plug-in object") : error);
    box->init();
    const int n = box->moduleCount();
    for (int m = 1; m <= n; ++m) {
        const corvane::plugin::ModType info = box->moduleInfo(m);
        const QString name = info.Name;
        const QString c = info.Cat;
        status(QStringLiteral("Loading Module ") + base + QStringLiteral("::") + c + QLatin1Char(':')
               + name + QStringLiteral("....."));
        ModuleEntry entry{c, name, 0, base + QStringLiteral(".toolbox"), {}};

        auto imageFile = [this](const QString &file) {
            const QString path = iconPath(file);
            if (!path.isEmpty() && !QImageReader(path).canRead())
                throw PluginFailure(QStringLiteral("Invalid picture [") + path + QStringLiteral("]"));
            return path;
        };

        bool known = false;
        for (const ModuleCategory &cat : st_.categories)
            if (cat.Name.toUpper() == c.toUpper())
                known = true;
        if (!known) {
            const QString large = imageFile(info.CatIconLarge);
            const QString small = imageFile(info.CatIconSmall);
            st_.categories.push_back(ModuleCategory{c, imageCounter});
            largeImages.add({QString(), large});
            smallImages.add({QString(), small});
            ++imageCounter;
        }

        const QString large = imageFile(info.IconLarge);
        const QString small = imageFile(info.IconSmall);
        const int largeBefore = largeImages.count();
        const int smallBefore = smallImages.count();
        if (!largeImages.add({name, large}) || !smallImages.add({name, small})) {
            largeImages.truncate(largeBefore);
            smallImages.truncate(smallBefore);
            throw PluginFailure(QStringLiteral("Key is not unique in collection [") + name
                                + QStringLiteral("]"));
        }
        entry.IconIndex = imageCounter;
        st_.moduleTable.push_back(entry);
        ++imageCounter;
        ++nodeCounter;
    }
}

void ModuleCatalogue::loadModuleCatalogue()
{
    addBuiltins();
    st_.pluginNames.clear();
    largeImages = ImageList();
    smallImages = ImageList();
    int imageCounter = ImageList::kFixedImages + 1;
    int nodeCounter = 8;
    fillModulePalette();

    status(QStringLiteral("Loading Plugins....."));
    listPluginFiles(corvane::plugin::pluginFolder(programFolder));

    for (const QString &p : std::as_const(st_.pluginNames)) {
        try {
            loadPlugin(p, imageCounter, nodeCounter);
        } catch (const PluginFailure &f) {
            boxes_.show(QStringLiteral("Error Loading Plugin"),
                        QStringLiteral("Error while loading plugin: [") + p + QStringLiteral("] ") + f.text,
                        BoxIcon::Critical, BoxButtons::Ok);
        } catch (const std::exception &e) {
            boxes_.show(QStringLiteral("Error Loading Plugin"),
                        QStringLiteral("Error while loading plugin: [") + p + QStringLiteral("] ")
                            + QString::fromUtf8(e.what()),
                        BoxIcon::Critical, BoxButtons::Ok);
        }
    }
    fillModulePalette();
}

void ModuleCatalogue::addUserBranch(int &nodeCounter)
{
    palette.add(kRootKey, kUserKey, QStringLiteral("User Defined"), 6);
    for (int i = 0; i < st_.userModuleCount(); ++i) {
        palette.add(kUserKey, QStringLiteral("C%1_userdefined%2").arg(nodeCounter).arg(i),
                    st_.userModules[size_t(i)].Name, 7);
        ++nodeCounter;
    }
}

void ModuleCatalogue::fillModulePalette()
{
    const QString selected = palette.selectedKey;
    palette.clear();
    palette.add(QString(), kRootKey, QStringLiteral("Modules"), 1);
    palette.add(kRootKey, kWorkflowKey, QStringLiteral("Workflow"), 2);
    for (int k = 1; k <= 7 && k < st_.moduleTableCount(); ++k)
        palette.add(kWorkflowKey, QStringLiteral("C%1_workflow%1").arg(k),
                    st_.moduleTable[size_t(k)].ModuleName, st_.moduleTable[size_t(k)].IconIndex);
    for (size_t j = 1; j < st_.categories.size(); ++j)
        palette.add(kRootKey, categoryKey(st_.categories[j].Name), st_.categories[j].Name,
                    st_.categories[j].IconIndex);
    int nodeCounter = 8;
    for (int k = 8; k < st_.moduleTableCount(); ++k) {
        const ModuleEntry &e = st_.moduleTable[size_t(k)];
        palette.add(categoryKey(e.Category), QStringLiteral("C%1_").arg(nodeCounter) + e.ModuleName,
                    e.ModuleName, e.IconIndex);
        ++nodeCounter;
    }
    addUserBranch(nodeCounter);
    palette.rootExpanded = true;
    palette.selectedKey = palette.find(selected) ? selected : QString();
    paletteChanged.notify();
}

void ModuleCatalogue::listPluginInformation()
{
    pluginList.clear();
    pluginFrameCaption = QStringLiteral("Plugin Information (%1 plugins loaded)").arg(st_.pluginNames.size());
    for (const QString &p : std::as_const(st_.pluginNames)) {
        try {
            QString error;
            auto box = provider_ ? provider_->create(p + QStringLiteral(".Toolbox"), &error) : nullptr;
            if (!box)
                continue;
            box->init();
            pluginList.append(p + QLatin1Char(' ') + box->version());
        } catch (...) {
        }
    }
    pluginList.sort(Qt::CaseInsensitive);
}

} // namespace corv
