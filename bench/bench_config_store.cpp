// Load, encrypt-on-load and save of a store with 1,000 accounts, on the real settings file and key
// file in a temporary folder (no credential store: the look-up falls through to the key file).
#include "ui_main.h"
#include "utils/key_store.h"
#include "utils/startup.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int ACCOUNTS = 1000;

Json make_accounts(bool plain) {
    const QString token = plain ? QString() : encrypt_password(QStringLiteral("parola-de-test"));
    Json accounts = Json::array();
    for (int i = 0; i < ACCOUNTS; ++i) {
        accounts.push_back(Json{{"nickname", "Jucător_" + std::to_string(i)},
                                {"password", plain ? "parola-" + std::to_string(i) : token.toStdString()},
                                {"folder", "C:\\Jocuri\\GTA San Andreas " + std::to_string(i % 7)},
                                {"delay", i % 3 == 0 ? Json("Press F9 on dialog login") : Json(20 + i % 30)},
                                {"last_connected", "2024-05-01 12:00:00"}});
    }
    return accounts;
}

void store_accounts(const Json& accounts) {
    QSettings store(QStringLiteral("SampVantorel"), QStringLiteral("UserData"));
    store.setValue(QStringLiteral("accounts_json"), QString::fromStdString(accounts.dump()));
    store.sync();
}

DezeVazavuze* window = nullptr;

void load_1000(benchmark::State& state) {
    store_accounts(make_accounts(false));
    for (auto _ : state)
        benchmark::DoNotOptimize(window->load_config());
}

void encrypt_on_load_1000(benchmark::State& state) {
    const Json plain = make_accounts(true);
    for (auto _ : state) {
        state.PauseTiming();
        store_accounts(plain);
        state.ResumeTiming();
        benchmark::DoNotOptimize(window->load_config());
    }
}

void save_1000(benchmark::State& state) {
    window->config["accounts"] = make_accounts(false);
    for (auto _ : state)
        window->save_config();
}

BENCHMARK(load_1000)->Unit(benchmark::kMillisecond);
BENCHMARK(encrypt_on_load_1000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(save_1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
    qputenv("APPDATA", (dir.path() + "/appdata").toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantorel-bench-bus");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path() + "/config");
    init_core_services();
    QApplication app(argc, argv);
    DezeVazavuze main_window;
    window = &main_window;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
