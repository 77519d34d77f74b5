// Cost of the account table as the list grows: the first fill of an empty table, a refresh of an
// unchanged list, and one accepted in-place edit with the save it makes.
//   bench_account_table [--benchmark_filter=...]
// Uses a throw-away settings store under a temporary folder; needs no display (run offscreen).
#include "account_store.h"
#include "bench_accounts.h"
#include "ui_main.h"
#include "utils/startup.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::unique_ptr<DezeVazavuze> window_with(int count) {
    auto window = std::make_unique<DezeVazavuze>();
    window->config["accounts"] = bench_accounts(count);
    window->refresh_account_list();
    return window;
}

void first_fill(benchmark::State& state) {
    auto window = window_with(0);
    window->config["accounts"] = bench_accounts(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        window->account_table->setRowCount(0);
        state.ResumeTiming();
        window->refresh_account_list();
    }
    state.SetComplexityN(state.range(0));
}

void refresh_unchanged(benchmark::State& state) {
    auto window = window_with(int(state.range(0)));
    for (auto _ : state)
        window->refresh_account_list();
    state.SetComplexityN(state.range(0));
}

void accepted_edit_with_save(benchmark::State& state) {
    auto window = window_with(int(state.range(0)));
    QAbstractItemModel* model = window->account_table->model();
    const QModelIndex nickname = model->index(int(state.range(0)) / 2, 1);
    int round = 0;
    for (auto _ : state)
        model->setData(nickname, QStringLiteral("Renamed_%1").arg(round++ % 2));
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(first_fill)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
BENCHMARK(refresh_unchanged)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
BENCHMARK(accepted_edit_with_save)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

int main(int argc, char** argv) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("config"));
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
    qputenv("HOME", dir.path().toUtf8());
    qputenv("APPDATA", dir.path().toUtf8());
    qputenv("QT_LOGGING_RULES", "qt.svg=false;qt.qpa.*=false");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path() + QStringLiteral("/config"));
    init_core_services();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
