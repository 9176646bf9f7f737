/*
 * Turns a Dirwatcher's command lines into a flat list of tree nodes and edits those lines in
 * place. Lines are numbered 1 to CommandCount in Commands, whose element 0 is never a line. Each
 * line and parameter node carries that number in its key, so keyNumber leads from a node back to
 * its line. An edit changes only the record, so nodes built earlier hold old numbers and names
 * until buildScriptTree runs again.
 */
#include "manager/editor/ScriptModel.h"

#include <utility>

namespace corv {

namespace {

// The search starts at element 1, so element 0 never matches. The pointer leads into
// st.moduleTable and must be used before that table changes.
const ModuleEntry *catalogueEntry(const ManagerState &st, const QString &name)
{
    for (int i = 1; i < st.moduleTableCount(); ++i)
        if (st.moduleTable[size_t(i)].ModuleName.compare(name, Qt::CaseInsensitive) == 0)
            return &st.moduleTable[size_t(i)];
    return nullptr;
}

const UserDefinedModuleRecord *userModule(const ManagerState &st, const QString &name)
{
    for (const UserDefinedModuleRecord &m : st.userModules)
        if (m.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &m;
    return nullptr;
}

bool validLine(const DirwatcherRecord &dw, int n) { return n >= 1 && n <= dw.CommandCount; }

// Lines change places by name and parameters 1..30; parameter 0 stays put.
void copyLine(ScriptCommandRecord &to, const ScriptCommandRecord &from)
{
    to.ModuleName = from.ModuleName;
    for (int k = 1; k <= kMaxParams; ++k)
        to.Params[size_t(k)] = from.Params[size_t(k)];
}

void swapLines(ScriptCommandRecord &a, ScriptCommandRecord &b)
{
    std::swap(a.ModuleName, b.ModuleName);
    for (int k = 1; k <= kMaxParams; ++k)
        std::swap(a.Params[size_t(k)], b.Params[size_t(k)]);
}

} // namespace

bool isCommentName(const QString &moduleName)
{
    return moduleName.compare(QLatin1String("Comment"), Qt::CaseInsensitive) == 0;
}

QString scriptLineKey(int n, const QString &moduleName)
{
    return QStringLiteral("C%1_").arg(n) + moduleName.toUpper();
}

// "C12_COPY" has its bar at 3, so the two characters from position 1 give 12. With the bar at
// position 1 there are no digits to read and toInt fails, which also gives nothing.
std::optional<int> keyNumber(const QString &key)
{
    const qsizetype bar = key.indexOf(QLatin1Char('_'));
    if (bar < 1)
        return std::nullopt;
    bool ok = false;
    const int n = key.mid(1, bar - 1).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

int scriptNodeKind(const QString *key)
{
    if (!key)
        return 0;
    if (key->startsWith(QLatin1Char('C')))
        return 1;
    if (key->startsWith(QLatin1Char('P')))
        return 2;
    return 0;
}

std::vector<ScriptTreeNode> buildScriptTree(const DirwatcherRecord &dw, const ManagerState &st)
{
    std::vector<ScriptTreeNode> nodes;
    nodes.push_back({kScriptRootKey, QString(), kScriptRootText, kImageRoot});
    for (int n = 1; n <= dw.CommandCount && n < int(dw.Commands.size()); ++n) {
        const ScriptCommandRecord &line = dw.Commands[size_t(n)];
        const QString &name = line.ModuleName;
        QString text = name;
        int image = kImageUnknown;
        bool params = true;
        // The order decides for names that fit several tests: a user-defined module comes before
        // the "!" mark, the comment test and the catalogue. A switched-off "!Copy" stops at the
        // mark, so it gets the off image but keeps its parameter nodes.
        if (userModule(st, name)) {
            image = kImageUserModule;
        } else if (name.startsWith(QLatin1Char('!'))) {
            image = kImageOffOrComment;
        } else if (isCommentName(name)) {
            // The comment's text becomes the line's own caption; parameter nodes would show it a
            // second time.
            text = line.Params[1];
            image = kImageOffOrComment;
            params = false;
        } else if (const ModuleEntry *e = catalogueEntry(st, name)) {
            image = e->IconIndex;
        }
        const QString key = scriptLineKey(n, name);
        nodes.push_back({key, kScriptRootKey, text, image});
        if (!params)
            continue;
        for (int k = 1; k <= kMaxParams; ++k) {
            const QString &p = line.Params[size_t(k)];
            if (!p.isEmpty())
                nodes.push_back({QStringLiteral("P%1_Data%2").arg(n).arg(k), key, p, kImageParameter});
        }
    }
    return nodes;
}

std::optional<PaletteChoice> paletteCommand(const QString &paletteText, const ManagerState &st)
{
    if (const ModuleEntry *e = catalogueEntry(st, paletteText))
        return PaletteChoice{e->ModuleName, e->IconIndex};
    if (const UserDefinedModuleRecord *m = userModule(st, paletteText))
        return PaletteChoice{m->Name, kImageUserModule};
    return std::nullopt;
}

namespace script {

int append(DirwatcherRecord &dw, const PaletteChoice &choice)
{
    const int n = dw.CommandCount + 1;
    // One spare element above the last line, as the stored layout keeps it.
    if (int(dw.Commands.size()) < n + 2)
        dw.Commands.resize(size_t(n + 2));
    ScriptCommandRecord &line = dw.Commands[size_t(n)];
    line.ModuleName = choice.name;
    // The element may still hold the text of a line removed earlier, since remove only lowers the
    // count.
    for (int k = 1; k <= kMaxParams; ++k)
        line.Params[size_t(k)].clear();
    if (isCommentName(choice.name))
        line.Params[1] = QStringLiteral("Comment");
    dw.CommandCount = n;
    return n;
}

int remove(DirwatcherRecord &dw, int n)
{
    if (!validLine(dw, n))
        return 0;
    for (int i = n; i < dw.CommandCount; ++i)
        copyLine(dw.Commands[size_t(i)], dw.Commands[size_t(i + 1)]);
    --dw.CommandCount;
    const int select = n == 1 ? 1 : n - 1;
    return select <= dw.CommandCount ? select : 0;
}

void clear(DirwatcherRecord &dw)
{
    dw.CommandCount = 0;
    dw.Commands.assign(2, ScriptCommandRecord{});
}

int moveUp(DirwatcherRecord &dw, int n)
{
    if (n < 2 || n > dw.CommandCount)
        return 0;
    swapLines(dw.Commands[size_t(n)], dw.Commands[size_t(n - 1)]);
    return n - 1;
}

int moveDown(DirwatcherRecord &dw, int n)
{
    if (n < 1 || n >= dw.CommandCount)
        return 0;
    swapLines(dw.Commands[size_t(n)], dw.Commands[size_t(n + 1)]);
    return n + 1;
}

int move(DirwatcherRecord &dw, int s, int d)
{
    if (!validLine(dw, s) || d < 1 || d > dw.CommandCount + 1 || d == s)
        return validLine(dw, s) ? s : 0;
    ScriptCommandRecord moved;
    copyLine(moved, dw.Commands[size_t(s)]);
    if (d < s) {
        for (int i = s; i > d; --i)
            copyLine(dw.Commands[size_t(i)], dw.Commands[size_t(i - 1)]);
        copyLine(dw.Commands[size_t(d)], moved);
        return d;
    }
    for (int i = s; i <= d - 2; ++i)
        copyLine(dw.Commands[size_t(i)], dw.Commands[size_t(i + 1)]);
    copyLine(dw.Commands[size_t(d - 1)], moved);
    return d - 1;
}

bool toggle(DirwatcherRecord &dw, int n)
{
    if (!validLine(dw, n))
        return false;
    QString &name = dw.Commands[size_t(n)].ModuleName;
    // Only comment lines stay as they are: a command whose name merely
    // contains the word can be switched off like any other.
    if (name.isEmpty() || isCommentName(name))
        return false;
    if (name.startsWith(QLatin1Char('!')))
        name.remove(0, 1);
    else
        name.prepend(QLatin1Char('!'));
    return true;
}

} // namespace script
} // namespace corv
