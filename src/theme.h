#pragma once

#include <QColor>
#include <QString>

// Every style sheet that carries the theme colour is built here, so that a colour rule changes in
// one place. Each function takes the accent as theme_accent gives it.

// Text colour for a background by its brightness: "black" above 0.6, otherwise "white".
QString text_color_for_background(const QColor& color);

// The accent colour that is put into style sheets. The stored theme colour is text that the user
// may have edited by hand; only what QColor reads as a colour is used, written as #rrggbb, and
// anything else gives the default accent.
inline const QString DEFAULT_THEME_COLOR = QStringLiteral("#4a90e2");
QString theme_accent(const QString& theme_color);

// The lighter shade of the accent that hovered items take, and the text colour readable on it.
QString accent_hover_shade(const QString& accent);
QString text_color_on_hover_shade(const QString& accent);

// The looks of the outline button: transparent with a 2px border in the accent, filled with the
// accent while hovered.
enum class OutlineButton {
    action,      // the main window's action and top-bar buttons
    highlighted, // the launch button while it does not connect exactly one account
    dialog,      // OK/Cancel of the dialogs
};
QString outline_button_sheet(OutlineButton look, const QString& accent, const QString& hover_text);

// The launch button while it connects exactly one account: green whatever the theme.
QString connect_button_sheet();

// The main window, its top bar, its title and the account table.
QString window_sheet(const QString& accent);
QString top_bar_sheet(const QString& accent);
QString title_sheet(const QString& accent);
QString account_table_sheet(const QString& accent);
