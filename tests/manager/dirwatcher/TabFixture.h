// Fixtures of the Dirwatcher tab's tests: a list of one Dirwatcher on plain
// models, and a started manager with two Dirwatchers in a shown main window.
#pragma once

#include "tests/manager/ManagerFixture.h"

#include "manager/app/MainWindow.h"
#include "manager/dirwatcher/DirwatcherList.h"
#include "manager/dirwatcher/DirwatcherTab.h"

#include <QApplication>
#include <QTest>

namespace corvtest {

class OneDirwatcher : public ::testing::Test {
protected:
    OneDirwatcher()
    {
        list.nameBox = "Jobs";
        list.addDirwatcher();
        boxes.shown.clear();
    }
    const corv::DirwatcherRecord &rec() const { return st.dirwatchers.at(0); }
    corv::ManagerState st;
    corvane::ScriptedMessageBoxes boxes;
    corv::DirwatcherList list{st, boxes};
};

class TabFixture : public ManagerFixture {
protected:
    TabFixture()
    {
        started();
        for (const char *name : {"Alpha", "Beta"}) {
            app->list.nameBox = name;
            app->list.addDirwatcher();
        }
        app->list.select(0);
        window = std::make_unique<corv::MainWindow>(*app);
        tab = window->dirwatcherTab;
        window->show();
        QApplication::setActiveWindow(window.get());
        boxes.shown.clear();
    }
    ~TabFixture() override { window.reset(); }
    const corv::DirwatcherRecord &rec(int i = 0) const { return app->st.dirwatchers.at(size_t(i)); }
    // Replaces the text of `box` as typing would.
    static void retype(QLineEdit *box, const QString &text)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }

    std::unique_ptr<corv::MainWindow> window;
    corv::DirwatcherTab *tab = nullptr;
};

} // namespace corvtest
