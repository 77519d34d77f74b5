#include "ui_main.h"

#include "account_store.h"
#include "build_config.h"
#include "platform/desktop.h"
#include "theme.h"
#include "utils/console.h"
#include "utils/errors.h"
#include "utils/server_query.h"
#include "utils/startup.h"
#include "utils/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSvgWidget>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <optional>

DezeVazavuze::DezeVazavuze(WindowEnvironment environment)
    : QWidget(nullptr), settings(QStringLiteral("SampVantorel"), QStringLiteral("UserData")),
      _desktop(environment.desktop ? environment.desktop : &platform::system_desktop()),
      _environment(std::move(environment)) {
    load_config();
    is_window_active = true;
    _server_query_inflight = false;
    // Kept as stored, also when it is no colour: the sheets take it through theme_accent, and the
    // store keeps the user's text until a colour is chosen in the settings.
    theme_color =
        config.contains(config_key::theme_color) ? value_text(config[config_key::theme_color]) : DEFAULT_THEME_COLOR;
    setWindowTitle(QStringLiteral("Vantorel ") + QStringLiteral(VANTOREL_SERVER_HOST) +
                   QStringLiteral(" - by Kestrafin"));
    resize(900, 600);
    // No fallback: a missing icon file leaves the window without an icon.
    if (const QString icon_path = resource_path(QStringLiteral("icons/icon.ico")); QFileInfo::exists(icon_path))
        setWindowIcon(icon_decoded_on_demand(icon_path));
    _shutting_down = false;
    cancel_login_process = false;
    // The window's sheet goes on while the window has no child yet: each widget built below then
    // takes the sheet's style as it joins the window, and apply_theme gives the widgets their own
    // sheets once they are in place, so that no widget is polished before it is first shown.
    set_style_sheet(this, window_sheet(theme_accent(theme_color)));
    main_layout = new QVBoxLayout(this);
    _build_ui();
    apply_theme();
    // Filled once the sheets are set, so the columns are measured once, in the final style.
    refresh_account_list();
    update_streak();
    schedule_streak_midnight();
}

DezeVazavuze::~DezeVazavuze() = default;

QDateTime DezeVazavuze::now() const {
    return _environment.clock ? _environment.clock() : QDateTime::currentDateTime();
}

double DezeVazavuze::random_poll_base_seconds() const {
    if (_environment.poll_base_seconds)
        return _environment.poll_base_seconds();
    return 20.0 + QRandomGenerator::global()->generateDouble() * 10.0;
}

void DezeVazavuze::_build_ui() {
    server_host = QStringLiteral(VANTOREL_SERVER_HOST);
    server_port = VANTOREL_SERVER_PORT;

    top_bar = new QWidget;
    top_bar->setObjectName(QStringLiteral("topBar"));
    top_bar->setFixedHeight(70);
    auto* top_layout = new QHBoxLayout(top_bar);
    top_layout->setContentsMargins(20, 0, 20, 0);
    top_layout->setSpacing(15);

    auto* icon_label = new QSvgWidget(resource_path(QStringLiteral("icons/login.svg")));
    icon_label->setObjectName(QStringLiteral("icon_label"));
    icon_label->setFixedSize(42, 42);
    top_layout->addWidget(icon_label);

    auto* title_streak_layout = new QHBoxLayout;
    title_streak_layout->setSpacing(0);
    title_label = new QLabel(QStringLiteral("SA:MP Vantorel"));
    title_label->setObjectName(QStringLiteral("appTitle"));
    title_label->setFont(QFont(QStringLiteral("Segoe UI"), 22, QFont::Bold));
    title_streak_layout->addWidget(title_label);

    fire_label = new QLabel;
    fire_label->setFixedSize(22, 22);
    fire_movie = new QMovie(resource_path(QStringLiteral("icons/fire.gif")), QByteArray(), this);
    fire_movie->setScaledSize(fire_label->size());
    fire_label->setMovie(fire_movie);
    title_streak_layout->addWidget(fire_label, 0, Qt::AlignTop);
    fire_label->setToolTip(QStringLiteral("<div style='font-family: Segoe UI, sans-serif; font-size: 10pt;'>🔥 "
                                          "<b>Daily login streak</b><br>Increases when you log in every day.<br>\n"
                                          "Miss one day = streak resets."));

    streak_label = new QLabel(QString());
    streak_label->setFont(QFont(QStringLiteral("Segoe UI"), 10, QFont::Bold));
    title_streak_layout->addWidget(streak_label, 0, Qt::AlignTop);

    auto* title_streak_widget = new QWidget;
    title_streak_widget->setObjectName(QStringLiteral("titleStreak"));
    title_streak_widget->setLayout(title_streak_layout);
    top_layout->addWidget(title_streak_widget);
    top_layout->addStretch();

    btn_info = new QPushButton(QStringLiteral("Info"));
    btn_info->setIcon(load_icon(QStringLiteral("info.svg"), QStyle::SP_MessageBoxInformation));
    connect(btn_info, &QPushButton::clicked, this, guarded("show_info", [this] { show_info(); }));
    btn_settings = new QPushButton(QStringLiteral("Settings"));
    btn_settings->setIcon(load_icon(QStringLiteral("settings.svg"), QStyle::SP_FileDialogDetailedView));
    connect(btn_settings, &QPushButton::clicked, this, guarded("show_settings", [this] { show_settings(); }));
    top_layout->addWidget(btn_info);
    top_layout->addWidget(btn_settings);
    main_layout->addWidget(top_bar);

    server_status_label = new QLabel(QString());
    server_status_label->setAlignment(Qt::AlignCenter);
    server_status_label->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Normal));
    main_layout->addWidget(server_status_label);

    threadpool = QThreadPool::globalInstance();
    threadpool->setMaxThreadCount(2);
    _failed_attempts = 0;
    _fail_threshold = 2;
    _base_status_text = server_host + QStringLiteral(":") + QString::number(server_port);

    account_table = new AccountTable(this);
    account_table->setColumnCount(5);
    account_table->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("👤 Nickname"),
                                              QStringLiteral("📂 GTA location"), QStringLiteral("⏱ Delay (sec)"),
                                              QStringLiteral("📅 Last Connected")});
    account_table->setAlternatingRowColors(true);
    account_table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    account_table->horizontalHeaderItem(3)->setToolTip(QStringLiteral(
        "<div style='font-family: Segoe UI, sans-serif; font-size: 10pt;'>⚠️ <b>Set delay (seconds)</b><br>"
        "Here you can set how many seconds to wait<br>before typing the password after you hit Play.<br><br>"
        "Some modpacks or slower PCs may need a higher delay."));
    _init_resize_modes();
    account_table->verticalHeader()->setVisible(false);
    main_layout->addWidget(account_table);
    account_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    connect(account_table, &QTableWidget::cellChanged, this, [this](int row, int column) {
        run_guarded(
            "update_account_from_table", [&] { update_account_from_table(row, column); },
            [this] { updating_table = false; });
    });
    connect(account_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // The nickname column takes the free width, whatever its contents.
        if (item->column() != 1)
            _content_columns_changed = true;
        _defer_auto_resize();
    });
    // The slot reports its own failures.
    connect(account_table, &QTableWidget::itemSelectionChanged, this, [this] { _update_launch_button_state(); });
    updating_table = false;
    account_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(account_table, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { run_guarded("show_context_menu", [&] { show_context_menu(pos); }); });

    _schedule_next_server_poll(true, false);

    auto* btn_layout = new QVBoxLayout;
    auto* row1 = new QHBoxLayout;
    auto* row2 = new QHBoxLayout;
    btn_add = new QPushButton(QStringLiteral("➕ Add account"));
    btn_remove = new QPushButton(QStringLiteral("🗑️ Delete account"));
    btn_launch = new QPushButton(QStringLiteral("🚀 Launch all"));
    btn_close_all = new QPushButton(QStringLiteral("❌ Close all"));
    for (QPushButton* button : {btn_add, btn_remove, btn_launch, btn_close_all}) {
        button->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
        button->setFixedHeight(50);
        button->setMinimumWidth(180);
    }
    row1->addWidget(btn_launch);
    row1->addWidget(btn_close_all);
    row2->addWidget(btn_add);
    row2->addWidget(btn_remove);
    btn_layout->addLayout(row1);
    btn_layout->addLayout(row2);
    main_layout->addLayout(btn_layout);
    connect(btn_add, &QPushButton::clicked, this, guarded("add_account", [this] { add_account(); }));
    connect(btn_remove, &QPushButton::clicked, this, guarded("remove_account", [this] { remove_account(); }));
    // The launch's failures are reported without a name, as every step of a launch reports them.
    connect(btn_launch, &QPushButton::clicked, this, guarded(nullptr, [this] { launch_handler(); }));
    connect(btn_close_all, &QPushButton::clicked, this,
            guarded("close_all_accounts", [this] { close_all_accounts(); }));

    account_table->setItemDelegate(new FullTextEditorDelegate);
    account_table->itemDelegate()->setParent(account_table);
    // Sheets of the widgets' own go on after the widgets have joined the window (see the
    // constructor); the themed ones are set by apply_theme, and the table is filled after it.
    set_style_sheet(streak_label, QStringLiteral("color: orange; text-decoration: none;"));
}

// ---------------------------------------------------------------------------------------------
// Theme
// ---------------------------------------------------------------------------------------------

// A sheet that a widget already has is not set again (see set_style_sheet).
void DezeVazavuze::apply_theme() {
    const QString accent = theme_accent(theme_color);
    set_style_sheet(this, window_sheet(accent));
    set_style_sheet(top_bar, top_bar_sheet(accent));
    set_style_sheet(title_label, title_sheet(accent));

    // The top-bar buttons wear the same outline as the plain action buttons.
    const QString top_button_sheet = _get_base_button_style(false);
    set_style_sheet(btn_info, top_button_sheet);
    set_style_sheet(btn_settings, top_button_sheet);

    set_style_sheet(account_table, account_table_sheet(accent));

    _style_launch_button(account_table->selectionModel()->selectedRows());
    set_style_sheet(btn_add, _get_base_button_style());
    set_style_sheet(btn_remove, _get_base_button_style());
    set_style_sheet(btn_close_all, _get_base_button_style());
}

// ---------------------------------------------------------------------------------------------
// Daily streak
// ---------------------------------------------------------------------------------------------

qint64 msecs_until_next_midnight(const QTime& time) {
    return qint64(24) * 60 * 60 * 1000 - time.msecsSinceStartOfDay();
}

namespace {

// A stored streak date: four-digit year, month and day of one or two digits, hyphens, nothing
// else, and a date that exists. Anything else (also a value that is no text) gives nothing.
std::optional<QDate> parse_streak_date(const Json& value) {
    if (!value.is_string())
        return std::nullopt;
    // Anchored on the whole text: a plain "$" would also match before a final line feed.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})")));
    const QRegularExpressionMatch match = pattern.match(QString::fromStdString(value.get<std::string>()));
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

void DezeVazavuze::update_streak() {
    const QDate today = now().date();
    const Json last = config.contains(config_key::last_streak_date) ? config[config_key::last_streak_date] : Json();
    long long streak = 0;
    if (config.contains(config_key::streak_count) && config[config_key::streak_count].is_number_integer())
        streak = config[config_key::streak_count].get<long long>();

    if (last.is_null() || (last.is_string() && last.get<std::string>().empty())) {
        streak = 1;
    } else if (const std::optional<QDate> last_date = parse_streak_date(last); !last_date) {
        streak = 1;
    } else {
        const qint64 diff = last_date->daysTo(today);
        if (diff == 1)
            streak += 1;
        else if (diff != 0)
            streak = 1;
    }

    config[config_key::last_streak_date] = to_json(today.toString(QStringLiteral("yyyy-MM-dd")));
    config[config_key::streak_count] = streak;
    save_config();
    streak_label->setText(QString::number(streak));
}

void DezeVazavuze::schedule_streak_midnight() {
    const qint64 ms = msecs_until_next_midnight(now().time());
    QTimer::singleShot(std::chrono::milliseconds(ms), this, guarded("_on_midnight", [this] { _on_midnight(); }));
}
void DezeVazavuze::_on_midnight() {
    update_streak();
    schedule_streak_midnight();
}

// ---------------------------------------------------------------------------------------------
// Server status polling and activity
// ---------------------------------------------------------------------------------------------

void DezeVazavuze::_set_app_active_state(bool is_active) {
    if (is_active) {
        console_line(QStringLiteral("[INFO] Aplicația activă (main, dialog sau altă fereastră)."));
        fire_movie->start();
        // A user who comes back sees fresh counts soon.
        _schedule_next_server_poll(true, true);
    } else {
        console_line(QStringLiteral("[INFO] Aplicația inactivă, reduc frecvența de actualizare."));
        fire_movie->stop();
        // The running interval goes on; the slower background rate applies from the next result.
    }
}

void DezeVazavuze::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        // A dialog or any other window of the application still counts as the user working with it.
        is_window_active = QApplication::activeWindow() != nullptr || QApplication::activeModalWidget() != nullptr;
        _set_app_active_state(is_window_active);
    }
}

void DezeVazavuze::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_columns_fit_contents) {
        _columns_fit_contents = true;
        auto_resize_table();
    }
}

void DezeVazavuze::_schedule_next_server_poll(bool initial, bool reset) {
    if (_shutting_down)
        return;
    const int f = _failed_attempts;
    // While the user works with the application a fresh random base is drawn on every call; in the
    // background it is one minute. Failures in a row stretch the interval up to one minute.
    const double base = is_window_active ? random_poll_base_seconds() : 60.0;
    const double interval = std::min(base * (f + 1), std::max(base, 60.0));
    const int ms = initial ? 1500 : int(interval * 1000.0);

    if (reset && _poll_timer)
        _poll_timer->stop();
    if (!_poll_timer) {
        _poll_timer = new QTimer(this);
        _poll_timer->setSingleShot(false);
        connect(_poll_timer, &QTimer::timeout, this, &DezeVazavuze::update_server_status);
    }
    _poll_timer->start(ms);
}

void DezeVazavuze::update_server_status() {
    if (_shutting_down)
        return;
    // At most one query at a time: a tick while one is out is dropped, the timer keeps its pace.
    if (_server_query_inflight)
        return;
    _server_query_inflight = true;

    auto* worker = new ServerQueryWorker(server_host, server_port, 1.0);
    // Emitted on a pool thread; handled here on the window thread.
    connect(worker->signals, &ServerQuerySignals::result, this, &DezeVazavuze::_on_server_status, Qt::QueuedConnection);
    threadpool->start(worker);
}

void DezeVazavuze::_on_server_status(const ServerStatus& res) {
    // After the window closed a late result changes nothing; it only clears the flag below.
    if (!_shutting_down) {
        if (res) {
            _failed_attempts = 0;
            if (server_status_label) {
                server_status_label->setStyleSheet(QStringLiteral("color: lightgreen;"));
                server_status_label->setText(_base_status_text + QStringLiteral(" – ") + QString::number(res->first) +
                                             QStringLiteral("/") + QString::number(res->second) +
                                             QStringLiteral(" jucători activi"));
            }
        } else {
            _failed_attempts += 1;
            // A single lost datagram is not worth a red line; only failures in a row are.
            if (_failed_attempts >= _fail_threshold && server_status_label) {
                server_status_label->setStyleSheet(QStringLiteral("color: #ff6b6b;"));
                server_status_label->setText(_base_status_text + QStringLiteral(" – indisponibil"));
            }
        }
    }
    _server_query_inflight = false;
    _schedule_next_server_poll(false, true);
}

// ---------------------------------------------------------------------------------------------
// Information, update, settings and shutdown
// ---------------------------------------------------------------------------------------------

namespace {

// A link that opens in the browser. Qt's default link blue is unreadable on the dark theme, so
// links take the light blue the other dialogs use for their accents.
QString help_link(const char* url, const QString& text) {
    return QStringLiteral("<a href=\"%1\" target=\"_blank\" style=\"color: #61afef;\">%2</a>")
        .arg(QString::fromUtf8(url).toHtmlEscaped(), text.toHtmlEscaped());
}

// The help text of the Info button: why several game instances need a multi-process mod, and
// the two ways to get one.
QString info_text() {
    const QString site = QStringLiteral(VANTOREL_HELP_SITE_NAME);
    return QStringLiteral("<div style='font-family: Segoe UI, sans-serif; font-size: 10pt; color: #ffffff;'>"
                          "<h3>ℹ️ Conectare conturi multiple</h3>"
                          "<p>Pentru a folosi functia <b>„Pornește toate”</b> sau <b>„Pornește selectate”</b> "
                          "ai nevoie de un mod care sa permita <b>MultiProcess</b> în GTA SA. "
                          "Altfel, jocul permite doar un singur proces.</p>"
                          "<br>"
                          "<h4>🔹 Metoda 1 – ") +
           help_link(VANTOREL_FIXES_URL, QStringLiteral("Fixes.asi (") + site + QStringLiteral(")")) +
           QStringLiteral("</h4>"
                          "<p>Permite deschiderea mai multor instanțe de GTA SA/SA:MP, simplu și rapid.</p>"
                          "<h4>🔹 Metoda 2 – ") +
           help_link(VANTOREL_SAMPFUNCS_URL, QStringLiteral("SAMPFUNCS (") + site + QStringLiteral(")")) +
           QStringLiteral(
               "</h4>"
               "<ol>"
               "<li>Intră în folderul <b>SAMPFUNCS</b>.</li>"
               "<li>Deschide <code>.page.sampfuncs-settings</code> și modifică:<br>"
               "<code>multiprocess=false</code> → <code>multiprocess=true</code>.</li>"
               "<li>Salvează fișierul.</li>"
               "</ol>"
               "<p>⚠️ Nu funcționează dacă ai <b>modloader</b> activ. Șterge <code>modloader.asi</code> "
               "pentru a evita problemele.</p>"
               "<br>"
               "<p><b>⚠️ Folosește doar versiuni sigure, din surse de încredere!</b></p>"
               "</div>");
}

} // namespace

void DezeVazavuze::show_info() {
    if (_shutting_down)
        return;
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("Info – MultiProcess & SAMPFUNCS"));
    box.setTextFormat(Qt::RichText);
    box.setText(info_text());
    // The style sheet goes on first: a style change makes QMessageBox reset its label's flags
    // to the style's default, which would drop the keyboard access to the links.
    box.setStyleSheet(QStringLiteral("QLabel { min-width: 520px; }"));
    box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void DezeVazavuze::show_settings() {
    if (_shutting_down)
        return;
    SettingsDialog dialog(this);
    dialog.exec();
}

void DezeVazavuze::check_update() {
    const QUrl url(QStringLiteral(VANTOREL_UPDATE_URL));
    if (QDesktopServices::openUrl(url))
        return;
    console_line(QStringLiteral("Eroare la deschiderea browser-ului: ") +
                 QStringLiteral("no web browser could be started for ") + url.toString());
    show_temp_message(this, QStringLiteral("Eroare"), QStringLiteral("Nu am putut deschide link-ul de update."), 3000);
}

void DezeVazavuze::closeEvent(QCloseEvent* event) {
    _shutting_down = true;
    cancel_login_process = true;
    if (_poll_timer != nullptr)
        _poll_timer->stop();
    // A status query still running gets at most a second; its late result is ignored.
    if (threadpool != nullptr)
        threadpool->waitForDone(1000);
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Settings dialog
// ---------------------------------------------------------------------------------------------

namespace {

const QString PADDED_BUTTON_SHEET = QStringLiteral("padding: 6px 14px;");

QString preview_sheet(const QString& color) {
    return QStringLiteral("font-size: 18px; color: ") + theme_accent(color) + QStringLiteral("; margin-left:6px;");
}

} // namespace

SettingsDialog::SettingsDialog(DezeVazavuze* parent) : QDialog(parent), parent_widget(parent) {
    const Json& config = parent->config;
    setWindowTitle(QStringLiteral("⚙️ Settings"));
    resize(450, 380);
    setStyleSheet(QStringLiteral(
        "QDialog { background-color: #1e1f26; color: #ddd; font-size: 13px; }"
        "QLabel { font-size: 13px; }"
        "QCheckBox { font-size: 14px; padding: 4px; }"
        "QGroupBox { border: 1px solid #333; border-radius: 10px; margin-top: 12px; padding: 10px;"
        " font-weight: bold; color: #61afef; font-size: 14px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; padding: 0 6px; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(14);

    auto* general_box = new QGroupBox(QStringLiteral("⚙️ General"));
    auto* general_layout = new QVBoxLayout(general_box);
    general_layout->setSpacing(10);
    chk_sleep = new QCheckBox(QStringLiteral("💤 Run /sleep after login"));
    chk_sleep->setChecked(config_flag(config, config_key::auto_sleep));
    chk_minimize = new QCheckBox(QStringLiteral("🗕 Minimize game after login"));
    chk_minimize->setChecked(config_flag(config, config_key::minimize_after_login));
    general_layout->addWidget(chk_sleep);
    general_layout->addWidget(chk_minimize);
    general_layout->addSpacing(6);

    auto* folder_layout = new QHBoxLayout;
    auto* folder_label = new QLabel(QStringLiteral("📂 GTA folder:"));
    const QString samp_path = field_text(config, config_key::samp_path);
    folder_path = new QLabel(samp_path.isEmpty() ? QStringLiteral("Neselectat") : samp_path);
    folder_path->setStyleSheet(QStringLiteral("color: #e5c07b; margin-left: 6px;"));
    btn_folder = new QPushButton(QStringLiteral("Browse…"));
    btn_folder->setStyleSheet(PADDED_BUTTON_SHEET);
    connect(btn_folder, &QPushButton::clicked, this, [this] { select_default_folder(); });
    folder_layout->addWidget(folder_label);
    folder_layout->addWidget(folder_path, 1);
    folder_layout->addWidget(btn_folder);
    general_layout->addLayout(folder_layout);
    general_layout->addSpacing(6);
    layout->addWidget(general_box);

    current_color = field_text(config, config_key::theme_color, parent->theme_color);

    auto* ui_box = new QGroupBox(QStringLiteral("🎨 Tema"));
    auto* ui_layout = new QHBoxLayout(ui_box);
    auto* color_label = new QLabel(QStringLiteral("Culoare temă:"));
    btn_color = new QPushButton(QStringLiteral("Alege culoare"));
    btn_color->setStyleSheet(PADDED_BUTTON_SHEET);
    connect(btn_color, &QPushButton::clicked, this, [this] { select_color(); });
    color_preview = new QLabel(QStringLiteral("⬤"));
    color_preview->setStyleSheet(preview_sheet(current_color));
    btn_reset_color = new QPushButton(QStringLiteral("Reset"));
    btn_reset_color->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #4a90e2; color: white; border: none; border-radius: 8px;"
                       " padding: 6px 14px; font-weight: bold; }"
                       "QPushButton:hover { background-color: #357ABD; }"));
    connect(btn_reset_color, &QPushButton::clicked, this, [this] { reset_color(); });
    ui_layout->addWidget(color_label);
    ui_layout->addWidget(btn_color);
    ui_layout->addWidget(color_preview);
    ui_layout->addWidget(btn_reset_color);
    layout->addWidget(ui_box);

    auto* update_box = new QGroupBox(QStringLiteral("🔄 Actualizări"));
    auto* update_layout = new QVBoxLayout(update_box);
    btn_check_update = new QPushButton(QStringLiteral("Check for updates"));
    btn_check_update->setStyleSheet(PADDED_BUTTON_SHEET);
    connect(btn_check_update, &QPushButton::clicked, parent, [parent] { parent->check_update(); });
    update_layout->addWidget(btn_check_update);
    layout->addWidget(update_box);

    layout->addStretch();

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { apply_changes(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { QDialog::reject(); });
    layout->addWidget(buttons);

    _update_button_styles();
}

void SettingsDialog::_update_button_styles() {
    const QString accent = theme_accent(current_color);
    const QString sheet =
        outline_button_sheet(OutlineButton::dialog, accent, text_color_for_background(QColor(accent)));
    for (QAbstractButton* button : buttons->buttons())
        button->setStyleSheet(sheet);
}

void SettingsDialog::select_color() {
    QColorDialog dialog(this);
    dialog.setCurrentColor(QColor(theme_accent(current_color)));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QColor color = dialog.selectedColor();
    if (!color.isValid())
        return;
    current_color = color.name();
    color_preview->setStyleSheet(preview_sheet(current_color));
    _update_button_styles();
}

void SettingsDialog::reset_color() {
    current_color = DEFAULT_THEME_COLOR;
    color_preview->setStyleSheet(preview_sheet(current_color));
    _update_button_styles();
}

void SettingsDialog::select_default_folder() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Selectează folderul implicit GTA"), QString());
    if (folder.isEmpty())
        return;
    if (!folder_has_client(folder)) {
        show_temp_message(this, QStringLiteral("Folder invalid"),
                          QStringLiteral("Fișierul 'samp.exe' nu a fost găsit în:\n") + folder, 4000);
        return;
    }
    folder_path->setText(folder);
    selected_folder = folder;
}

void SettingsDialog::apply_changes() {
    Json& config = parent_widget->config;
    config[config_key::auto_sleep] = chk_sleep->isChecked();
    config[config_key::minimize_after_login] = chk_minimize->isChecked();
    config[config_key::theme_color] = to_json(current_color);
    if (selected_folder)
        config[config_key::samp_path] = to_json(*selected_folder);
    parent_widget->save_config();
    parent_widget->theme_color = current_color;
    parent_widget->apply_theme();
    QDialog::accept();
}
