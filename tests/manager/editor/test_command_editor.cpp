// The command editor's choice of dialog and the plug-in setup hand-over.
#include "manager/editor/CommandEditor.h"
#include "tests/manager/editor/ScriptRecords.h"
#include "tests/support/NullToolbox.h"

#include <gtest/gtest.h>

using namespace corv;
using corvtest::userModule;

namespace {

// Builds a catalogue whose order matters, because choices are reported as table indices. The table
// already has an entry 0, so the seven workflow commands take 1 to 7, CopyFile is 8 and AddComment
// is 9. User modules count from 0, which makes Zip number 0.
ManagerState catalogue()
{
    ManagerState st;
    for (const char *b : {"ErrorAction", "IfThenElse", "ForkDirwatcher", "DoWhile", "EndDaemon", "StopDaemon", "Comment"})
        st.moduleTable.push_back({"Workflow", b, 3, ""});
    st.moduleTable.push_back({"Files", "CopyFile", 20, "files.toolbox"});
    st.moduleTable.push_back({"Text", "AddComment", 21, "text.toolbox"});
    st.userModules.push_back(userModule("Zip"));
    // This name and the next collide, apart from case, with a plug-in and a built-in command, so
    // the tests can tell which kind wins.
    st.userModules.push_back(userModule("copyfile"));
    st.userModules.push_back(userModule("dowhile"));
    return st;
}

// A plug-in whose dialog the test plays: it records what Setup was given,
// scribbles over its copy and answers with `reply` (empty: cancelled).
struct PlayedToolbox : corvtest::NullToolbox {
    // Both pointers lead into the Provider, because the toolbox belongs to the editor's call and
    // may be gone by the time the test looks.
    QStringList *seen = nullptr;
    QString *module = nullptr;
    QStringList reply;
    bool failSetup = false;
    void setup(const QString &m, const QStringList &data) override
    {
        // Thrown before anything is recorded, so a failed setup leaves seen and module as they
        // were.
        if (failSetup)
            throw corvane::plugin::ToolboxError("setup failed");
        *module = m;
        *seen = data;
        // Writes through the caller's list on purpose: if the editor passed its own parameters
        // instead of a copy, the line would now read "scribbled". The list saved above keeps the
        // old texts, since Qt's shared lists detach on writing.
        const_cast<QStringList &>(data).fill(QStringLiteral("scribbled"));
    }
    int dataCount() const override { return int(reply.size()); }
    // Answers are numbered from 1 like the parameters, so data(1) is reply[0]. An empty reply
    // gives a count of 0, which stands for Cancel.
    QString data(int i) const override { return reply.at(i - 1); }
};

struct Provider : ToolboxProvider {
    QStringList reply;
    bool missing = false, failSetup = false;
    QStringList seen;
    QString module, progId;
    std::unique_ptr<corvane::plugin::Toolbox> create(const QString &id, QString *) override
    {
        // Recorded before the check for a missing plug-in, so the id asked for is known in either
        // case.
        progId = id;
        if (missing)
            return nullptr;
        // Each call makes a new toolbox from the current settings, so a test can change reply or
        // failSetup between two edits.
        auto t = std::make_unique<PlayedToolbox>();
        t->seen = &seen;
        t->module = &module;
        t->reply = reply;
        t->failSetup = failSetup;
        return t;
    }
};

// Stands in for the real dialogs: it notes which one was asked for and on which line, and returns
// at once without touching the line.
struct Dialogs : CommandDialogs {
    QStringList opened;
    void showBuiltin(EditorKind kind, const EditRequest &r) override
    {
        opened << QStringLiteral("builtin %1 line %2").arg(int(kind)).arg(r.line);
    }
    void showUserDefined(int i, const EditRequest &r) override
    {
        opened << QStringLiteral("user %1 line %2").arg(i).arg(r.line);
    }
    void showComment(const EditRequest &r) override { opened << QStringLiteral("comment line %1").arg(r.line); }
};

struct Editor : ::testing::Test {
    ManagerState st = catalogue();
    Provider provider;
    Dialogs dialogs;
    int rebuilds = 0;
    // Declared last because it is built from the members above, which must exist first and outlive
    // it.
    CommandEditor editor{st, provider, dialogs, [this] { ++rebuilds; }};

    ScriptCommandRecord &addLine(const QString &name, std::initializer_list<QString> params = {})
    {
        // Adds a Dirwatcher only when there is none, so a test may prepare its own before the
        // first line.
        if (st.dirwatchers.empty())
            st.dirwatchers.emplace_back();
        DirwatcherRecord &dw = st.dirwatchers[0];
        ScriptCommandRecord r;
        r.ModuleName = name;
        // Parameters count from 1; Params[0] is left empty.
        int k = 1;
        for (const QString &p : params)
            r.Params[size_t(k++)] = p;
        dw.Commands.push_back(r);
        ++dw.CommandCount;
        return dw.Commands.back();
    }
    ScriptCommandRecord &lineAt(int n) { return st.dirwatchers[0].Commands[size_t(n)]; }
};

} // namespace

TEST(EditorChoiceTable, ByWholeNameWithoutRegardToCase)
{
    const ManagerState st = catalogue();
    const struct {
        const char *name;
        EditorChoice choice;
    } cases[] = {
        {"DoWhile", {EditorKind::DoWhile}},
        {"dowhile", {EditorKind::DoWhile}}, // also a user module's name: the built-in wins
        {"IFTHENELSE", {EditorKind::IfThenElse}},
        {"ErrorAction", {EditorKind::ErrorAction}},
        {"forkdirwatcher", {EditorKind::ForkDirwatcher}},
        {"comment", {EditorKind::Comment}},
        {"AddComment", {EditorKind::Plugin, 9}}, // merely contains the word
        {"CopyFile", {EditorKind::Plugin, 8}},   // plug-in before user module
        {"zip", {EditorKind::UserDefined, 0}},
        {"!DoWhile", {}},
        {" DoWhile", {}},
        {"EndDaemon", {}},
        {"StopDaemon", {}},
        {"Gone", {}},
        {"", {}},
    };
    // An empty choice means that the command has nothing to edit: EndDaemon and StopDaemon are in
    // the catalogue but have no dialog, and a leading "!" or space makes a different name
    // altogether.
    for (const auto &c : cases)
        EXPECT_EQ(chooseEditor(c.name, st), c.choice) << c.name;
}

TEST_F(Editor, OpensTheDialogOfTheLinesOwnCommand)
{
    addLine("Comment", {"note"});
    addLine("ifthenelse");
    addLine("Zip", {"-r"});
    addLine("!DoWhile");
    addLine("EndDaemon");
    for (int n = 1; n <= 6; ++n)
        editor.editLine({n, 100, 200});
    EXPECT_EQ(dialogs.opened, QStringList({"comment line 1",
                                           QStringLiteral("builtin %1 line 2").arg(int(EditorKind::IfThenElse)),
                                           "user 0 line 3"}));
    EXPECT_EQ(rebuilds, 3);
    EXPECT_EQ(editor.currentCommand, 6); // set even when nothing opened
}

TEST_F(Editor, PluginGetsACopyAndOnlyItsAnswerReachesTheLine)
{
    st.dirwatchers.emplace_back().Constants[1] = "lc1";
    st.globalConstants[15] = "gc15";
    addLine("copyfile", {"a", "b", "c", "d", "e"});
    const ScriptCommandRecord before = lineAt(1);

    provider.reply = {};
    editor.editLine({1, 40000, 10}); // cancelled
    EXPECT_EQ(provider.progId, "files.toolbox");
    EXPECT_EQ(provider.module, "CopyFile"); // as the catalogue spells it
    // The plug-in gets the whole array with the unused element 0, so its first real value is at
    // index 1, as the mid(1, 5) below reads it.
    EXPECT_EQ(provider.seen.size(), kMaxParams + 1);
    EXPECT_EQ(provider.seen.mid(1, 5), QStringList({"a", "b", "c", "d", "e"}));
    EXPECT_EQ(lineAt(1), before);
    // A cancelled plug-in still counts as an edit that ran, so the rebuild happens although the
    // line is unchanged.
    EXPECT_EQ(rebuilds, 1);

    // Three answers for a line with five values: 1 to 3 are replaced, while 4 and 5 keep "d" and
    // "e".
    provider.reply = {"x", "y", "z"};
    editor.editLine({1, 0, 0});
    EXPECT_EQ(lineAt(1).Params[1], "x");
    EXPECT_EQ(lineAt(1).Params[3], "z");
    EXPECT_EQ(lineAt(1).Params[4], "d");
    EXPECT_EQ(lineAt(1).Params[5], "e");
    EXPECT_EQ(lineAt(1).ModuleName, "copyfile");

    provider.reply.clear();
    // One answer more than a line can hold: the thirtieth is the last one stored, and element 0
    // stays empty.
    for (int i = 1; i <= 31; ++i)
        provider.reply << QString::number(i);
    editor.editLine({1, 0, 0});
    EXPECT_EQ(lineAt(1).Params[30], "30");
    EXPECT_EQ(lineAt(1).Params[0], "");
}

TEST_F(Editor, FailingOrMissingPluginChangesNothing)
{
    addLine("CopyFile", {"keep"});
    provider.failSetup = true;
    // The answer is ready, but setup throws first, so "lost" must not be fetched.
    provider.reply = {"lost"};
    editor.editLine({1, 0, 0});
    provider.failSetup = false;
    provider.missing = true;
    editor.editLine({1, 0, 0});
    EXPECT_EQ(lineAt(1).Params[1], "keep");
    // Unlike a cancelled dialog, a plug-in that fails or cannot be created causes no rebuild, and
    // the editor does not fall back on another dialog.
    EXPECT_EQ(rebuilds, 0);
    EXPECT_TRUE(dialogs.opened.isEmpty());
}
