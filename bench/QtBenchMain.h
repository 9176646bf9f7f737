// The main of the benchmarks that need Qt widgets: the offscreen platform
// unless another is asked for.
#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>
#include <functional>

namespace corvbench {

// Runs the benchmarks; `beforeQuit` ends what must go before the
// application object (windows kept between benchmarks).
inline int qtBenchmarkMain(int argc, char **argv, const std::function<void()> &beforeQuit = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeQuit)
        beforeQuit();
    return 0;
}

} // namespace corvbench
