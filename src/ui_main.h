#pragma once

#include "theme.h"
#include "utils/json_text.h"
#include "utils/server_status.h"
#include "utils/settings_file.h"

#include <QDateTime>
#include <QDialog>
#include <QItemSelection>
#include <QSettings>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>

class QCheckBox;
class QDialogButtonBox;
class QHBoxLayout;
class QLabel;
class QMovie;
class QPushButton;
class QThreadPool;
class QTimer;
class QVBoxLayout;
class AccountTable;

namespace platform {
class Desktop;
}

// One account chosen for a launch: its index in the account list (to which results are written
// back) and a copy of its record taken when the entry was made; the launch reads the live record
// at that index while the list still holds one there.
struct LaunchEntry {
    Json account;
    int original_index = 0;
};

// What the main window takes from its surroundings. The defaults are the real ones; tests hand in
// a recording desktop, a settable clock and a fixed random source.
struct WindowEnvironment {
    platform::Desktop* desktop = nullptr;      // nullptr: the system's desktop
    std::function<QDateTime()> clock;          // local now; empty: QDateTime::currentDateTime
    std::function<double()> poll_base_seconds; // base poll interval; empty: uniform 20..30 s
};

class DezeVazavuze : public QWidget {
    Q_OBJECT
    // The self-closing messages read the flag by name, so the widget helpers need no window header.
    Q_PROPERTY(bool _shutting_down MEMBER _shutting_down)
public:
    explicit DezeVazavuze(WindowEnvironment environment = {});
    ~DezeVazavuze() override;

    // --- members set by the constructor
    SettingsStore settings;
    Json config;
    bool is_window_active = true;
    bool _server_query_inflight = false;
    QString theme_color = QStringLiteral("#4a90e2");
    bool _shutting_down = false;
    bool cancel_login_process = false;
    QVBoxLayout* main_layout = nullptr;

    // --- members set by _build_ui
    QString server_host;
    int server_port = 7777;
    QString _base_status_text;
    QWidget* top_bar = nullptr;
    QLabel* title_label = nullptr;
    QLabel* fire_label = nullptr;
    QMovie* fire_movie = nullptr;
    QLabel* streak_label = nullptr;
    QPushButton* btn_info = nullptr;
    QPushButton* btn_settings = nullptr;
    QLabel* server_status_label = nullptr;
    QThreadPool* threadpool = nullptr;
    int _failed_attempts = 0;
    int _fail_threshold = 2;
    AccountTable* account_table = nullptr;
    bool updating_table = false;
    QPushButton* btn_add = nullptr;
    QPushButton* btn_remove = nullptr;
    QPushButton* btn_launch = nullptr;
    QPushButton* btn_close_all = nullptr;

    // --- members first given a value by other parts of the window
    QTimer* _poll_timer = nullptr;
    bool _deferred_resize_scheduled = false;
    // Whether a text of a column sized to its contents changed (or rows went) since the columns
    // were last sized (auto_resize_table).
    bool _content_columns_changed = false;
    // Whether the columns other than the nickname's size themselves to their contents yet: only
    // from the window's first show on, so that the show measures their cells once.
    bool _columns_fit_contents = false;
    QList<LaunchEntry> accounts_to_launch_list;
    int current_launch_index = 0;

    // --- the stored account list that the load could not read: the file that keeps a copy of it
    // (empty when none was made), and whether saves must leave it in the store because no copy
    // could be written, for as long as the account list serialises to the text noted here.
    QString _accounts_backup_file;
    bool _keep_unreadable_accounts = false;
    std::optional<std::string> _accounts_text_kept_for;
    // --- the stored account list as this window last read or wrote it (nothing: no list stored)
    std::optional<QString> _accounts_text_seen;
    // --- the memory of a stored list text that nothing holds any more, where the next save that
    // changes the list writes its text (a long list then takes no new memory at every edit)
    QString _spare_accounts_text;

    // --- launch-sequence bookkeeping: one sequence at a time, and every scheduled step carries
    // the number of the sequence it belongs to so that a late step never acts on a later one.
    quint64 _launch_sequence_id = 0;
    bool _launch_sequence_active = false;

    // --- member functions, in the order the window defines them
    void _check_and_force_kill();
    void _set_app_active_state(bool is_active);
    void schedule_streak_midnight();
    void _on_midnight();
    void update_streak();
    void apply_theme();
    void _build_ui();
    void launch_handler();
    void _style_launch_button(const QModelIndexList& selection);
    QString _get_base_button_style(bool highlight = false) const;
    void _update_launch_button_state();
    void check_update();
    void show_settings();
    void show_info();
    void _schedule_next_server_poll(bool initial = false, bool reset = false);
    void update_server_status();
    void _on_server_status(const ServerStatus& res);
    void _init_resize_modes();
    void auto_resize_table();
    void _defer_auto_resize();
    const Json& load_config();
    void save_config();
    void refresh_account_list();
    void show_context_menu(const QPoint& pos);
    void change_account_password(int row);
    void add_account();
    void remove_account();
    void update_account_from_table(int row, int column);
    void _reset_launch_button();
    void launch_account_sequence(const QList<LaunchEntry>& accounts_to_launch);
    void launch_next_in_sequence();
    void launch_account(const Json& acc, int index, bool multi = false);
    void type_password(const QString& password_str, const QString& nickname, int index, bool multi, bool retry = false);
    void close_all_accounts();

    // Steps of one login, scheduled by the functions above.
    void _poll_f9(quint64 sequence, double start_time, int index, const QString& nickname, const QString& password_str,
                  bool multi);
    void _attempt_focus_check(quint64 sequence, const QString& password_str, const QString& nickname, int index,
                              bool multi, bool retry, int remaining_checks = 10);
    void _execute_sleep_and_minimize(quint64 sequence, int index, bool multi);
    void _finalize_login(quint64 sequence, int index, bool multi);
    void _on_deferred_resize();

    // The desktop the automation types through, and the environment's clock.
    platform::Desktop& desktop() const { return *_desktop; }
    QDateTime now() const;
    double random_poll_base_seconds() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    platform::Desktop* _desktop;
    WindowEnvironment _environment;
};

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(DezeVazavuze* parent);

    void _update_button_styles();
    void select_color();
    void reset_color();
    void select_default_folder();
    void apply_changes();

    DezeVazavuze* parent_widget = nullptr;
    QCheckBox* chk_sleep = nullptr;
    QCheckBox* chk_minimize = nullptr;
    QLabel* folder_path = nullptr;
    std::optional<QString> selected_folder;
    QPushButton* btn_folder = nullptr;
    QPushButton* btn_color = nullptr;
    QString current_color;
    QLabel* color_preview = nullptr;
    QPushButton* btn_reset_color = nullptr;
    QPushButton* btn_check_update = nullptr;
    QDialogButtonBox* buttons = nullptr;
};

// Milliseconds from a local time of day to the next local midnight: 1 to 86,400,000 (a full day
// at exactly midnight), the fraction of a millisecond dropped.
qint64 msecs_until_next_midnight(const QTime& time);
