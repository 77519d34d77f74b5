#pragma once

// Shared set-up of the login-automation tests: a main window typing into a recording desktop,
// with a settable clock, and game folders holding a samp.exe script.
#include "recording_desktop.h"
#include "test_support.h"

#include "account_store.h"
#include "ui_main.h"
#include "utils/key_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <memory>

// A samp.exe that appends its program path and each argument, one per line, to args.txt next to
// itself.
inline const QString RECORDING_CLIENT = QStringLiteral(
    "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$(dirname \"$0\")/args.txt\"\n");

// A game folder under the test's root: gta_sa.exe and a samp.exe script.
inline QString make_game_folder(const TestEnvironment& env, const QString& name,
                                const QString& script = RECORDING_CLIENT, bool executable = true) {
    const QString folder = env.make_folder(name, {QStringLiteral("gta_sa.exe")});
    QFile client(folder + QStringLiteral("/samp.exe"));
    client.open(QIODevice::WriteOnly);
    client.write(script.toUtf8());
    client.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    client.setPermissions(permissions);
    return folder;
}

// The lines the recording client wrote in a folder (every launch appends its own lines).
inline QStringList client_args(const QString& folder) {
    QFile file(folder + QStringLiteral("/args.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The main window with a recording desktop and a clock the test sets.
struct LaunchWindow {
    RecordingDesktop desktop;
    QDateTime clock_now = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    std::unique_ptr<DezeVazavuze> window;

    LaunchWindow() {
        window = std::make_unique<DezeVazavuze>(WindowEnvironment{&desktop, [this] { return clock_now; }, {}});
    }
    LaunchWindow(const LaunchWindow&) = delete;
    LaunchWindow& operator=(const LaunchWindow&) = delete;

    void set_accounts(const Json& accounts) {
        window->config["accounts"] = accounts;
        window->save_config();
        window->refresh_account_list();
    }
    void set_option(const char* key, bool on) {
        window->config[key] = on;
        window->save_config();
    }
    void select_rows(const QList<int>& rows) {
        window->account_table->clearSelection();
        for (int row : rows)
            window->account_table->selectionModel()->select(window->account_table->model()->index(row, 0),
                                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    void click_launch() { window->btn_launch->click(); }

    QString label() const { return window->btn_launch->text(); }
    bool idle() const {
        return !window->_launch_sequence_active && window->btn_launch->isEnabled() &&
               label() == QStringLiteral("🚀 Launch all");
    }
    const Json& record(int index) const { return window->config["accounts"][std::size_t(index)]; }
    QString last_connected(int index) const {
        return QString::fromStdString(record(index)["last_connected"].get<std::string>());
    }

    // Index of the first recorded event of a kind (to a window, when given), or -1.
    int find_event(RecordingDesktop::Event::Kind kind, int from = 0, platform::WindowHandle to = 0) const {
        for (int i = from; i < desktop.events.size(); ++i)
            if (desktop.events[i].kind == kind && (to == 0 || desktop.events[i].window == to))
                return i;
        return -1;
    }
    int count_events(RecordingDesktop::Event::Kind kind) const {
        int count = 0;
        for (const auto& event : desktop.events)
            count += event.kind == kind;
        return count;
    }
};

// Base of the launch tests: every test function gets a private environment of its own and a
// fresh window typing into a recording desktop.
class LaunchTestCase : public QObject {
    Q_OBJECT

protected:
    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<LaunchWindow> w;

private Q_SLOTS:
    void init();
    void cleanup();
};
