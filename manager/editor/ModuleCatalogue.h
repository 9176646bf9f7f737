// The catalogue of commands a script line may name: the seven built-ins,
// the commands the installed plug-ins declare and the user-defined modules;
// the two image lists of the script editor and the module palette tree.
#pragma once

#include "core/Clock.h"
#include "core/MessageBoxes.h"
#include "manager/app/Listeners.h"
#include "manager/app/ManagerState.h"
#include "plugins/framework/Toolbox.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace corv {

// Creates plug-in objects by ProgID ("<base name>.Toolbox").
class ToolboxProvider {
public:
    virtual ~ToolboxProvider() = default;
    // A new object, or null with the reason in *error.
    virtual std::unique_ptr<corvane::plugin::Toolbox> create(const QString &progId, QString *error) = 0;
    // Why the library of that base name was refused or failed; "" when it
    // has not failed.
    virtual QString failure(const QString & /*baseName*/) const { return {}; }
};

// One image of an image list: the icon file it was loaded from, or empty for
// the default picture (and for the fixed design images).
struct ImageItem {
    QString key;
    QString file;
    bool operator==(const ImageItem &) const = default;
};

// An image list numbered from 1. Indexes 1..16 are the fixed design images.
class ImageList {
public:
    static constexpr int kFixedImages = 16;
    ImageList() { items_.resize(kFixedImages); }
    int count() const { return int(items_.size()); }
    const ImageItem &at(int index) const { return items_.at(size_t(index - 1)); }
    // Appends; false when `key` is not empty and an image with that key
    // (compared without regard to case) is already there.
    bool add(const ImageItem &item);
    bool hasKey(const QString &key) const;
    void truncate(int count) { items_.resize(size_t(count)); }

private:
    std::vector<ImageItem> items_;
};

struct PaletteNode {
    QString key, parentKey, text;
    int image = 0;
    bool operator==(const PaletteNode &) const = default;
};

// The palette tree: nodes in insertion order, each the child of a parent
// named by key. Keys are unique.
class PaletteTree {
public:
    void clear() { nodes_.clear(); rootExpanded = false; }
    // False (node not added) when the key is taken or the parent is missing.
    bool add(const QString &parentKey, const QString &key, const QString &text, int image);
    const std::vector<PaletteNode> &nodes() const { return nodes_; }
    const PaletteNode *find(const QString &key) const;
    std::vector<PaletteNode> children(const QString &parentKey) const;
    bool rootExpanded = false;
    QString selectedKey; // the selected node ("" for none)

private:
    std::vector<PaletteNode> nodes_;
};

class ModuleCatalogue {
public:
    ModuleCatalogue(ManagerState &state, MessageBoxes &boxes, Clock &clock, ToolboxProvider *provider);

    QString programFolder;            // Plugins/ and Icons/ lie below it
    std::function<void(const QString &)> progress; // start-up window's status panel
    Listeners paletteChanged;

    ImageList largeImages, smallImages;
    PaletteTree palette;

    // Built-ins, plug-in discovery, module table, images and palette.
    void loadModuleCatalogue();
    // Appends the base names of the plug-in libraries found in `folder`.
    void listPluginFiles(const QString &folder);
    void fillModulePalette();

    // The plug-in window: its sorted list and frame caption.
    QStringList pluginList;
    QString pluginFrameCaption;
    void listPluginInformation();

    // The icon file `name` in Icons/ (found without regard to letter case),
    // or "" when there is none.
    QString iconPath(const QString &name) const;

    ToolboxProvider *provider() const { return provider_; }

private:
    void addBuiltins();
    void addUserBranch(int &nodeCounter);
    void loadPlugin(const QString &base, int &imageCounter, int &nodeCounter);
    void status(const QString &text);

    ManagerState &st_;
    MessageBoxes &boxes_;
    Clock &clock_;
    ToolboxProvider *provider_;
};

} // namespace corv
