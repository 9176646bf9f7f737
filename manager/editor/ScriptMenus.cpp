/*
 * Works out which entries the context menus of the script tree and the palette hold, from the
 * editor's state or a palette key, and carries out none of them. For the palette, paletteMenuFor
 * first picks the kind of menu and paletteMenu turns that into entries.
 */
#include "manager/editor/ScriptMenus.h"

namespace corv {

namespace {

MenuEntry separator() { return {QString(), QStringLiteral("-"), true}; }

} // namespace

std::vector<MenuEntry> scriptLineMenu(const ScriptEditor &editor, int popupLine)
{
    const DirwatcherRecord *dw = editor.currentRecord();
    // With no record the count is 0, so every range test below fails and dw is never dereferenced.
    const int count = dw ? dw->CommandCount : 0;
    const int n = editor.currentLine();
    // Toggling changes only a line node whose line is no comment; on a
    // parameter node it would merely select the line.
    const bool lineNode = scriptNodeKind(&editor.selectedKey) == 1;
    const bool switchable = lineNode && n >= 1 && n <= count
                            && !isCommentName(dw->Commands[size_t(n)].ModuleName);
    return {
        {QStringLiteral("mnuUp"), QStringLiteral("Up"), n >= 2 && n <= count},
        {QStringLiteral("mnuDown"), QStringLiteral("Down"), n >= 1 && n < count},
        separator(),
        {QStringLiteral("mnuDisable"), QStringLiteral("Toggle Comment"), switchable},
        separator(),
        {QStringLiteral("mnuDelete"), QStringLiteral("Delete"), popupLine >= 1 && popupLine <= count},
    };
}

PaletteMenu paletteMenuFor(const QString &paletteKey)
{
    if (paletteKey == QLatin1String("USER"))
        return PaletteMenu::AddModule;
    // Matches anywhere in the key and in any case, unlike the exact test above.
    if (paletteKey.contains(QLatin1String("userdefined"), Qt::CaseInsensitive))
        return PaletteMenu::ModuleOptions;
    return PaletteMenu::None;
}

std::vector<MenuEntry> paletteMenu(PaletteMenu which)
{
    switch (which) {
    case PaletteMenu::AddModule:
        return {{QStringLiteral("mnuUserCreate"), QStringLiteral("Add Module")}};
    case PaletteMenu::ModuleOptions:
        return {{QStringLiteral("mnuUserOptionsEdit"), QStringLiteral("Edit Module")},
                {QStringLiteral("mnuUserRemoveModule"), QStringLiteral("Remove Module")}};
    case PaletteMenu::None:
        break;
    }
    return {};
}

} // namespace corv
