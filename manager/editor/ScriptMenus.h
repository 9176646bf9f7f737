// The script editor's pop-up menus as data: which entries each shows, in
// which order, and which of them can act on what is selected. The window
// only renders them and dispatches a chosen entry by its name.
#pragma once

#include "manager/editor/ScriptEditor.h"

#include <QString>
#include <vector>

namespace corv {

struct MenuEntry {
    QString name;    // what the window dispatches on ("" for a separator)
    QString caption; // "-" for a separator line
    bool enabled = true;
    bool operator==(const MenuEntry &) const = default;
};

// The line menu (Up, Down, Toggle Comment, Delete) for the editor's
// selection; Delete acts on `popupLine`, the line recorded at pop-up.
std::vector<MenuEntry> scriptLineMenu(const ScriptEditor &editor, int popupLine);

// Which menu a right click on a palette node opens.
enum class PaletteMenu { None, AddModule, ModuleOptions };
PaletteMenu paletteMenuFor(const QString &paletteKey);
std::vector<MenuEntry> paletteMenu(PaletteMenu which);

} // namespace corv
