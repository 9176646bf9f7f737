// The access keys of the dialogs: Alt and the underlined letter press the
// button whose caption names it. (The menu bar's keys are pressed on a
// real X server in test_corv_on_x.)
#include "tests/manager/ManagerFixture.h"

#include "manager/app/AboutBox.h"
#include "manager/app/PluginBrowserWindow.h"
#include "manager/dirwatcher/ConstantsWindow.h"
#include "manager/dirwatcher/IntervalWindow.h"
#include "manager/settings/ServiceSetupDialog.h"

#include <QSignalSpy>
#include <QTest>

namespace {

class AccessKeys : public corvtest::ManagerFixture {};

TEST_F(AccessKeys, AltAndTheUnderlinedLetterPressTheButton)
{
    started();
    corv::IntervalDialog interval(app->list, boxes);
    corv::ConstantsDialog constants =
        corv::ConstantsDialog::openGlobal(app->list, app->st, app->settings, dialogs);

    // The windows, each made anew for its row.
    using Make = std::function<std::unique_ptr<QDialog>()>;
    const Make service = [this] { return std::make_unique<corv::ServiceSetupDialog>(app->serviceSetup); };
    const Make intervalWindow = [&] { return std::make_unique<corv::IntervalWindow>(interval); };
    const Make constantsWindow = [&] { return std::make_unique<corv::ConstantsWindow>(constants); };
    const Make about = [this] { return std::make_unique<corv::AboutBox>(*app); };
    const Make browser = [this] { return std::make_unique<corv::PluginBrowserWindow>(app->pluginBrowser); };
    struct Case {
        const Make &make;
        Qt::Key key;
        QString caption; // of the button the key presses
    };
    const Case cases[] = {
        {service, Qt::Key_I, "&Install Service"}, {service, Qt::Key_U, "&Uninstall Service"},
        {service, Qt::Key_O, "&Ok"},              {service, Qt::Key_C, "&Cancel"},
        {intervalWindow, Qt::Key_O, "&Ok"},       {intervalWindow, Qt::Key_C, "&Cancel"},
        {constantsWindow, Qt::Key_A, "Clear &All"}, {about, Qt::Key_C, "&Close"},
        {browser, Qt::Key_C, "&Close"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        const std::unique_ptr<QDialog> dialog = c.make();
        QAbstractButton *button = nullptr;
        for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
            if (b->text() == c.caption)
                button = b;
        ASSERT_NE(button, nullptr);
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        QTest::keyClick(dialog.get(), c.key, Qt::AltModifier);
        // The button shows itself pressed for a moment before it acts.
        EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() == 1; }, 5000));
    }
}

} // namespace
