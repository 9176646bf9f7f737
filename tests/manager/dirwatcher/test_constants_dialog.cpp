// The constants dialogs as models: the working copy that only OK stores,
// the preset that takes effect as it is typed, Clear All, the browse
// buttons, the picker's captions, and the file the daemon reads afterwards.
#include "tests/manager/ManagerFixture.h"

#include "manager/dirwatcher/ConstantsDialog.h"

using namespace corv;

namespace {

// A started manager holding one Dirwatcher, whose fifteen local and fifteen global constants carry
// values that name their own side and slot. The tests open a dialog model on either side, edit its
// working copy, end it with ok() or cancel(), then read the manager's state, the picker's captions
// or the saved file to see what got through.
class Constants : public corvtest::ManagerFixture {
protected:
    Constants()
    {
        started();
        app->list.nameBox = "Jobs";
        app->list.addDirwatcher();
        // The stored arrays count from 1, so slot 0 is left alone, while the dialog's constants()
        // counts from 0: constants()[11] is slot 12 and reads "L12" or "G12".
        for (int k = 1; k <= 15; ++k) {
            app->st.dirwatchers[0].Constants[size_t(k)] = QStringLiteral("L%1").arg(k);
            app->st.globalConstants[size_t(k)] = QStringLiteral("G%1").arg(k);
        }
    }
    ConstantsDialog open(ConstantsScope scope)
    {
        if (scope == ConstantsScope::Global)
            return ConstantsDialog::openGlobal(app->list, app->st, app->settings, dialogs);
        // openLocal yields nothing when no Dirwatcher is selected, so this dereference relies on
        // the one that the constructor added and left selected.
        return *ConstantsDialog::openLocal(app->list, app->st, app->settings, dialogs);
    }
    // Constant k (1-based) of the side the dialog edits.
    QString stored(ConstantsScope scope, int k) const
    {
        return scope == ConstantsScope::Local ? app->st.dirwatchers[0].Constants[size_t(k)]
                                              : app->st.globalConstants[size_t(k)];
    }
};

TEST_F(Constants, OnlyOkStoresTheConstantsAndUpdatesThePicker)
{
    // Both sides go through the same steps in one fixture. Each pass ends by emptying its own
    // side, so the stored values it starts from must belong to the other scope's untouched array.
    for (ConstantsScope scope : {ConstantsScope::Local, ConstantsScope::Global}) {
        const bool local = scope == ConstantsScope::Local;
        SCOPED_TRACE(local ? "local" : "global");
        ConstantsDialog d = open(scope);
        EXPECT_EQ(d.caption(), local ? "Dirwatcher \u00b7 Local Constants" : "Global Constants");
        EXPECT_EQ(d.frameCaption(), local ? "Define Local Constants" : "Define Global Constants");
        EXPECT_EQ(d.presetLabel(), local ? "Preset Local Variables to :" : "Preset Global Variables to :");
        EXPECT_EQ(d.constants()[11], local ? "L12" : "G12");
        d.setConstant(11, "changed");
        d.cancel();
        EXPECT_EQ(stored(scope, 12), local ? "L12" : "G12");
        EXPECT_EQ(open(scope).constants()[11], local ? "L12" : "G12"); // reopened: the old value

        // Clear All is held to the same rule as a single edit: it empties the working copy, and
        // Cancel leaves slot 1 as it was.
        ConstantsDialog cleared = open(scope);
        cleared.clearAll();
        cleared.cancel();
        EXPECT_EQ(stored(scope, 1), local ? "L1" : "G1");

        ConstantsDialog edited = open(scope);
        edited.setConstant(11, "D:/in & out");
        edited.ok();
        EXPECT_TRUE(edited.closed);
        EXPECT_EQ(stored(scope, 12), "D:/in & out");
        const auto &captions = local ? app->list.localCaptions : app->list.globalCaptions;
        // The caption is the slot's tag, a space and the value, with the ampersand kept single:
        // index 11 on the local side gives "<LC12> D:/in & out".
        EXPECT_EQ(captions[11], (local ? "<LC12> " : "<GC12> ") + QString("D:/in & out"));

        ConstantsDialog all = open(scope);
        all.clearAll();
        all.ok();
        for (int k = 1; k <= 15; ++k)
            EXPECT_TRUE(stored(scope, k).isEmpty()) << k;
    }
}

// The preset does not share the working copy of the constants. setPreset reaches the record at
// once, so a later cancel() has nothing to take back and the next dialog opens with "5".
TEST_F(Constants, PresetTakesEffectAsTypedAndCancelKeepsIt)
{
    ConstantsDialog local = open(ConstantsScope::Local);
    EXPECT_EQ(local.preset(), "0");
    local.setPreset("5");
    local.cancel();
    EXPECT_EQ(app->st.dirwatchers[0].InitialLocalsValue, "5");
    EXPECT_EQ(open(ConstantsScope::Local).preset(), "5");

    ConstantsDialog global = open(ConstantsScope::Global);
    global.setPreset("7");
    global.setConstant(0, "first");
    global.ok();
    EXPECT_EQ(open(ConstantsScope::Global).preset(), "7");

    // what the daemon reads from the saved file
    ASSERT_TRUE(app->config.saveConfiguration(true));
    // The file is read back with the daemon's rules and the manager's key, which shows that the
    // values survive the trip and not just that memory holds them.
    corvane::ConfigText text;
    ASSERT_TRUE(corvane::readConfigFile(app->st.configPath, app->config.key(), &text));
    const auto loaded = corvane::readConfiguration(text, corvane::daemonReadRules());
    EXPECT_EQ(loaded.globals.InitialGlobalsValue.value_or(""), "7");
    ASSERT_GE(loaded.globals.globalConstants.size(), 15u);
    // The loaded globals count from 0, so the value stored from box 0 is found at index 0. The
    // loaded Dirwatcher's constants still count from 1, hence "L12" at index 12 below.
    EXPECT_EQ(loaded.globals.globalConstants[0], "first");
    ASSERT_EQ(loaded.dirwatchers.size(), 1u);
    EXPECT_EQ(loaded.dirwatchers[0].InitialLocalsValue, "5");
    EXPECT_EQ(loaded.dirwatchers[0].Constants[12], "L12");

    // This has to follow the other uses of open(Local), which would dereference an empty result
    // once nothing is selected.
    app->list.select(-1);
    EXPECT_FALSE(ConstantsDialog::openLocal(app->list, app->st, app->settings, dialogs));
}

TEST_F(Constants, BrowseFillsABoxAndACancelLeavesItAsItWas)
{
    ConstantsDialog d = open(ConstantsScope::Local);
    d.setConstant(0, "");
    // No folder answer is queued yet, so the scripted dialog acts as cancelled and the box keeps
    // its text, here the empty one.
    d.browse(0, nullptr);
    EXPECT_EQ(d.constants()[0], "");
    EXPECT_EQ(dialogs.folderRequests.back().title, "Select Directory:");

    d.browse(1, nullptr);
    EXPECT_EQ(d.constants()[1], "L2");
    // The box's present text is offered as the starting folder: box 1 holds slot 2, so the request
    // carries "L2".
    EXPECT_EQ(dialogs.folderRequests.back().initialFolder, "L2");

    dialogs.folderAnswers << path("in");
    d.browse(2, nullptr);
    EXPECT_EQ(d.constants()[2], path("in"));
    EXPECT_EQ(app->st.dirwatchers[0].Constants[3], "L3"); // only OK stores it
}

} // namespace
