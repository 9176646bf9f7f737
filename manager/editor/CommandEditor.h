// Opens the editor of one script line: the dialogs of the built-in workflow
// commands, the argument dialog of a user-defined module, the comment dialog,
// or the setup dialog a plug-in brings itself. Every editor writes into the
// line; the tree is rebuilt afterwards so the new parameters show.
#pragma once

#include "manager/app/ManagerState.h"
#include "manager/editor/ModuleCatalogue.h"

#include <QString>
#include <functional>

namespace corv {

enum class EditorKind { None, Comment, ForkDirwatcher, IfThenElse, ErrorAction, DoWhile, Plugin, UserDefined };

struct EditorChoice {
    EditorKind kind = EditorKind::None;
    int index = 0; // Plugin: module-table row; UserDefined: module index
    bool operator==(const EditorChoice &) const = default;
};

// The editor a line named `moduleName` opens. Names are compared whole and
// without regard to case; a switched-off line opens nothing. Only the command
// "Comment" itself opens the comment dialog. The built-ins without
// parameters (and a plug-in row without a ProgID) open nothing.
EditorChoice chooseEditor(const QString &moduleName, const ManagerState &st);

// Where and on which line an editor opens. Positions are twips of the screen.
struct EditRequest {
    int line = 0;
    int left = 0, top = 0;
};

// The modal dialogs, shown by the windows in the program and answered by
// tests. Each writes into line request.line of the current Dirwatcher on OK.
class CommandDialogs {
public:
    virtual ~CommandDialogs() = default;
    virtual void showBuiltin(EditorKind kind, const EditRequest &request) = 0;
    virtual void showUserDefined(int moduleIndex, const EditRequest &request) = 0;
    virtual void showComment(const EditRequest &request) = 0;
};

// Stands in until the program's dialogs are wired: no dialog opens and no
// line changes.
class NoCommandDialogs : public CommandDialogs {
public:
    void showBuiltin(EditorKind, const EditRequest &) override {}
    void showUserDefined(int, const EditRequest &) override {}
    void showComment(const EditRequest &) override {}
};

class CommandEditor {
public:
    CommandEditor(ManagerState &state, ToolboxProvider &provider, CommandDialogs &dialogs,
                  std::function<void()> rebuildTree);

    // Opens the editor of `request.line` of the current Dirwatcher by the
    // command that line names, whichever of its nodes was clicked. Returns
    // once the editor has closed, or at once when none opens.
    void editLine(const EditRequest &request);
    // The dialogs that answer from now on (the program's windows, or a test).
    void setDialogs(CommandDialogs &dialogs) { dialogs_ = &dialogs; }

    int currentCommand = 0; // the line whose editor opened last

private:
    // False when the plug-in could not be created or failed.
    bool handOverToPlugin(const ModuleEntry &entry, ScriptCommandRecord &line, const EditRequest &request);

    ManagerState &st_;
    ToolboxProvider &provider_;
    CommandDialogs *dialogs_;
    std::function<void()> rebuildTree_;
};

} // namespace corv
