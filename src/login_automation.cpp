#include "ui_main.h"

#include "account_store.h"
#include "utils/automation.h"
#include "utils/console.h"
#include "utils/widgets.h"

#include <QPushButton>
#include <QTimer>

// The launch button is green while it would connect exactly one account, and in the theme's
// highlighted outline otherwise. Only the style changes here, never the label.
void DezeVazavuze::_style_launch_button(const QModelIndexList& selection) {
    if (selection.size() == 1) {
        btn_launch->setStyleSheet(QStringLiteral(R"(
QPushButton {
    background-color: #4CAF50;
    color: white;
    border: 2px solid #4CAF50;
    border-radius: 10px;
    padding: 10px 20px;
    font-weight: bold;
    font-size: 14px;
}
QPushButton:hover {
    background-color: #76FF03;
    border-color: #76FF03;
    color: black;
}
)"));
        return;
    }
    btn_launch->setStyleSheet(_get_base_button_style(true));
}

// Outline button in the theme colour; the hover text is chosen for the lighter hover shade of the
// accent, while the hover background itself is the accent.
QString DezeVazavuze::_get_base_button_style(bool highlight) const {
    const QString accent = theme_color;
    const QColor hover_color = QColor(accent).lighter(160);
    const QString text_color_on_hover = text_color_for_background(hover_color);
    if (highlight) {
        return QStringLiteral(R"(
QPushButton {
    background-color: transparent;
    color: white;
    border: 2px solid %1;
    border-radius: 10px;
    padding: 10px 20px;
    font-weight: 600;
}
QPushButton:hover {
    background-color: %1;
    color: %2;
}
)")
            .arg(accent, text_color_on_hover);
    }
    return QStringLiteral(R"(
QPushButton {
    background-color: transparent;
    color: #e0e0e0;
    font-weight: bold;
    padding: 6px 14px;
    border-radius: 6px;
    border: 2px solid %1;
}
QPushButton:hover {
    background-color: %1;
    color: %2;
}
)")
        .arg(accent, text_color_on_hover);
}
void DezeVazavuze::_update_launch_button_state() {}
void DezeVazavuze::launch_handler() {}
void DezeVazavuze::_reset_launch_button() {}
void DezeVazavuze::launch_account_sequence(const QList<LaunchEntry>&) {}
void DezeVazavuze::launch_next_in_sequence() {}
void DezeVazavuze::launch_account(const Json&, int, bool) {}
void DezeVazavuze::_poll_f9(quint64, double, int, const QString&, const QString&, bool) {}
void DezeVazavuze::type_password(const QString&, const QString&, int, bool, bool) {}
void DezeVazavuze::_attempt_focus_check(quint64, const QString&, const QString&, int, bool, bool, int) {}
void DezeVazavuze::_execute_sleep_and_minimize(quint64, int, bool) {}
void DezeVazavuze::_finalize_login(quint64, int, bool) {}
void DezeVazavuze::close_all_accounts() {}
void DezeVazavuze::_check_and_force_kill() {}
