#pragma once

#include "utils/json_text.h"

#include <QDialog>
#include <QIcon>
#include <QString>
#include <QTableWidget>
#include <QWidget>

class DezeVazavuze;
class QLabel;
class QLineEdit;
class QPushButton;

// Keys of the configuration mapping, in the order it holds them.
namespace config_key {
inline constexpr char samp_path[] = "samp_path";
inline constexpr char accounts[] = "accounts";
inline constexpr char delay[] = "delay";
inline constexpr char auto_sleep[] = "auto_sleep";
inline constexpr char minimize_after_login[] = "minimize_after_login";
inline constexpr char theme_color[] = "theme_color";
inline constexpr char last_streak_date[] = "last_streak_date";
inline constexpr char streak_count[] = "streak_count";
} // namespace config_key

// Keys of an account record.
namespace account_key {
inline constexpr char nickname[] = "nickname";
inline constexpr char password[] = "password";
inline constexpr char folder[] = "folder";
inline constexpr char delay[] = "delay";
inline constexpr char last_connected[] = "last_connected";
} // namespace account_key

// The account list of a configuration, or an empty list when it holds none.
const Json& account_list(const Json& config);

// The number of elements in the account list; an index below it names a row of the table.
int account_count(const Json& config);

// The account record at index, or nullptr when the list has no element there or the element is
// no mapping (a list damaged by hand in the store).
Json* account_at(Json& config, int index);
const Json* account_at(const Json& config, int index);

// The folder an account plays from: its own, else the configuration's default folder.
QString account_folder(const Json& record, const Json& config);

// The SA-MP client's path in a folder, and whether the folder holds it: anything named samp.exe
// counts.
QString client_path(const QString& folder);
bool folder_has_client(const QString& folder);

// Delay value of an account whose delay is still to be measured with F9 at its first login.
inline const QString F9_DELAY_MARKER = QStringLiteral("Press F9 on dialog login");

// The main window's account table: row i always shows record i of the account list.
class AccountTable : public QTableWidget {
    Q_OBJECT
public:
    explicit AccountTable(DezeVazavuze* parent);

    DezeVazavuze* parent_widget;

    // Qt's measurement of the column, with the cells that look the same measured once.
    int sizeHintForColumn(int column) const override;

protected:
    void dropEvent(QDropEvent* event) override;
};

// A password line edit with an eye button beside it that shows and hides the text. The widget
// hands its focus to the line edit.
class PasswordField : public QWidget {
    Q_OBJECT
public:
    // hover_background: the eye button's background while the pointer is on it.
    explicit PasswordField(const QString& hover_background, QWidget* parent = nullptr);

    void toggle_password(bool checked);

    // The password field, and its line edit, eye button and icons.
    PasswordField* password_field = nullptr;
    QLineEdit* line_edit = nullptr;
    QIcon icon_show;
    QIcon icon_hide;
    QPushButton* toggle_btn = nullptr;
};

class AddAccountDialog : public QDialog {
    Q_OBJECT
public:
    AddAccountDialog(QWidget* parent, const QString& default_folder, const QString& theme_color);

    void toggle_password(bool checked);
    void select_folder();
    void accept() override;

    QString theme_color;
    QLineEdit* nickname_input = nullptr;
    // The password field, and its line edit, eye button and icons.
    PasswordField* password_field = nullptr;
    QLineEdit* password_input = nullptr;
    QIcon icon_show;
    QIcon icon_hide;
    QPushButton* toggle_btn = nullptr;
    QPushButton* folder_btn = nullptr;
    QLabel* folder_label = nullptr;
    QString selected_folder;
};

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordDialog(const QString& nickname, QWidget* parent = nullptr);

    void toggle_password(bool checked);
    QString get_password() const;

    // The password field, and its line edit, eye button and icons.
    PasswordField* password_field = nullptr;
    QLineEdit* line_edit = nullptr;
    QIcon icon_show;
    QIcon icon_hide;
    QPushButton* toggle_btn = nullptr;
};
