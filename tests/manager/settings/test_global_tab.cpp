// The global settings: checks on leaving a box, the clamps while typing and
// the dependent enabled states, on the model and through the "Global" tab.
#include "tests/manager/ManagerFixture.h"

#include "manager/app/MainWindow.h"
#include "manager/settings/GlobalSettings.h"
#include "manager/settings/GlobalTab.h"

#include <QApplication>
#include <QTest>

using namespace corv;

namespace {

// Checks the global settings on two levels, first on a bare GlobalSettingsModel and then on the
// Global tab of a started manager. A text enters through a set function, which may clamp it at
// once, and the matching leave function then judges it. A leave function returns true when it
// refused the text, and has by then shown one message and put the start value back. On the tab the
// same path is walked with key presses, a Tab out of the box and clicks on the check boxes.
class GlobalLeave : public ::testing::Test {
protected:
    ManagerState st;
    corvane::ScriptedMessageBoxes boxes;
    // The model is built from st, and members are initialised in the order of their declaration,
    // so st has to stand above it.
    GlobalSettingsModel m{st};
};

TEST_F(GlobalLeave, RefusedTextsGetTheirStartValueAndAMessage)
{
    using G = GlobalSettingsModel;
    // Pointers to members let one loop drive the set function, the leave function and the text of
    // every box.
    struct Case {
        void (G::*set)(const QString &);
        bool (G::*leave)(MessageBoxes &);
        QString G::*text;
        QString typed, message, after;
    };
    // The port appears three times: not a number, above the range and below it. The wake-up call
    // is refused for its dot and goes back to an empty text, while the other boxes return to a
    // number.
    const Case cases[] = {
        {&G::setMaxLinesLogfile, &G::leaveMaxLinesLogfile, &G::maxLinesLogfile, "12x",
         "Illegal <MaxlinesLogfile> value, must be a numeric value!", "10000"},
        {&G::setPollingRate, &G::leavePollingRate, &G::pollingRate, "",
         "Illegal <PollingRate> value, must be a numeric value!", "1"},
        {&G::setIdleTimestampValue, &G::leaveIdleTimestampValue, &G::idleTimestampValueText, "a",
         "Illegal <IdleTimestampValue> value, must be a numeric value!", "30"},
        {&G::setRemotePort, &G::leaveRemotePort, &G::remotePortText, "77a",
         "Illegal <RemotePort> value, must be a numeric value!", "7766"},
        {&G::setRemotePort, &G::leaveRemotePort, &G::remotePortText, "70000",
         "Illegal <RemotePort> value, must be a port number from 1 to 65535!", "7766"},
        {&G::setRemotePort, &G::leaveRemotePort, &G::remotePortText, "0",
         "Illegal <RemotePort> value, must be a port number from 1 to 65535!", "7766"},
        {&G::setComTimeout, &G::leaveComTimeout, &G::comTimeoutText, "5s",
         "Illegal <CommunicationTimeout> value, must be a numeric value!", "5"},
        {&G::setHistory, &G::leaveHistory, &G::historyText, "7 hosts",
         "Illegal <History> value, must be a numeric value!", "10"},
        {&G::setAutoRestart, &G::leaveAutoRestart, &G::autoRestart, "08.30",
         "Illegal <Wake-up Call> value, must be in hh:mm format!", ""},
    };
    for (const Case &c : cases) {
        boxes.shown.clear();
        (m.*c.set)(c.typed);
        EXPECT_TRUE((m.*c.leave)(boxes)) << c.typed.toStdString();
        ASSERT_EQ(boxes.shown.size(), 1u) << c.typed.toStdString();
        EXPECT_EQ(boxes.shown[0].title, "Illegal Value");
        EXPECT_EQ(boxes.shown[0].text, c.message);
        EXPECT_EQ(m.*c.text, c.after);
    }
    // The number behind the box follows the text back to its start value.
    EXPECT_EQ(m.remotePort(), 7766);
}

TEST_F(GlobalLeave, AcceptedTextsStayAndClampsApply)
{
    // 65535 is the last valid port and must pass without a message.
    m.setRemotePort("65535");
    EXPECT_FALSE(m.leaveRemotePort(boxes));
    EXPECT_EQ(m.remotePort(), 65535);
    m.setAutoRestart("1:2:3");
    EXPECT_FALSE(m.leaveAutoRestart(boxes));
    m.setIdleTimestampValue("0");
    EXPECT_FALSE(m.leaveIdleTimestampValue(boxes));
    // 0 is numeric, so it is not refused but raised to 1 without a message.
    EXPECT_EQ(m.idleTimestampValueText, "1");
    m.setHistory("25");
    // These two boxes are clamped while typing, before any leave function runs: 25 becomes 20, and
    // x becomes 1. A text such as 5s is not clamped and is refused on leaving, as the table above
    // shows.
    EXPECT_EQ(m.historyText, "20");
    m.setComTimeout("x");
    EXPECT_EQ(m.comTimeoutText, "1");
    EXPECT_TRUE(boxes.shown.empty());
}

class GlobalWidgets : public corvtest::ManagerFixture {
protected:
    GlobalWidgets()
    {
        started();
        window = std::make_unique<MainWindow>(*app);
        // A box takes the keyboard focus only on the visible tab of an active window; without that
        // the Tab key could not leave it and no check would run.
        window->tabMain->setCurrentWidget(window->globalTab);
        tab = window->globalTab;
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Members of this class are destroyed before those of the fixture, so the window goes before
    // the app it works on.
    std::unique_ptr<MainWindow> window;
    GlobalTab *tab = nullptr;
};

TEST_F(GlobalWidgets, LoggingBoxesFollowTheirChecks)
{
    EXPECT_FALSE(tab->txtLogdir->isEnabled());
    EXPECT_FALSE(tab->txtMaxlinesLogfile->isEnabled());
    tab->chkEnableLogging->click();
    EXPECT_TRUE(tab->txtLogdir->isEnabled());
    EXPECT_TRUE(tab->cmdBrowseLogdir->isEnabled());
    EXPECT_TRUE(tab->txtMaxlinesLogfile->isEnabled());
    // Daily logging switches the line limit off even though logging itself stays on.
    tab->chkDailyLogging->click();
    EXPECT_FALSE(tab->txtMaxlinesLogfile->isEnabled());
    // Switching logging off disables the daily box but keeps its tick, so the line limit stays
    // disabled when logging comes back on.
    tab->chkEnableLogging->click();
    EXPECT_FALSE(tab->chkDailyLogging->isEnabled());
    tab->chkEnableLogging->click();
    EXPECT_FALSE(tab->txtMaxlinesLogfile->isEnabled()); // daily logging still ticked
    // This box starts ticked, so the click switches the idle timestamp off.
    tab->chkIdleTimestamp->click();
    EXPECT_FALSE(tab->txtIdleTimestampValue->isEnabled());
    EXPECT_EQ(app->settings.idleTimestamp, 0);
}

TEST_F(GlobalWidgets, LeavingARefusedBoxShowsTheMessageAndKeepsTheFocus)
{
    tab->txtPollingRate->setFocus();
    // Selecting first lets the typed text replace the old value. Every key reaches the model at
    // once, still unchecked.
    tab->txtPollingRate->selectAll();
    QTest::keyClicks(tab->txtPollingRate, "fast");
    EXPECT_EQ(app->settings.pollingRate, "fast");
    // Moving on with Tab triggers the check, and the refusal has to bring the focus back from the
    // next box.
    QTest::keyClick(tab->txtPollingRate, Qt::Key_Tab);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(tab->txtPollingRate->text(), "1");
    EXPECT_TRUE(tab->txtPollingRate->hasFocus());

    tab->sldFontSize->setValue(12);
    EXPECT_EQ(tab->lblFontSize->text(), "Size (12) :");
    EXPECT_EQ(app->settings.fontSize, 12);
}

TEST_F(GlobalLeave, FontSizeStartsAt8AndStaysWithinTheSlider)
{
    EXPECT_EQ(m.fontSizeLabel, "Size (8) :");
    // Sizes below 6 are raised to 6 and sizes above 20 lowered to 20; the limits themselves stay.
    const std::pair<int, int> cases[] = {{3, 6}, {6, 6}, {20, 20}, {24, 20}, {72, 20}};
    for (const auto &[loaded, shown] : cases) {
        m.setFontSize(loaded);
        EXPECT_EQ(m.fontSize, shown) << loaded;
        EXPECT_EQ(m.fontSizeLabel, QStringLiteral("Size (%1) :").arg(shown));
    }
}

} // namespace
