// Expunge and AgeSweep on real files, and their dialogs.
#include "AgeSweep.h"
#include "Expunge.h"

#include "core/FileSystem.h"
#include "tests/support/SetupAnswer.h"
#include "tests/support/PluginCases.h"
#include "tests/support/TempFolder.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

using corvane::plugins::expunge::ExpungeCommand;
using corvane::plugins::agesweep::AgeSweepCommand;
using corvtest::runPlugin;
using corvtest::writeFile;

namespace {

// Runs the two deleting commands on files in a temporary folder and compares three things: the
// error flag, the messages and what is left on disk. A test prepares its files with the helpers,
// passes the parameters through runPlugin and then looks at the result. Messages have the form
// "level|text", where 0 is a report, 1 a warning and 2 an error. The parameter orders differ:
// Expunge takes the file first, AgeSweep the days first. AgeSweep also gets a function that
// returns the fixed time below, so the ages do not depend on the day the tests run. The last test
// sends parameters through the setup dialogs instead.
class Delete : public ::testing::Test {
protected:
    QString p(const QString &rel) const { return tmp.filePath(rel); }
    // Writes the content first and sets the modification time afterwards, because a later write
    // would move the time to the present. The time can only be set on an open file, and ReadWrite
    // opens it without cutting off the content.
    QString fileWritten(const QString &rel, const QDateTime &when, const QByteArray &content = "x")
    {
        const QString path = writeFile(p(rel), content);
        QFile f(path);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(when, QFileDevice::FileModificationTime);
        return path;
    }
    QTemporaryDir tmp;
    ExpungeCommand expunge;
    AgeSweepCommand sweep;
    // One minute past midnight keeps calendar days and spans of 24 hours apart: a file written at
    // 23:59 the evening before is two minutes old but already counts as one day.
    const QDateTime now{QDate(2026, 3, 10), QTime(0, 1)};
};

TEST_F(Delete, ExpungeFollowsTheEmptyOnlyChoice)
{
    // An empty said stands for no message; otherwise %1 takes the path of the file. Only "1" and
    // "0" are choices: "1" spares a file with content, "0" deletes with or without content.
    struct Case { QByteArray content; QString emptyOnly; bool deleted; QString said; };
    const Case cases[] = {
        {"", "1", true, "0|Deleting empty file [%1]"},
        {"0123456789", "1", false, {}},
        {"0123456789", "0", true, "0|Deleting file [%1]"},
        {"", "0", true, "0|Deleting file [%1]"},
        {"", "", false, {}},       // neither choice: nothing happens
        {"", "yes", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.emptyOnly.toStdString() + "/" + c.content.toStdString());
        // The file is written for each case, since the case before may have deleted it.
        const QString f = writeFile(p("f.txt"), c.content);
        // The fourth argument turns AutoLog on; the reports of level 0 depend on it.
        const auto r = runPlugin(expunge, "Expunge", {f, c.emptyOnly}, true);
        EXPECT_FALSE(r.error);
        EXPECT_EQ(r.messages, c.said.isEmpty() ? QStringList{} : QStringList{c.said.arg(f)});
        EXPECT_EQ(QFileInfo::exists(f), !c.deleted);
    }
}

TEST_F(Delete, AbsentFilesAreWarnings)
{
    writeFile(p(".hidden"), "");
    const QString sys = writeFile(p("sys"), "");
    corvane::fs::writeAttributes(sys, corvane::fs::System);
    QDir().mkpath(p("dir"));
    // Five ways to count as absent: no such file, hidden by its name, marked as system, a
    // directory and a null path. The warning comes without AutoLog and does not set the error
    // flag.
    for (const QString &f : {p("none"), p(".hidden"), sys, p("dir"), QString()}) {
        const auto e = runPlugin(expunge, "Expunge", {f, "0"});
        EXPECT_FALSE(e.error);
        EXPECT_EQ(e.messages, QStringList{"1|WARNING_EXPUNGE: Sourcefile [" + f + "] not found!"});
        const auto s = runPlugin(sweep, "AgeSweep", {"1", f}, false, [&] { return now; });
        EXPECT_FALSE(s.error);
        EXPECT_EQ(s.messages, QStringList{"1|WARNING_AGESWEEP: File [" + f + "] not found!"});
    }
    // Being reported as not found must not mean being deleted, so what was passed over has to be
    // there still.
    EXPECT_TRUE(QFileInfo::exists(p(".hidden")) && QFileInfo::exists(sys) && QFileInfo::exists(p("dir")));
}

TEST_F(Delete, RefusedDeletionsLeaveTheFile)
{
    // read-only: refused by both
    const QString ro = fileWritten("ro.txt", now.addDays(-30));
    corvane::fs::setReadOnly(ro, true);
    const auto e = runPlugin(expunge, "Expunge", {ro, "0"});
    EXPECT_TRUE(e.error);
    // Stops the test here if the count is wrong, since messages[0] on an empty list would be out
    // of range. The later checks use value(0), which gives an empty string instead.
    ASSERT_EQ(e.messages.size(), 1);
    EXPECT_TRUE(e.messages[0].startsWith("2|ERROR_EXPUNGE: Could not delete file [" + ro + "] [File is read-only"));
    const auto s = runPlugin(sweep, "AgeSweep", {"1", ro}, false, [&] { return now; });
    EXPECT_TRUE(s.error);
    EXPECT_TRUE(s.messages.value(0).startsWith("2|ERROR_AGESWEEP: Could not purge file [" + ro + "] [File is read-only"));
    EXPECT_TRUE(QFileInfo::exists(ro));

    // a pattern that matches a file has no length: nothing is deleted
    writeFile(p("w/a1.txt"), "");
    // The pattern gets past the presence test, so the answer is an error and not the warning for
    // an absent file.
    const auto w = runPlugin(expunge, "Expunge", {p("w/a*.txt"), "0"});
    EXPECT_TRUE(w.error);
    EXPECT_TRUE(w.messages.value(0).startsWith("2|ERROR_EXPUNGE: Could not delete file [" + p("w/a*.txt") + "] ["));
    EXPECT_TRUE(QFileInfo::exists(p("w/a1.txt")));

    // a symbolic link goes as a link; its target stays
    const QString target = writeFile(p("target.txt"), "keep");
    ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(p("link.txt")).constData());
    EXPECT_FALSE(runPlugin(expunge, "Expunge", {p("link.txt"), "0"}).error);
    // isSymLink looks at the link itself, whereas exists would follow it to the target.
    EXPECT_FALSE(QFileInfo(p("link.txt")).isSymLink());
    EXPECT_EQ(corvtest::readFile(target), "keep");
}

TEST_F(Delete, AgeSweepCountsCalendarDays)
{
    // A file goes when the difference of the dates reaches the days. From 7 March to 10 March that
    // is 3, even for 23:59, when only two days and two minutes have passed; from 8 March it is 2,
    // so the file stays. The last case shows that blanks around the number do no harm.
    struct Case { QDateTime written; QString days; bool deleted; };
    const Case cases[] = {
        {QDateTime(QDate(2026, 3, 7), QTime(23, 59)), "3", true},  // three calendar days, whatever the hour
        {QDateTime(QDate(2026, 3, 7), QTime(0, 0)), "3", true},
        {QDateTime(QDate(2026, 3, 8), QTime(0, 0)), "3", false},
        {QDateTime(QDate(2026, 3, 9), QTime(23, 59)), "1", true},  // "yesterday" a minute after midnight
        {QDateTime(QDate(2026, 3, 10), QTime(0, 0)), "1", false},
        {QDateTime(QDate(2026, 3, 11), QTime(9, 0)), "1", false},  // in the future
        {QDateTime(QDate(2025, 3, 10), QTime(9, 0)), " 365 ", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written.toString().toStdString() + " " + c.days.toStdString());
        const QString f = fileWritten("old.log", c.written);
        const auto r = runPlugin(sweep, "AgeSweep", {c.days, f}, true, [&] { return now; });
        EXPECT_FALSE(r.error);
        // A file that is too young is no failure: it stays without a message and without the error
        // flag.
        EXPECT_EQ(r.messages, c.deleted ? QStringList{"0|Purging file [" + f + "]"} : QStringList{});
        EXPECT_EQ(QFileInfo::exists(f), !c.deleted);
    }
}

// The days are read as numbers are everywhere; a value that is no number
// of at least 1 deletes nothing and fails, but only for a file that exists.
TEST_F(Delete, AgeSweepReadsTheDaysAsANumber)
{
    // A fraction is not cut off: with 2.5 an age of 3 days is enough and 2 days are not. Of "3abc"
    // the leading 3 counts, and "1e3" is read as 1000.
    struct Case { QString days; int ageInDays; bool deleted; };
    const Case read[] = {
        {"2.5", 3, true}, {"2.5", 2, false}, {"3abc", 3, true}, {"1e3", 1000, true}, {"1e3", 999, false},
    };
    for (const Case &c : read) {
        SCOPED_TRACE(c.days.toStdString() + " " + std::to_string(c.ageInDays));
        // Going back whole days keeps the time of day, so the calendar difference is exactly
        // ageInDays.
        const QString f = fileWritten("old.log", now.addDays(-c.ageInDays));
        const auto r = runPlugin(sweep, "AgeSweep", {c.days, f}, false, [&] { return now; });
        EXPECT_FALSE(r.error);
        EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join('\n').toStdString();
        EXPECT_EQ(QFileInfo::exists(f), !c.deleted);
    }
    // Five years exceed the limits used here, so the file can only survive because the value is
    // refused. It is written once, since no pass of the loop may delete it.
    const QString f = fileWritten("old.log", now.addYears(-5));
    for (const QString &days : {QString(), QString("0"), QString("0.5"), QString("abc"), QString("-3"),
                                QString("<LC1>")}) {
        SCOPED_TRACE(days.toStdString());
        const auto r = runPlugin(sweep, "AgeSweep", {days, f}, true, [&] { return now; });
        EXPECT_TRUE(r.error);
        EXPECT_EQ(r.messages, QStringList{"2|ERROR_AGESWEEP: Could not purge file [" + f + "] [Number of days ["
                                          + days + "] is not a number of at least 1]"});
        EXPECT_TRUE(QFileInfo::exists(f));
        // The presence of the file is tested before the days, so a bad value brings just the
        // warning here.
        const auto missing = runPlugin(sweep, "AgeSweep", {days, p("none.log")}, true, [&] { return now; });
        EXPECT_FALSE(missing.error);
        EXPECT_EQ(missing.messages, QStringList{"1|WARNING_AGESWEEP: File [" + p("none.log") + "] not found!"});
    }
}

TEST_F(Delete, Dialogs)
{
    // Expunge: the check box follows Val of its parameter
    EXPECT_EQ(corvtest::answerSetup(expunge, "Expunge", {"/in/<FileName>", "1"}, "cmdSave",
                                    [](QWidget *dlg) {
                                        EXPECT_EQ(dlg->windowTitle(), "Edit Command: Expunge");
                                        EXPECT_TRUE(dlg->findChild<QCheckBox *>("chkEmptyOnly")->isChecked());
                                    }),
              (QStringList{"/in/<FileName>", "1"}));
    // An empty second parameter leaves the box unchecked, and saving writes that back as "0".
    EXPECT_EQ(corvtest::answerSetup(expunge, "Expunge", {"/in/a", ""}, "cmdSave"), (QStringList{"/in/a", "0"}));
    EXPECT_TRUE(corvtest::answerSetup(expunge, "Expunge", {"/in/a", "1"}, "cmdCancel").isEmpty());
    // An empty list means that nothing was saved; here the save is refused because there is no
    // file name.
    EXPECT_TRUE(corvtest::answerSetup(expunge, "Expunge", {}, "cmdSave").isEmpty());

    // AgeSweep: the days box keeps a whole number of at least 1
    struct Typed { QString text, kept; };
    // The digits before the first other character are kept, so "7.5" gives 7, and 0 or nothing
    // becomes 1. This is narrower than the command itself, which also works with 2.5.
    for (const Typed &t : {Typed{"0", "1"}, Typed{"7.5", "7"}, Typed{"12x", "12"}, Typed{"", "1"}, Typed{"30", "30"}})
        EXPECT_EQ(corvane::plugins::agesweep::purgeDaysText(t.text), t.kept) << t.text.toStdString();
    // The function passed in runs while the dialog is open, before the button is pressed, so what
    // it types ends up in the saved parameters.
    EXPECT_EQ(corvtest::answerSetup(sweep, "AgeSweep", {"2.9", "/in/a"}, "cmdSave",
                                    [](QWidget *dlg) {
                                        auto *days = dlg->findChild<QLineEdit *>("txtPurgeDays");
                                        EXPECT_EQ(days->text(), "2");
                                        days->clear();
                                        QTest::keyClicks(days, "0");
                                        EXPECT_EQ(days->text(), "1");
                                        // The selection makes the typing replace the corrected
                                        // "1"; without it the digits would be added to that text.
                                        days->selectAll();
                                        QTest::keyClicks(days, "14");
                                    }),
              (QStringList{"14", "/in/a"}));
    // a new line: the days box starts empty and must be filled
    EXPECT_TRUE(corvtest::answerSetup(sweep, "AgeSweep", {"", "/in/a"}, "cmdSave", [](QWidget *dlg) {
        EXPECT_EQ(dlg->findChild<QLineEdit *>("txtPurgeDays")->text(), "");
    }).isEmpty());
    EXPECT_TRUE(corvtest::answerSetup(sweep, "AgeSweep", {"3", "/in/a"}, "cmdCancel").isEmpty());
}

} // namespace
