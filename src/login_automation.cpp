#include "ui_main.h"

#include "account_store.h"
#include "platform/process.h"
#include "theme.h"
#include "utils/automation.h"
#include "utils/console.h"
#include "utils/errors.h"
#include "utils/key_store.h"
#include "utils/registry_path.h"
#include "utils/startup.h"
#include "utils/widgets.h"

#include <QColor>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace {

constexpr int FOCUS_CHECKS_PER_ROUND = 10; // re-checks left at the start of a round: 11 checks
constexpr int FOCUS_CHECK_SPACING_MS = 500;
constexpr int FOCUS_RETRY_PAUSE_MS = 3000;
constexpr int SLEEP_STEP_PAUSE_MS = 1200;
constexpr int MINIMIZE_PAUSE_MS = 500;
constexpr int NEXT_ACCOUNT_PAUSE_MS = 2000;
constexpr int CANCEL_RESET_MS = 1000;
constexpr int F9_POLL_MS = 50;
constexpr int CLOSE_ALL_CHECK_MS = 2000;
constexpr int CLOSE_ALL_FLASH_MS = 700;

const QString LAST_CONNECTED_FORMAT = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString error_text(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// Wall-clock seconds with fractions; the base of the F9 measurement.
double wall_clock_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The wait of a stored delay in whole seconds, or nothing when the value cannot be waited:
// whole numbers as they are, fractions cut to their whole part, numeric text read as its number;
// negative values, values too large for a timer and anything else are refused.
std::optional<int> delay_seconds(const Json& delay) {
    std::optional<double> number;
    if (delay.is_number_integer()) {
        number = delay.is_number_unsigned() ? double(delay.get<unsigned long long>()) : double(delay.get<long long>());
    } else if (delay.is_number_float()) {
        number = delay.get<double>();
    } else if (delay.is_string()) {
        const QString text = QString::fromStdString(delay.get<std::string>()).trimmed();
        bool ok = false;
        const double parsed = text.toDouble(&ok);
        if (ok)
            number = parsed;
    }
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    const double whole = std::trunc(*number);
    if (whole < 0 || whole > double(INT_MAX / 1000))
        return std::nullopt;
    return int(whole);
}

// What reports a failure of the typing: a focus check, and the steps it runs at once.
constexpr char TYPING_FAILURE[] = "Win32 API typing error";

// Schedules a step of a launch sequence: it does nothing at all once a later sequence has started,
// and a failure in it is reported (under failure_name, when given) and ends the sequence.
void schedule_sequence_step(DezeVazavuze* window, int delay_ms, quint64 sequence, std::function<void()> step,
                            const char* failure_name = nullptr) {
    QTimer::singleShot(delay_ms, Qt::PreciseTimer, window, [window, sequence, step = std::move(step), failure_name] {
        if (window->_launch_sequence_id != sequence)
            return;
        run_guarded(failure_name, step, [window] { window->_reset_launch_button(); });
    });
}

// What starting one account's client needs, settled before it starts.
struct LaunchPlan {
    QString password;
    QString folder;
    QString client;
    std::optional<int> wait_seconds; // the delay before typing; nothing: measured with F9
};

// Why an account cannot be started, as the self-closing message shows it.
struct LaunchFailure {
    QString title;
    QString text;
    int duration_ms;
};

// The checks before a client starts: a password that decrypts, the client in the account's folder,
// and a delay that can be waited.
std::variant<LaunchPlan, LaunchFailure> plan_launch(const Json& acc, const Json& config) {
    const QString nickname = field_text(acc, account_key::nickname);
    LaunchPlan plan;

    std::optional<QString> password;
    if (has_field(acc, account_key::password))
        password = decrypt_password(acc.at(account_key::password));
    if (!password || password->isEmpty())
        return LaunchFailure{QStringLiteral("Parolă lipsă"),
                             QStringLiteral("Nu am putut decripta parola pentru '") + nickname + QStringLiteral("'."),
                             3000};
    plan.password = *password;

    plan.folder = account_folder(acc, config);
    plan.client = client_path(plan.folder);
    if (!folder_has_client(plan.folder))
        return LaunchFailure{QStringLiteral("Error"), QStringLiteral("'samp.exe' not found in:\n") + plan.folder, 4000};

    const bool f9_mode =
        !has_field(acc, account_key::delay) || value_text(acc.at(account_key::delay)) == F9_DELAY_MARKER;
    if (!f9_mode) {
        plan.wait_seconds = delay_seconds(acc.at(account_key::delay));
        if (!plan.wait_seconds)
            return LaunchFailure{QStringLiteral("Eroare"),
                                 QStringLiteral("Delay invalid pentru '") + nickname +
                                     QStringLiteral("'. Setează un număr între 5 și 50 în tabel."),
                                 4000};
    }
    return plan;
}

#ifdef _WIN32
// tasklist names the image in its CSV output; letter case does not matter.
bool game_in_tasklist_output(std::string output) {
    std::transform(output.begin(), output.end(), output.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return output.find("gta_sa.exe") != std::string::npos;
}
#endif

#ifndef _WIN32
// The task tools match process names of every user; the game processes to look at and end are
// only those of the user running the launcher (as taskkill on Windows reaches only what the user
// may end).
std::string own_user_id() {
    return std::to_string(::getuid());
}
#endif

// Whether a game process runs, by the system's task tool. Throws PlatformError when the tool
// cannot be started.
bool game_is_running() {
#ifdef _WIN32
    const auto run = platform::run_captured({"tasklist", "/fi", "imagename eq gta_sa.exe", "/fo", "csv", "/nh"});
    return game_in_tasklist_output(run.standard_output);
#else
    return platform::run_captured({"pgrep", "-u", own_user_id(), "gta_sa"}).exit_code == 0;
#endif
}

// Ends the sequence where the Windows window, process and input interface is missing: the modal
// dependency box, then the button back to idle (unless a later sequence took over meanwhile).
void stop_without_desktop(DezeVazavuze* window) {
    const quint64 sequence = window->_launch_sequence_id;
    QMessageBox::critical(window, QStringLiteral("Eroare Dependință"),
                          QStringLiteral("Librăria 'user32.dll' nu este disponibilă.\n"
                                         "Auto-typing este dezactivat."));
    if (sequence == window->_launch_sequence_id)
        window->_reset_launch_button();
}

void show_close_all_error(DezeVazavuze* window, const QString& description) {
    show_temp_message(window, QStringLiteral("Error"),
                      QStringLiteral("An error occurred while closing GTA SA:\n") + description, 3000);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Launch button
// ---------------------------------------------------------------------------------------------

// The launch button is green while it would connect exactly one account, and in the theme's
// highlighted outline otherwise. Only the style changes here, never the label.
void DezeVazavuze::_style_launch_button(const QModelIndexList& selection) {
    set_style_sheet(btn_launch, selection.size() == 1 ? connect_button_sheet() : _get_base_button_style(true));
}

// Outline button in the theme colour; the hover text is chosen for the lighter hover shade of the
// accent, while the hover background itself is the accent.
QString DezeVazavuze::_get_base_button_style(bool highlight) const {
    const QString accent = theme_accent(theme_color);
    return outline_button_sheet(highlight ? OutlineButton::highlighted : OutlineButton::action, accent,
                                text_color_on_hover_shade(accent));
}

// Called from the selection signal and from other steps that go on after it: it reports its own
// failure.
void DezeVazavuze::_update_launch_button_state() {
    run_guarded(nullptr, [this] {
        const QModelIndexList rows = account_table->selectionModel()->selectedRows();
        if (_launch_sequence_active) {
            // While a sequence runs the button stays its cancel control; only the style follows.
            btn_launch->setText(cancel_login_process ? QStringLiteral("Cancelling...")
                                                     : QStringLiteral("Cancel process"));
        } else if (rows.size() == 1) {
            btn_launch->setText(QStringLiteral("🔑 Connect"));
        } else if (rows.size() > 1) {
            btn_launch->setText(QStringLiteral("🚀 Launch selected (%1)").arg(rows.size()));
        } else {
            btn_launch->setText(QStringLiteral("🚀 Launch all"));
        }
        _style_launch_button(rows);
    });
}

// Runs from the launch button, which reports its failures (utils/errors.h).
void DezeVazavuze::launch_handler() {
    if (_launch_sequence_active || btn_launch->text().contains(QStringLiteral("Cancel"))) {
        cancel_login_process = true;
        btn_launch->setText(QStringLiteral("Cancelling..."));
        btn_launch->setEnabled(false);
        // The reset belongs to the sequence being cancelled, never to one started later.
        const quint64 sequence = _launch_sequence_id;
        schedule_sequence_step(this, CANCEL_RESET_MS, sequence, [this] { _reset_launch_button(); });
        return;
    }

    const Json& accounts = account_list(config);
    const std::size_t count = accounts.size();
    QList<LaunchEntry> entries;
    QList<int> rows;
    for (const QModelIndex& row : account_table->selectionModel()->selectedRows())
        rows.append(row.row());
    std::sort(rows.begin(), rows.end());
    if (!rows.isEmpty()) {
        for (int row : rows)
            if (row >= 0 && std::size_t(row) < count)
                entries.append({accounts[std::size_t(row)], row});
    } else {
        for (std::size_t i = 0; i < count; ++i)
            entries.append({accounts[i], int(i)});
    }
    if (entries.isEmpty()) {
        show_temp_message(this, QStringLiteral("Info"), QStringLiteral("Nu există conturi de pornit."), 3000);
        return;
    }
    launch_account_sequence(entries);
}

void DezeVazavuze::_reset_launch_button() {
    // The sequence is over first, so that the relabelling below gives the idle label.
    _launch_sequence_active = false;
    account_table->clearSelection();
    _update_launch_button_state();
    btn_launch->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Launch sequence
// ---------------------------------------------------------------------------------------------

void DezeVazavuze::launch_account_sequence(const QList<LaunchEntry>& accounts_to_launch) {
    if (_launch_sequence_active) {
        show_temp_message(this, QStringLiteral("Info"),
                          QStringLiteral("Un proces de login rulează deja. Așteaptă să se termine sau apasă "
                                         "„Cancel process”."),
                          3000);
        return;
    }
    accounts_to_launch_list = accounts_to_launch;
    current_launch_index = 0;
    cancel_login_process = false;
    ++_launch_sequence_id;
    _launch_sequence_active = true;
    btn_launch->setText(QStringLiteral("Cancel process"));
    btn_launch->setEnabled(true);
    run_guarded(
        nullptr, [this] { launch_next_in_sequence(); }, [this] { _reset_launch_button(); });
}

void DezeVazavuze::launch_next_in_sequence() {
    if (cancel_login_process || current_launch_index < 0 || current_launch_index >= accounts_to_launch_list.size()) {
        console_line(QStringLiteral("[INFO] Procesul de login anulat sau finalizat."));
        _reset_launch_button();
        return;
    }
    const LaunchEntry& entry = accounts_to_launch_list[current_launch_index];
    // The live record, when the list still has one at the entry's index: edits made since the
    // entries were taken (a folder, a delay) count.
    const Json* live = account_at(config, entry.original_index);
    const Json account = live != nullptr ? *live : entry.account;
    launch_account(account, entry.original_index, accounts_to_launch_list.size() > 1);
}

// ---------------------------------------------------------------------------------------------
// Launching one account
// ---------------------------------------------------------------------------------------------

// Runs inside a guarded step (the sequence's start or a scheduled step): a failure here is reported
// there and ends the sequence.
void DezeVazavuze::launch_account(const Json& acc, int index, bool multi) {
    const quint64 sequence = _launch_sequence_id;
    const QString nickname = field_text(acc, account_key::nickname);

    // An account that cannot go on is reported, then skipped in a sequence of several; it ends a
    // sequence of one.
    const auto fail = [this, sequence, multi](const LaunchFailure& failure) {
        show_temp_message(this, failure.title, failure.text, failure.duration_ms);
        if (multi) {
            ++current_launch_index;
            schedule_sequence_step(this, NEXT_ACCOUNT_PAUSE_MS, sequence, [this] { launch_next_in_sequence(); });
        } else {
            _reset_launch_button();
        }
    };

    // The wait is settled before the client starts: an account whose delay cannot be waited is
    // reported and skipped without leaving a client behind.
    const std::variant<LaunchPlan, LaunchFailure> checked = plan_launch(acc, config);
    if (const auto* failure = std::get_if<LaunchFailure>(&checked)) {
        fail(*failure);
        return;
    }
    const LaunchPlan& plan = std::get<LaunchPlan>(checked);
    const QString password_str = plan.password;

    try {
        set_samp_gta_path(plan.folder);
        platform::start_detached({plan.client.toStdString(),
                                  (server_host + QStringLiteral(":") + QString::number(server_port)).toStdString(),
                                  (QStringLiteral("-n") + nickname).toStdString()});
    } catch (const std::exception& error) {
        fail({QStringLiteral("Eroare"), QStringLiteral("Nu am putut porni SA:MP:\n") + error_text(error), 3000});
        return;
    }
    const double start_time = wall_clock_seconds();

    if (!plan.wait_seconds) {
        console_line(QStringLiteral("[INFO] Prima conectare pentru '") + nickname +
                     QStringLiteral("' — modul F9 activ (fără mesaj)."));
        schedule_sequence_step(this, F9_POLL_MS, sequence,
                               [=, this] { _poll_f9(sequence, start_time, index, nickname, password_str, multi); });
        return;
    }

    schedule_sequence_step(this, *plan.wait_seconds * 1000, sequence,
                           [=, this] { type_password(password_str, nickname, index, multi); });

    const QString launched_at = now().toString(LAST_CONNECTED_FORMAT);
    if (Json* record = account_at(config, index)) {
        (*record)[account_key::last_connected] = launched_at.toStdString();
        save_config();
        if (index < account_table->rowCount()) {
            QTableWidgetItem* item = account_table->item(index, 4);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignCenter);
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                account_table->setItem(index, 4, item);
            }
            item->setText(launched_at);
        }
    }
}

void DezeVazavuze::_poll_f9(quint64 sequence, double start_time, int index, const QString& nickname,
                            const QString& password_str, bool multi) {
    if (sequence != _launch_sequence_id || _shutting_down || cancel_login_process)
        return;
    // Without the key-state interface F9 never reads as pressed: rather than wait for ever, the
    // wait ends as the typing after it would, with the dependency error. No delay is stored.
    if (!desktop().available()) {
        stop_without_desktop(this);
        return;
    }
    if (is_f9_pressed(desktop())) {
        // A failure while the measured delay is stored is only a warning: the polling goes on.
        bool stored = false;
        try {
            const double elapsed = wall_clock_seconds() - start_time;
            const int measured = int(std::floor(std::max(5.0, std::min(elapsed, 60.0))));
            const int safe_delay = std::min(measured + 2, 60);
            if (Json* record = account_at(config, index))
                (*record)[account_key::delay] = safe_delay;
            console_line(QStringLiteral("[INFO] Delay salvat automat: %1s pentru '").arg(safe_delay) + nickname +
                         QStringLiteral("'"));
            save_config();
            refresh_account_list();
            stored = true;
        } catch (const std::exception& error) {
            console_line(QStringLiteral("[WARN] Eroare F9: ") + error_text(error));
        }
        if (stored) {
            type_password(password_str, nickname, index, multi);
            return;
        }
    }
    schedule_sequence_step(this, F9_POLL_MS, sequence,
                           [=, this] { _poll_f9(sequence, start_time, index, nickname, password_str, multi); });
}

// ---------------------------------------------------------------------------------------------
// Typing the password
// ---------------------------------------------------------------------------------------------

// Runs inside a guarded step; the focus checks report their failures as typing errors.
void DezeVazavuze::type_password(const QString& password_str, const QString& nickname, int index, bool multi,
                                 bool retry) {
    if (_shutting_down || cancel_login_process) {
        _reset_launch_button();
        return;
    }
    // The desktop the window types through; the system's is available only where the Windows
    // window, process and input interface loaded (WIN32_AVAILABLE).
    if (!desktop().available()) {
        stop_without_desktop(this);
        return;
    }
    const quint64 sequence = _launch_sequence_id;
    run_guarded(
        TYPING_FAILURE,
        [&] { _attempt_focus_check(sequence, password_str, nickname, index, multi, retry, FOCUS_CHECKS_PER_ROUND); },
        [this] { _reset_launch_button(); });
}

void DezeVazavuze::_attempt_focus_check(quint64 sequence, const QString& password_str, const QString& nickname,
                                        int index, bool multi, bool retry, int remaining_checks) {
    if (sequence != _launch_sequence_id)
        return;
    if (_shutting_down || cancel_login_process) {
        _reset_launch_button();
        return;
    }
    if (is_gta_active(desktop())) {
        const platform::WindowHandle hwnd = desktop().foreground_window();
        send_text_win32(desktop(), hwnd, password_str);
        send_enter_win32(desktop(), hwnd);
        if (config_flag(config, config_key::auto_sleep))
            schedule_sequence_step(this, SLEEP_STEP_PAUSE_MS, sequence,
                                   [=, this] { _execute_sleep_and_minimize(sequence, index, multi); });
        else
            _finalize_login(sequence, index, multi);
        return;
    }
    if (remaining_checks > 0) {
        schedule_sequence_step(
            this, FOCUS_CHECK_SPACING_MS, sequence,
            [=, this] {
                _attempt_focus_check(sequence, password_str, nickname, index, multi, retry, remaining_checks - 1);
            },
            TYPING_FAILURE);
        return;
    }
    if (!retry) {
        console_line(QStringLiteral("[WARN] ") + nickname +
                     QStringLiteral(": Fereastra nu e activă, reîncerc peste 3 secunde..."));
        schedule_sequence_step(this, FOCUS_RETRY_PAUSE_MS, sequence,
                               [=, this] { type_password(password_str, nickname, index, multi, true); });
        return;
    }
    show_temp_message(this, QStringLiteral("Eroare focus"),
                      QStringLiteral("Fereastra GTA SA pentru ") + nickname +
                          QStringLiteral(" nu este activă!\nParola NU a fost tastată nici la a doua încercare."),
                      4000);
    _reset_launch_button();
}

void DezeVazavuze::_execute_sleep_and_minimize(quint64 sequence, int index, bool multi) {
    if (sequence != _launch_sequence_id)
        return;
    // Goes to whatever window is in front now; a cancel does not stop these keys, only the
    // finishing step after them.
    const auto reset = [this] { _reset_launch_button(); };
    const bool typed = run_guarded(
        "/sleep typing error",
        [this] {
            const platform::WindowHandle hwnd_after_login = desktop().foreground_window();
            send_text_win32(desktop(), hwnd_after_login, QStringLiteral("t"));
            desktop().pause(200ms);
            send_text_win32(desktop(), hwnd_after_login, QStringLiteral("/sleep"));
            send_enter_win32(desktop(), hwnd_after_login);
        },
        reset);
    if (!typed)
        return;
    const auto finish = [this, sequence, index, multi, reset] {
        run_guarded(
            "Login finish error", [&] { _finalize_login(sequence, index, multi); }, reset);
    };
    // Minimising is a desktop service: only where the desktop is there (the Windows one, or a
    // test's double).
    if (config_flag(config, config_key::minimize_after_login) && desktop().available()) {
        schedule_sequence_step(this, MINIMIZE_PAUSE_MS, sequence, [this, finish] {
            minimize_gta_window(desktop());
            finish();
        });
    } else {
        finish();
    }
}

void DezeVazavuze::_finalize_login(quint64 sequence, int index, bool multi) {
    if (sequence != _launch_sequence_id || _shutting_down || cancel_login_process)
        return;
    Json* record = account_at(config, index);
    if (record == nullptr)
        throw VantorelError(QStringLiteral("contul de pe poziția %1 nu mai există; ora login-ului nu a fost salvată.")
                                .arg(index + 1)
                                .toStdString());
    (*record)[account_key::last_connected] = now().toString(LAST_CONNECTED_FORMAT).toStdString();
    save_config();
    refresh_account_list();
    if (multi) {
        ++current_launch_index;
        schedule_sequence_step(this, NEXT_ACCOUNT_PAUSE_MS, sequence, [this] { launch_next_in_sequence(); });
    } else {
        _reset_launch_button();
    }
}

// ---------------------------------------------------------------------------------------------
// Closing all game instances
// ---------------------------------------------------------------------------------------------

void DezeVazavuze::close_all_accounts() {
    try {
        if (!game_is_running()) {
            btn_close_all->setEnabled(false);
            const QString orig_style = btn_close_all->styleSheet();
            btn_close_all->setStyleSheet(QStringLiteral("QPushButton { background-color: #3e4451; color: red; "
                                                        "border: 2px solid red; border-radius: 8px; "
                                                        "font-weight: bold; }"));
            QTimer::singleShot(CLOSE_ALL_FLASH_MS, Qt::PreciseTimer, this, guarded(nullptr, [this, orig_style] {
                                   btn_close_all->setStyleSheet(orig_style);
                                   btn_close_all->setEnabled(true);
                               }));
            return;
        }
#ifdef _WIN32
        platform::start_no_wait({"taskkill", "/im", "gta_sa.exe"});
#else
        platform::start_no_wait({"pkill", "-u", own_user_id(), "gta_sa"});
#endif
        QTimer::singleShot(CLOSE_ALL_CHECK_MS, Qt::PreciseTimer, this,
                           guarded("_check_and_force_kill", [this] { _check_and_force_kill(); }));
    } catch (const std::exception& error) {
        show_close_all_error(this, error_text(error));
    } catch (...) {
        show_close_all_error(this, QStringLiteral("unknown failure"));
    }
}

void DezeVazavuze::_check_and_force_kill() {
    try {
#ifdef _WIN32
        if (game_is_running())
            platform::start_no_wait({"taskkill", "/f", "/im", "gta_sa.exe"});
#else
        platform::start_no_wait({"pkill", "-9", "-u", own_user_id(), "gta_sa"});
#endif
        show_temp_message(this, QStringLiteral("Succes"), QStringLiteral("All GTA SA instances closed!"), 3000);
    } catch (const std::exception& error) {
        show_close_all_error(this, error_text(error));
    } catch (...) {
        show_close_all_error(this, QStringLiteral("unknown failure"));
    }
}
