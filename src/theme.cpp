#include "theme.h"

#include <QList>

#include <utility>

namespace {

using Declarations = QList<std::pair<QString, QString>>;

// One rule of a sheet: on one line, or a declaration a line.
QString rule(const QString& selector, const Declarations& declarations, bool one_line) {
    QString text = selector + (one_line ? QStringLiteral(" { ") : QStringLiteral(" {\n"));
    for (const auto& [property, value] : declarations)
        text += (one_line ? QString() : QStringLiteral("    ")) + property + QStringLiteral(": ") + value +
                (one_line ? QStringLiteral("; ") : QStringLiteral(";\n"));
    return text + (one_line ? QStringLiteral("}") : QStringLiteral("}\n"));
}

// The lighter shade of the accent that gradients end in.
QString accent_light_shade(const QString& accent) {
    return QColor(accent).lighter(120).name();
}

} // namespace

QString text_color_for_background(const QColor& color) {
    const double brightness = (color.red() * 0.299 + color.green() * 0.587 + color.blue() * 0.114) / 255.0;
    return brightness > 0.6 ? QStringLiteral("black") : QStringLiteral("white");
}

QString theme_accent(const QString& theme_color) {
    const QColor color = QColor::fromString(theme_color);
    return color.isValid() ? color.name() : DEFAULT_THEME_COLOR;
}

QString accent_hover_shade(const QString& accent) {
    return QColor(accent).lighter(160).name();
}

QString text_color_on_hover_shade(const QString& accent) {
    return text_color_for_background(QColor(accent_hover_shade(accent)));
}

QString outline_button_sheet(OutlineButton look, const QString& accent, const QString& hover_text) {
    const std::pair<QString, QString> border{QStringLiteral("border"), QStringLiteral("2px solid ") + accent};
    Declarations button{{QStringLiteral("background-color"), QStringLiteral("transparent")}};
    switch (look) {
    case OutlineButton::action:
        button += Declarations{{QStringLiteral("color"), QStringLiteral("#e0e0e0")},
                               {QStringLiteral("font-weight"), QStringLiteral("bold")},
                               {QStringLiteral("padding"), QStringLiteral("6px 14px")},
                               {QStringLiteral("border-radius"), QStringLiteral("6px")},
                               border};
        break;
    case OutlineButton::highlighted:
        button += Declarations{{QStringLiteral("color"), QStringLiteral("white")},
                               border,
                               {QStringLiteral("border-radius"), QStringLiteral("10px")},
                               {QStringLiteral("padding"), QStringLiteral("10px 20px")},
                               {QStringLiteral("font-weight"), QStringLiteral("600")}};
        break;
    case OutlineButton::dialog:
        button += Declarations{{QStringLiteral("color"), QStringLiteral("white")},
                               border,
                               {QStringLiteral("border-radius"), QStringLiteral("8px")},
                               {QStringLiteral("padding"), QStringLiteral("6px 18px")},
                               {QStringLiteral("font-weight"), QStringLiteral("bold")}};
        break;
    }
    // The dialogs' buttons carry their sheet on one line, the window's a declaration a line.
    const bool one_line = look == OutlineButton::dialog;
    return (one_line ? QString() : QStringLiteral("\n")) + rule(QStringLiteral("QPushButton"), button, one_line) +
           rule(QStringLiteral("QPushButton:hover"),
                {{QStringLiteral("background-color"), accent}, {QStringLiteral("color"), hover_text}}, one_line);
}

QString connect_button_sheet() {
    return QStringLiteral(R"(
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
)");
}

QString window_sheet(const QString& accent) {
    return QStringLiteral(R"(
QWidget {
    background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1c1f26, stop:1 #1e222a);
    color: #eaeaea;
    font-family: 'Segoe UI', Roboto, Arial;
    font-size: 14px;
}
QPushButton {
    border: 2px solid %1;
    border-radius: 10px;
    padding: 10px 20px;
    font-weight: 600;
    color: #e0e0e0;
}
QPushButton:hover {
    background-color: %1;
    color: %2;
}
QScrollBar::handle:vertical {
    background: %1;
    border-radius: 4px;
}
)")
        .arg(accent, text_color_on_hover_shade(accent));
}

QString top_bar_sheet(const QString& accent) {
    return QStringLiteral(R"(
#topBar {
    background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1c1f26, stop:1 #181a20);
    border-bottom: 2px solid %1;
}
#titleStreak {
    background: transparent;
    border: none;
}
#titleStreak QLabel {
    background: transparent;
    border: none;
}
)")
        .arg(accent);
}

QString title_sheet(const QString& accent) {
    return QStringLiteral(R"(
QLabel#appTitle {
    color: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2);
    font-size: 26px;
    font-weight: 800;
    letter-spacing: 2px;
}
)")
        .arg(accent, accent_light_shade(accent));
}

QString account_table_sheet(const QString& accent) {
    return QStringLiteral(R"(
QTableWidget {
    background-color: #1e1e1e;
    color: #ffffff;
    font-size: 14px;
    border-radius: 8px;
    gridline-color: rgba(255, 255, 255, 25);
    border: 1px solid #2a2a2a;
}
QHeaderView::section {
    background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);
    color: %3;
    font-weight: bold;
    padding: 6px;
    border: none;
    border-right: 1px solid rgba(0, 0, 0, 60);
}
QTableWidget::item:!selected {
    background-color: #25282e;
}
QTableWidget::item:!selected:alternate {
    background-color: #1f2227;
}
QTableWidget::item:hover:!selected {
    background-color: %4;
    color: %5;
}
QTableWidget::item:selected {
    background-color: %1;
    color: %3;
    font-weight: bold;
    border: none;
}
QScrollBar:vertical {
    background: #1c1c1c;
    width: 12px;
    margin: 2px 0 2px 0;
    border-radius: 6px;
}
QScrollBar::handle:vertical {
    background: %1;
    min-height: 20px;
    border-radius: 6px;
}
QScrollBar::handle:vertical:hover {
    background: %2;
}
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {
    height: 0;
}
)")
        .arg(accent, accent_light_shade(accent), text_color_for_background(QColor(accent)), accent_hover_shade(accent),
             text_color_on_hover_shade(accent));
}
