// The script editor with a script of 1,000 lines (4,000 nodes with their
// parameters): opening the editor on it, rebuilding the tree after an edit,
// and a drag moving over the lines. Each is timed to the rendered tree; the
// goal is under 0.5 s to open.
#include "BenchManager.h"
#include "QtBenchMain.h"
#include "manager/editor/ScriptEditorWindow.h"

#include <QDragMoveEvent>
#include <QMimeData>

using namespace corvane;

namespace {

constexpr int kLines = 1000;

struct Setup {
    ManualClock clock;
    corvbench::BenchManager bench{clock};
    std::unique_ptr<corv::ManagerApp> &manager = bench.manager;
    std::unique_ptr<corv::ScriptEditorWindow> window;

    Setup()
    {
        manager->catalogue.loadModuleCatalogue();
        manager->list.nameBox = QStringLiteral("Long");
        manager->list.addDirwatcher();
        DirwatcherRecord &dw = manager->st.dirwatchers[0];
        dw.Commands.resize(kLines + 2);
        for (int n = 1; n <= kLines; ++n) {
            ScriptCommandRecord &line = dw.Commands[size_t(n)];
            line.ModuleName = n % 10 == 0 ? QStringLiteral("Comment") : QStringLiteral("DoWhile");
            for (int k = 1; k <= 3; ++k)
                line.Params[size_t(k)] = QStringLiteral("<LC%1> value %2").arg(k).arg(n);
        }
        dw.CommandCount = kLines;
        window = std::make_unique<corv::ScriptEditorWindow>(*manager);
        window->resize(1280, 900);
        window->show();
    }

    // The tree as the screen shows it, rendered whole.
    void paint() { benchmark::DoNotOptimize(window->tvCommandScript->viewport()->grab()); }
};

std::unique_ptr<Setup> gSetup; // ended before the application

Setup &setup()
{
    if (!gSetup)
        gSetup = std::make_unique<Setup>();
    return *gSetup;
}

void openEditor(benchmark::State &state)
{
    Setup &s = setup();
    for (auto _ : state) {
        s.window->switchDirwatcher(0);
        s.paint();
    }
    state.counters["nodes"] = double(s.window->editor.nodes.size());
}

void rebuildAfterEdit(benchmark::State &state)
{
    Setup &s = setup();
    s.window->switchDirwatcher(0);
    for (auto _ : state) {
        s.window->editor.click(QStringLiteral("C500_DOWHILE"));
        s.window->toolbarClick(QStringLiteral("down")); // then back up: the script stays the same
        s.window->toolbarClick(QStringLiteral("up"));
        s.paint();
    }
    state.counters["edits_per_iteration"] = 2;
}

// Drag-over events, each over another line, with the highlight painted.
void dragOverLines(benchmark::State &state)
{
    Setup &s = setup();
    s.window->switchDirwatcher(0);
    QWidget *view = s.window->tvCommandScript->viewport();
    const QPoint press = s.window->tvCommandScript->visualItemRect(s.window->scriptItem(QStringLiteral("C1_DOWHILE"))).center();
    QMouseEvent down(QEvent::MouseButtonPress, press, view->mapToGlobal(press), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(view, &down);
    std::unique_ptr<QMimeData> mime(s.window->dragMimeData());
    const int rowHeight = s.window->tvCommandScript->visualItemRect(s.window->scriptItem(QStringLiteral("C1_DOWHILE"))).height();
    const int rows = view->height() / rowHeight - 6;
    QDragEnterEvent enter(press, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(view, &enter); // moves reach only a widget that took the enter
    int row = 3;
    int highlighted = 0;
    for (auto _ : state) {
        const QPoint at(20, row * rowHeight + rowHeight / 2);
        QDragMoveEvent move(at, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(view, &move);
        s.paint();
        highlighted += !s.window->dropHighlightKey().isEmpty();
        row = row < rows ? row + 1 : 3;
    }
    state.counters["highlighted"] = benchmark::Counter(highlighted, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(openEditor)->Unit(benchmark::kMillisecond);
BENCHMARK(rebuildAfterEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(dragOverLines)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    return corvbench::qtBenchmarkMain(argc, argv, [] { gSetup.reset(); });
}
