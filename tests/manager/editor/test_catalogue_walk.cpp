// Every command of the catalogue the manager builds from the installed
// plug-ins, plus a user-defined module, edited through the command editor
// with its own dialog: Cancel leaves the line exactly as it was, OK writes
// what the dialog gave. The walk reads the catalogue, so a new plug-in is
// walked without a change here.
#include "manager/editor/CommandDialogViews.h"
#include "manager/editor/CommandEditor.h"
#include "manager/editor/PluginProvider.h"
#include "tests/manager/ManagerFixture.h"
#include "tests/support/SetupAnswer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

using namespace corvtest;
using corvane::plugin::Toolbox;

namespace {

// What the last plug-in object was given by Setup and what it answered.
struct SetupRecord {
    QString module;
    QStringList given;
    QStringList answered; // Data(1..DataCount)
};

// A real plug-in object whose Setup is recorded on the way through.
class RecordingToolbox : public Toolbox {
public:
    RecordingToolbox(std::unique_ptr<Toolbox> real, SetupRecord &record) : t_(std::move(real)), r_(record) {}
    QString gInfo() const override { return t_->gInfo(); }
    void setGInfo(const QString &v) override { t_->setGInfo(v); }
    QString gAuthor() const override { return t_->gAuthor(); }
    void setGAuthor(const QString &v) override { t_->setGAuthor(v); }
    void init() override { t_->init(); }
    void setLeft(int v) override { t_->setLeft(v); }
    void setTop(int v) override { t_->setTop(v); }
    void setAutoLog(bool on) override { t_->setAutoLog(on); }
    QString info() const override { return t_->info(); }
    QString author() const override { return t_->author(); }
    bool error() const override { return t_->error(); }
    QString version() const override { return t_->version(); }
    int messageCount() const override { return t_->messageCount(); }
    corvane::plugin::MessageType message(int i) const override { return t_->message(i); }
    int moduleCount() const override { return t_->moduleCount(); }
    corvane::plugin::ModType moduleInfo(int i) const override { return t_->moduleInfo(i); }
    int dataCount() const override { return t_->dataCount(); }
    QString data(int i) const override { return t_->data(i); }
    corvane::plugin::VarType localVar(int i) const override { return t_->localVar(i); }
    corvane::plugin::VarType globalVar(int i) const override { return t_->globalVar(i); }
    void setLocalConstants(const QStringList &v) override { t_->setLocalConstants(v); }
    void setGlobalConstants(const QStringList &v) override { t_->setGlobalConstants(v); }
    void execute(const QString &m, const QStringList &d) override { t_->execute(m, d); }
    void setup(const QString &module, const QStringList &data) override
    {
        r_.module = module;
        r_.given = data;
        t_->setup(module, data);
        r_.answered.clear();
        for (int j = 1; j <= t_->dataCount(); ++j)
            r_.answered << t_->data(j);
    }

private:
    std::unique_ptr<Toolbox> t_;
    SetupRecord &r_;
};

// The manager's own loader over a copy of the built plug-ins.
class RecordingPlugins : public corv::ToolboxProvider {
public:
    explicit RecordingPlugins(const QString &programFolder) : real_(programFolder) {}
    std::unique_ptr<Toolbox> create(const QString &progId, QString *error) override
    {
        std::unique_ptr<Toolbox> t = real_.create(progId, error);
        return t ? std::make_unique<RecordingToolbox>(std::move(t), last) : nullptr;
    }
    QString failure(const QString &baseName) const override { return real_.failure(baseName); }
    SetupRecord last;

private:
    corv::LoaderToolboxProvider real_;
};

// The built-ins that take no parameters have no editor.
const QStringList kWithoutEditor = {"EndDaemon", "StopDaemon"};

// What the user typed into the dialog to see it come back in the line.
const QString kTyped = QStringLiteral("walked");

// The editor that opened is the command's own: "frmCommand<name>", or
// "Edit Command: <name>" with the name's words apart.
bool isDialogOf(QWidget *dlg, const QString &command)
{
    QString shown = dlg->windowTitle();
    if (!shown.startsWith(QLatin1String("Edit Command: ")))
        return false;
    shown = shown.mid(14).remove(QLatin1Char(' '));
    return shown.compare(command, Qt::CaseInsensitive) == 0
           || dlg->objectName().compare(QStringLiteral("frmCommand") + command, Qt::CaseInsensitive) == 0;
}

template <class W>
QList<W *> usable(QWidget *dlg)
{
    QList<W *> out;
    for (W *w : dlg->findChildren<W *>())
        if (w->isEnabled() && w->isVisible())
            out << w;
    return out;
}

// The user's change: the first text box that takes a word keeps kTyped
// (answered true); with none, the first check box is flipped, the first
// option button not chosen is chosen, or another entry of the first list
// is chosen.
bool change(QWidget *dlg)
{
    for (QLineEdit *e : usable<QLineEdit>(dlg)) {
        if (e->isReadOnly())
            continue;
        const QString before = e->text();
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, kTyped);
        emit e->editingFinished();
        if (e->text() == kTyped)
            return true;
        e->setText(before);
    }
    if (const auto boxes = usable<QCheckBox>(dlg); !boxes.isEmpty()) {
        boxes.first()->click();
        return false;
    }
    for (QRadioButton *o : usable<QRadioButton>(dlg))
        if (!o->isChecked()) {
            o->click();
            return false;
        }
    for (QComboBox *c : usable<QComboBox>(dlg))
        if (c->count() > 1) {
            c->setCurrentIndex(c->currentIndex() == 0 ? 1 : 0);
            emit c->activated(c->currentIndex());
            return false;
        }
    ADD_FAILURE() << "nothing to change in " << dlg->objectName().toStdString();
    return false;
}

// What a user does before OK: a list that shows no entry gets its first
// one, an empty text box a value.
void fillEmpty(QWidget *dlg)
{
    for (QComboBox *c : usable<QComboBox>(dlg))
        if (c->currentIndex() < 0 && c->count() > 0) {
            c->setCurrentIndex(0);
            emit c->activated(0);
        }
    for (QLineEdit *e : usable<QLineEdit>(dlg))
        if (e->text().isEmpty() && !e->isReadOnly())
            QTest::keyClicks(e, QStringLiteral("1"));
}

// The dialog's inputs as they stood at OK, for the failure messages: a
// refused save shows here.
std::string inputs(QWidget *dlg)
{
    auto off = [](QWidget *w) { return w->isEnabled() ? QString() : QStringLiteral("(off)"); };
    QStringList out;
    for (QLineEdit *e : dlg->findChildren<QLineEdit *>())
        out << QStringLiteral("%1=\"%2\"%3").arg(e->objectName(), e->text(), off(e));
    for (QComboBox *c : dlg->findChildren<QComboBox *>())
        out << QStringLiteral("%1=#%2%3").arg(c->objectName()).arg(c->currentIndex()).arg(off(c));
    for (QAbstractButton *b : dlg->findChildren<QAbstractButton *>())
        if (b->isCheckable())
            out << QStringLiteral("%1=%2%3").arg(b->objectName()).arg(int(b->isChecked())).arg(off(b));
    return out.join(QLatin1Char(' ')).toStdString();
}

class CatalogueWalk : public ManagerFixture {
protected:
    void SetUp() override
    {
        // The loader takes only files no one else may write, so the built
        // plug-ins are copied rather than linked.
        QDirIterator it(QStringLiteral(CORVANE_BIN_DIR "/Plugins"), {QStringLiteral("*.so")}, QDir::Files);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString to = path(QStringLiteral("program/Plugins/") + it.fileName());
            ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
            QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            ++pluginFiles;
        }
        provider = std::make_unique<RecordingPlugins>(path(QStringLiteral("program")));
        realPlugins = provider.get();
        started();
        for (const char *name : {"Main", "1"}) {
            corvane::DirwatcherRecord d;
            d.Name = QString::fromLatin1(name);
            app->st.dirwatchers.push_back(d);
        }
        app->st.currentDirwatcher = 0;
        app->st.userModules = {{"Tarball", "/usr/bin/tar", "Normal", 0, "1", "1", "1"}};
        commandDialogs = corv::makeCommandDialogs(*app, nullptr);
        editor = std::make_unique<corv::CommandEditor>(app->st, *provider, *commandDialogs, [this] { ++rebuilds; });
    }

    // The line under edit, line 1 of the first Dirwatcher.
    corvane::ScriptCommandRecord &line() { return app->st.dirwatchers[0].Commands[1]; }

    void setLine(const QString &command)
    {
        corvane::DirwatcherRecord &dw = app->st.dirwatchers[0];
        dw.Commands.assign(2, {});
        dw.CommandCount = 1;
        line().ModuleName = command;
        // "1" is a ticked box, a first entry, a number, a text and the
        // Dirwatcher the fork targets may name: every editor opens on
        // values it accepts.
        for (int k = 1; k <= corvane::kMaxParams; ++k)
            line().Params[size_t(k)] = QStringLiteral("1");
    }

    bool edit(const QString &button, const std::function<void(QWidget *)> &play)
    {
        return answerDialog([this] { editor->editLine({1, 1500, 3000}); }, button, play);
    }

    std::unique_ptr<RecordingPlugins> provider;
    std::unique_ptr<corv::CommandDialogs> commandDialogs;
    std::unique_ptr<corv::CommandEditor> editor;
    int pluginFiles = 0;
    int rebuilds = 0;
};

} // namespace

TEST_F(CatalogueWalk, EveryCommandOpensItsOwnEditorCancelKeepsOkWrites)
{
    ASSERT_GT(pluginFiles, 0);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text.toStdString();
    ASSERT_EQ(app->st.pluginNames.size(), qsizetype(pluginFiles)); // every plug-in loaded
    ASSERT_EQ(app->st.moduleTableCount(), 8 + pluginFiles);

    struct Row {
        QString command;
        bool plugin = false, userDefined = false;
    };
    std::vector<Row> rows;
    for (int r = 1; r < app->st.moduleTableCount(); ++r) {
        const corvane::ModuleEntry &e = app->st.moduleTable[size_t(r)];
        rows.push_back({e.ModuleName, !e.ProgID.isEmpty()});
    }
    for (const corvane::UserDefinedModuleRecord &m : app->st.userModules)
        rows.push_back({m.Name, false, true});

    for (const Row &row : rows) {
        SCOPED_TRACE(row.command.toStdString());
        // The line spells its command in capitals: lines find their editor
        // without regard to case and keep their own spelling.
        setLine(row.command.toUpper());
        const corvane::ScriptCommandRecord stored = line();
        auto rightDialog = [&](QWidget *dlg) {
            EXPECT_EQ(dlg->pos(), QPoint(100, 200)); // at the pointer, twips to pixels
            if (row.userDefined) {
                EXPECT_EQ(dlg->windowTitle(), "Edit Command: UserDefined");
                EXPECT_EQ(dlg->findChild<QLineEdit *>("txtModuleName")->text(), row.command);
            } else {
                EXPECT_TRUE(isDialogOf(dlg, row.command))
                    << dlg->objectName().toStdString() << " \"" << dlg->windowTitle().toStdString() << "\"";
            }
        };

        // Cancel after changes leaves the line exactly as it was, and
        // leaves no answer behind for the hand-over to copy.
        auto cancelKeepsTheLine = [&] {
            const corvane::ScriptCommandRecord before = line();
            const int rebuildsBefore = rebuilds;
            provider->last = {};
            const bool opened = edit("cmdCancel", [&](QWidget *dlg) {
                rightDialog(dlg);
                change(dlg);
            });
            EXPECT_EQ(line(), before) << "Cancel changed the line";
            if (!opened)
                return false;
            EXPECT_EQ(rebuilds, rebuildsBefore + 1);
            if (row.plugin) {
                EXPECT_EQ(provider->last.module, row.command); // as the catalogue spells it
                EXPECT_EQ(provider->last.given, QStringList(before.Params.begin(), before.Params.end()));
                EXPECT_TRUE(provider->last.answered.isEmpty());
            }
            return true;
        };

        const int rebuildsBefore = rebuilds;
        const bool opened = cancelKeepsTheLine();
        if (kWithoutEditor.contains(row.command)) {
            EXPECT_FALSE(opened);
            EXPECT_EQ(rebuilds, rebuildsBefore);
            continue;
        }
        if (!opened) {
            ADD_FAILURE() << "no editor opened";
            continue;
        }

        bool typed = false;
        QStringList shownTexts;
        std::string atOk; // what the dialog held when OK was clicked
        const bool openedAgain = edit("cmdSave", [&](QWidget *dlg) {
            rightDialog(dlg);
            typed = change(dlg);
            fillEmpty(dlg);
            for (QLineEdit *e : usable<QLineEdit>(dlg))
                if (!e->isReadOnly())
                    shownTexts << e->text();
            atOk = inputs(dlg);
        });
        ASSERT_TRUE(openedAgain);
        SCOPED_TRACE("at OK: " + atOk);
        EXPECT_EQ(rebuilds, rebuildsBefore + 2);
        EXPECT_EQ(line().ModuleName, row.command.toUpper());
        const QStringList params(line().Params.begin(), line().Params.end());
        if (typed)
            EXPECT_TRUE(params.contains(kTyped)) << params.join('|').toStdString();
        else
            EXPECT_NE(line(), stored) << "the change made in the dialog is not in the line";
        for (const QString &t : shownTexts)
            EXPECT_TRUE(params.contains(t)) << "\"" << t.toStdString() << "\" not in " << params.join('|').toStdString();
        if (row.plugin) {
            // The hand-over copies the answer and keeps the parameters
            // after it.
            const QStringList &answered = provider->last.answered;
            EXPECT_FALSE(answered.isEmpty()) << "OK gave no data";
            EXPECT_EQ(params.mid(1, answered.size()), answered);
            EXPECT_EQ(params.mid(1 + answered.size()),
                      QStringList(stored.Params.begin() + 1 + answered.size(), stored.Params.end()));
        }
        EXPECT_TRUE(cancelKeepsTheLine());
    }
}
