// The placeholder menu: its items, their captions and how a pick reaches
// the text box. The menu is never executed: its actions are triggered.
#include "common/PlaceholderPicker.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Separators come out as "-", so an expected list also fixes where the groups are divided. text()
// is taken raw, so a doubled "&" would show up doubled here.
QStringList captions(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Gives null both when no action has that name and when the action opens no submenu, so callers
// assert on the result before using it.
QMenu *submenu(const PlaceholderPicker &p, const QString &name)
{
    QAction *a = p.action(name);
    return a ? a->menu() : nullptr;
}

} // namespace

TEST(PickerMenu, Tree)
{
    PlaceholderPicker p;
    EXPECT_EQ(p.menu()->title(), "Command");
    EXPECT_EQ(p.menu()->objectName(), "mnuCommand");
    // The whole list is compared, so an added, missing or moved item fails as well as a changed
    // caption.
    EXPECT_EQ(captions(p.menu()), QStringList({"File", "Directory", "FileInfo", "-", "Locals", "Globals", "-",
                                              "Date", "Time"}));

    struct Group {
        const char *menu;
        QStringList items;
    } groups[] = {
        {"mnuVariablesFile", {"<ScanPathFileName>", "<FileName>", "<FileNameExt>", "<FileNameNoExt>"}},
        {"mnuDirectory", {"<ScanDir>", "<ScanPath>", "<SubDir>"}},
        {"mnuFileInfo", {"<FileSize>", "<FileTimeStamp>", "<TotalFileNumber>", "<CurrentFileNumber>"}},
        {"mnuLocals", {"Constants", "Variables"}},
        {"mnuGlobals", {"Constants", "Variables"}},
        {"mnuCommandsDate",
         {"<dd-mmm-yyyy>", "<dd>", "<mmm>", "<date_mm>", "<yyyy>", "<yy>", "<weeknum>", "<dayofweek>"}},
        {"mnuCommandsTime", {"<hh:mm:ss>", "<hh>", "<mm>", "<ss>"}},
    };
    for (const Group &g : groups) {
        const QMenu *m = submenu(p, g.menu);
        ASSERT_NE(m, nullptr) << g.menu;
        EXPECT_EQ(captions(m), g.items) << g.menu;
    }

    // The array names are the prefixes by which p.action() finds the slots, and must be spelled as
    // they stand: the GV slots sit in mnuGlobalsVariables under the prefix mnuGlobalsConstantsGV.
    struct Slots {
        const char *menu, *array, *kind;
    } slotMenus[] = {
        {"mnuLocalsConstants", "mnuLocalsConstantsLC", "LC"},
        {"mnuLocalsVariables", "mnuLocalsVariablesLV", "LV"},
        {"mnuGlobalsConstants", "mnuGlobalsConstantsGC", "GC"},
        {"mnuGlobalsVariables", "mnuGlobalsConstantsGV", "GV"},
    };
    for (const Slots &s : slotMenus) {
        const QMenu *m = submenu(p, s.menu);
        ASSERT_NE(m, nullptr) << s.menu;
        QStringList expected;
        for (int n = 1; n <= 15; ++n)
            expected << QStringLiteral("<%1%2>").arg(s.kind).arg(n);
        EXPECT_EQ(captions(m), expected) << s.menu;
        // Captions count from 1 and action names from 0, so the last entry, "<LC15>", is
        // mnuLocalsConstantsLC(14). The pointers are compared: the named action has to be the very
        // object shown in the menu.
        EXPECT_EQ(m->actions().at(14), p.action(QStringLiteral("%1(14)").arg(s.array)));
    }
}

TEST(PickerMenu, PickTypesTheTokenAtTheCaret)
{
    PlaceholderPicker p;
    QLineEdit box;
    p.setTarget(&box);

    // The expected caret stands right behind the inserted token: "ab" with the caret at 1 takes
    // the ten characters of "<FileName>" and ends at 11. A selection is replaced: "OLD" begins at
    // 4 and "<yyyy>" is six long, giving 10.
    struct Case {
        const char *text;
        int cursor, selStart, selLength; // selLength 0: no selection
        const char *item;
        const char *expected;
        int expectedCursor;
    } cases[] = {
        {"log_", 4, 0, 0, "mnuCommandsTimeTime", "log_<hh:mm:ss>", 14},
        {"ab", 1, 0, 0, "mnuVariablesFileName", "a<FileName>b", 11},
        {"/in/OLD/x", 0, 4, 3, "mnuCommandsDateYYYY", "/in/<yyyy>/x", 10},
        {"", 0, 0, 0, "mnuGlobalsConstantsGV(14)", "<GV15>", 6},
        {"x", 1, 0, 0, "mnuLocalsConstantsLC(0)", "x<LC1>", 6},
    };
    for (const Case &c : cases) {
        box.setText(c.text);
        // The order matters: setText() moves the caret to the end, and setCursorPosition() drops a
        // selection, so the text comes first and the selection last. In the row with a selection
        // this caret position is therefore overridden.
        box.setCursorPosition(c.cursor);
        if (c.selLength)
            box.setSelection(c.selStart, c.selLength);
        QAction *a = p.action(c.item);
        ASSERT_NE(a, nullptr) << c.item;
        a->trigger();
        EXPECT_EQ(box.text(), c.expected) << c.item;
        EXPECT_EQ(box.cursorPosition(), c.expectedCursor) << c.item;
    }
}

TEST(PickerMenu, ConstantCaptionsShowValuesButInsertTokens)
{
    PlaceholderPicker p;
    QStringList local;
    for (int n = 1; n <= 15; ++n)
        local << QStringLiteral("<LC%1> ").arg(n);
    local[3] = "<LC4> D:\\In";
    local[5] = "<LC6> Tom & Jerry";
    p.setLocalConstantCaptions(local);
    // A list shorter than the menu changes just its leading entries; GC2 is checked below to still
    // have its plain caption.
    p.setGlobalConstantCaptions({"<GC1> first"}); // the others keep theirs

    QAction *lc4 = p.action("mnuLocalsConstantsLC(3)");
    ASSERT_NE(lc4, nullptr);
    EXPECT_EQ(lc4->text(), "<LC4> D:\\In");
    // "&" shows as written, not as a mnemonic
    EXPECT_EQ(p.action("mnuLocalsConstantsLC(5)")->text(), "<LC6> Tom && Jerry");
    EXPECT_EQ(p.action("mnuGlobalsConstantsGC(0)")->text(), "<GC1> first");
    EXPECT_EQ(p.action("mnuGlobalsConstantsGC(1)")->text(), "<GC2>");
    // variables keep their design captions
    EXPECT_EQ(p.action("mnuLocalsVariablesLV(3)")->text(), "<LV4>");

    // What is typed comes from the slot's token and not from its caption, so the values "D:\In"
    // and "first" stay out of the box. The second token lands behind the first because each pick
    // leaves the caret after its text.
    QLineEdit box;
    p.setTarget(&box);
    lc4->trigger();
    p.action("mnuGlobalsConstantsGC(0)")->trigger();
    EXPECT_EQ(box.text(), "<LC4><GC1>");
}

TEST(PickerMenu, PickRespectsTheBoxAsTypingWould)
{
    PlaceholderPicker p;
    QLineEdit readOnly("keep");
    readOnly.setReadOnly(true);
    p.setTarget(&readOnly);
    // The first entry of this submenu is "<ScanDir>". The box would accept setText() even while
    // read-only, so the pick has to heed the flag to leave "keep" alone.
    p.action("mnuDirectory")->menu()->actions().first()->trigger();
    EXPECT_EQ(readOnly.text(), "keep");

    QLineEdit shortBox;
    // The token is cut at the box's limit and not refused: six of the ten characters of
    // "<FileName>" fit.
    shortBox.setMaxLength(6);
    p.setTarget(&shortBox);
    p.action("mnuVariablesFileName")->trigger();
    EXPECT_EQ(shortBox.text(), "<FileN");

    // a box gone before the pick: nothing is typed anywhere, nothing breaks
    auto *gone = new QLineEdit;
    // The picker does not own its target and must notice its deletion. A plain pointer kept past
    // this point would dangle, and the trigger below would write to freed memory.
    p.setTarget(gone);
    delete gone;
    EXPECT_EQ(p.target(), nullptr);
    p.action("mnuCommandsTimeHH")->trigger();
}

TEST(PickerMenu, PopupTargetsTheBoxWithoutWaiting)
{
    // The form is declared before the box so that the box is destroyed first and leaves its
    // parent; the other way round the form would delete an object on the stack.
    QWidget form;
    QLineEdit box(&form);
    box.setText("a");
    box.setCursorPosition(1);
    PlaceholderPicker p;
    // This call has to return with the menu still open. If it waited for a choice, the test would
    // hang here, as nobody picks anything.
    p.popup(&box, QPoint(10, 10));
    EXPECT_EQ(p.target(), &box);
    p.menu()->hide();
    p.action("mnuCommandsTimeSS")->trigger();
    EXPECT_EQ(box.text(), "a<ss>");
}
