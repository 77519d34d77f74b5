#include "ui_main.h"

#include "account_store.h"
#include "utils/automation.h"
#include "utils/console.h"
#include "utils/widgets.h"

#include <QPushButton>
#include <QTimer>

void DezeVazavuze::_style_launch_button(const QModelIndexList&) {}
QString DezeVazavuze::_get_base_button_style(bool) const { return QString(); }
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
