#include "manager/editor/CommandEditor.h"

#include "manager/editor/ScriptModel.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace corv {

EditorChoice chooseEditor(const QString &moduleName, const ManagerState &st)
{
    if (isCommentName(moduleName))
        return {EditorKind::Comment};
    static const std::pair<QLatin1String, EditorKind> builtins[] = {
        {QLatin1String("ForkDirwatcher"), EditorKind::ForkDirwatcher},
        {QLatin1String("IfThenElse"), EditorKind::IfThenElse},
        {QLatin1String("ErrorAction"), EditorKind::ErrorAction},
        {QLatin1String("DoWhile"), EditorKind::DoWhile},
    };
    for (const auto &[name, kind] : builtins)
        if (moduleName.compare(name, Qt::CaseInsensitive) == 0)
            return {kind};
    for (int row = 1; row < st.moduleTableCount(); ++row) {
        const ModuleEntry &e = st.moduleTable[size_t(row)];
        if (e.ModuleName.compare(moduleName, Qt::CaseInsensitive) == 0)
            return e.ProgID.isEmpty() ? EditorChoice{} : EditorChoice{EditorKind::Plugin, row};
    }
    for (int i = 0; i < st.userModuleCount(); ++i)
        if (st.userModules[size_t(i)].Name.compare(moduleName, Qt::CaseInsensitive) == 0)
            return {EditorKind::UserDefined, i};
    return {};
}

CommandEditor::CommandEditor(ManagerState &state, ToolboxProvider &provider, CommandDialogs &dialogs,
                             std::function<void()> rebuildTree)
    : st_(state), provider_(provider), dialogs_(&dialogs), rebuildTree_(std::move(rebuildTree))
{
}

void CommandEditor::editLine(const EditRequest &request)
{
    currentCommand = request.line;
    if (st_.currentDirwatcher < 0 || st_.currentDirwatcher >= st_.dirwatcherCount())
        return;
    DirwatcherRecord &dw = st_.dirwatchers[size_t(st_.currentDirwatcher)];
    if (request.line < 1 || request.line > dw.CommandCount || request.line >= int(dw.Commands.size()))
        return;
    // The name comes from the line itself, so a click on one of its
    // parameter nodes edits that line and a parameter's text never counts
    // as a command name.
    const QString name = dw.Commands[size_t(request.line)].ModuleName;
    const EditorChoice choice = chooseEditor(name, st_);
    switch (choice.kind) {
    case EditorKind::None:
        return; // nothing opened, nothing to show anew
    case EditorKind::Comment:
        dialogs_->showComment(request);
        break;
    case EditorKind::ForkDirwatcher:
    case EditorKind::IfThenElse:
    case EditorKind::ErrorAction:
    case EditorKind::DoWhile:
        dialogs_->showBuiltin(choice.kind, request);
        break;
    case EditorKind::Plugin:
        if (!handOverToPlugin(st_.moduleTable[size_t(choice.index)], dw.Commands[size_t(request.line)], request))
            return;
        break;
    case EditorKind::UserDefined:
        dialogs_->showUserDefined(choice.index, request);
        break;
    }
    if (rebuildTree_)
        rebuildTree_();
}

bool CommandEditor::handOverToPlugin(const ModuleEntry &entry, ScriptCommandRecord &line, const EditRequest &request)
{
    QString error;
    std::unique_ptr<corvane::plugin::Toolbox> toolbox = provider_.create(entry.ProgID, &error);
    if (!toolbox)
        return false; // plug-in gone since the catalogue was built: nothing to edit
    const DirwatcherRecord &dw = st_.dirwatchers[size_t(st_.currentDirwatcher)];
    std::vector<QString> answer;
    try {
        toolbox->init();
        toolbox->setLeft(request.left);
        toolbox->setTop(request.top);
        toolbox->setLocalConstants(QStringList(dw.Constants.begin(), dw.Constants.end()));
        toolbox->setGlobalConstants(QStringList(st_.globalConstants.begin(), st_.globalConstants.end()));
        // The plug-in works on a copy: whatever it does to it, only the
        // values it reports after OK reach the line.
        toolbox->setup(entry.ModuleName, QStringList(line.Params.begin(), line.Params.end()));
        const int count = std::min(toolbox->dataCount(), kMaxParams);
        for (int j = 1; j <= count; ++j)
            answer.push_back(toolbox->data(j));
    } catch (const std::exception &) {
        // A failing plug-in leaves the line as it was; the user sees its
        // own dialog close and nothing change.
        return false;
    }
    for (size_t j = 0; j < answer.size(); ++j)
        line.Params[j + 1] = answer[j];
    return true;
}

} // namespace corv
