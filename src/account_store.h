#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <QTableWidget>
#include <QWidget>

class DezeVazavuze;
class QLabel;
class QLineEdit;
class QPushButton;

// Delay value of an account whose delay is still to be measured with F9 at its first login.
inline const QString F9_DELAY_MARKER = QStringLiteral("Press F9 on dialog login");

// The main window's account table: row i always shows record i of the account list.
class AccountTable : public QTableWidget {
    Q_OBJECT
public:
    explicit AccountTable(DezeVazavuze* parent);

    DezeVazavuze* parent_widget;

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
