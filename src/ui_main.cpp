#include "ui_main.h"

#include "account_store.h"
#include "build_config.h"
#include "platform/desktop.h"
#include "utils/console.h"
#include "utils/server_query.h"
#include "utils/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSvgWidget>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

QString text_color_for_background(const QColor& color) {
    const double brightness = (color.red() * 0.299 + color.green() * 0.587 + color.blue() * 0.114) / 255.0;
    return brightness > 0.6 ? QStringLiteral("black") : QStringLiteral("white");
}

DezeVazavuze::DezeVazavuze(WindowEnvironment environment)
    : QWidget(nullptr), settings(QStringLiteral("SampVantorel"), QStringLiteral("UserData")),
      _desktop(environment.desktop ? environment.desktop : &platform::system_desktop()),
      _environment(std::move(environment)) {
    config = load_config();
    is_window_active = true;
    _server_query_inflight = false;
    theme_color = config.contains("theme_color") ? value_text(config["theme_color"]) : QStringLiteral("#4a90e2");
    setWindowTitle(QStringLiteral("Vantorel ") + QStringLiteral(VANTOREL_SERVER_HOST) + QStringLiteral(" - by Kestrafin"));
    resize(900, 600);
    // No fallback: a missing icon file leaves the window without an icon.
    if (const QString icon_path = resource_path(QStringLiteral("icons/icon.ico")); QFileInfo::exists(icon_path))
        setWindowIcon(QIcon(icon_path));
    _shutting_down = false;
    cancel_login_process = false;
    main_layout = new QVBoxLayout(this);
    _build_ui();
    apply_theme();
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
    streak_label->setStyleSheet(QStringLiteral("color: orange; text-decoration: none;"));
    title_streak_layout->addWidget(streak_label, 0, Qt::AlignTop);

    auto* title_streak_widget = new QWidget;
    title_streak_widget->setObjectName(QStringLiteral("titleStreak"));
    title_streak_widget->setLayout(title_streak_layout);
    top_layout->addWidget(title_streak_widget);
    top_layout->addStretch();

    btn_info = new QPushButton(QStringLiteral("Info"));
    btn_info->setIcon(load_icon(QStringLiteral("info.svg"), QStyle::SP_MessageBoxInformation));
    connect(btn_info, &QPushButton::clicked, this, [this] { show_info(); });
    btn_settings = new QPushButton(QStringLiteral("Settings"));
    btn_settings->setIcon(load_icon(QStringLiteral("settings.svg"), QStyle::SP_FileDialogDetailedView));
    connect(btn_settings, &QPushButton::clicked, this, [this] { show_settings(); });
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
    connect(account_table, &QTableWidget::cellChanged, this,
            [this](int row, int column) { update_account_from_table(row, column); });
    connect(account_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem*) { _defer_auto_resize(); });
    connect(account_table, &QTableWidget::itemSelectionChanged, this, [this] { _update_launch_button_state(); });
    updating_table = false;
    account_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(account_table, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { show_context_menu(pos); });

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
    for (QPushButton* button : {btn_add, btn_remove, btn_close_all})
        button->setStyleSheet(_get_base_button_style(false));
    row1->addWidget(btn_launch);
    row1->addWidget(btn_close_all);
    row2->addWidget(btn_add);
    row2->addWidget(btn_remove);
    btn_layout->addLayout(row1);
    btn_layout->addLayout(row2);
    main_layout->addLayout(btn_layout);
    connect(btn_add, &QPushButton::clicked, this, [this] { add_account(); });
    connect(btn_remove, &QPushButton::clicked, this, [this] { remove_account(); });
    connect(btn_launch, &QPushButton::clicked, this, [this] { launch_handler(); });
    connect(btn_close_all, &QPushButton::clicked, this, [this] { close_all_accounts(); });

    account_table->setItemDelegate(new FullTextEditorDelegate);
    account_table->itemDelegate()->setParent(account_table);
    refresh_account_list();
}

// ---------------------------------------------------------------------------------------------
// Theme
// ---------------------------------------------------------------------------------------------

void DezeVazavuze::apply_theme() {}

// ---------------------------------------------------------------------------------------------
// Daily streak
// ---------------------------------------------------------------------------------------------

void DezeVazavuze::update_streak() {}
void DezeVazavuze::schedule_streak_midnight() {}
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

void DezeVazavuze::show_info() {}
void DezeVazavuze::show_settings() {}
void DezeVazavuze::check_update() {}

void DezeVazavuze::closeEvent(QCloseEvent* event) {
    _shutting_down = true;
    cancel_login_process = true;
    if (_poll_timer)
        _poll_timer->stop();
    // A query still out gets at most a second; its late result is then ignored.
    if (threadpool)
        threadpool->waitForDone(1000);
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Settings dialog
// ---------------------------------------------------------------------------------------------

SettingsDialog::SettingsDialog(DezeVazavuze* parent) : QDialog(parent), parent_widget(parent) {}
void SettingsDialog::_update_button_styles() {}
void SettingsDialog::select_color() {}
void SettingsDialog::reset_color() {}
void SettingsDialog::select_default_folder() {}
void SettingsDialog::apply_changes() {}
