// Theme colours: the text colour by brightness, and the style sheets the theme sets on the window,
// the top bar, the title, the top-bar buttons, the table and the action buttons.
#include "style_sheet.h"
#include "test_support.h"

#include "account_store.h"
#include "ui_main.h"

#include <QAbstractButton>
#include <QColor>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace {

QString lighter(const QString& color, int factor) {
    return QColor(color).lighter(factor).name();
}

Rules plain_button_rules(const QString& accent, const QString& hover_text) {
    return expected({{"QPushButton",
                      {"background-color: transparent", "color: #e0e0e0", "font-weight: bold", "padding: 6px 14px",
                       "border-radius: 6px", "border: 2px solid " + accent}},
                     {"QPushButton:hover", {"background-color: " + accent, "color: " + hover_text}}});
}

Rules highlight_button_rules(const QString& accent, const QString& hover_text) {
    return expected({{"QPushButton",
                      {"background-color: transparent", "color: white", "border: 2px solid " + accent,
                       "border-radius: 10px", "padding: 10px 20px", "font-weight: 600"}},
                     {"QPushButton:hover", {"background-color: " + accent, "color: " + hover_text}}});
}

const Rules green_button_rules =
    expected({{"QPushButton",
               {"background-color: #4CAF50", "color: white", "border: 2px solid #4CAF50", "border-radius: 10px",
                "padding: 10px 20px", "font-weight: bold", "font-size: 14px"}},
              {"QPushButton:hover", {"background-color: #76FF03", "border-color: #76FF03", "color: black"}}});

void store_theme(const QString& color) {
    QSettings store(QStringLiteral("SampVantorel"), QStringLiteral("UserData"));
    store.setValue(QStringLiteral("theme_color"), color);
    store.setValue(QStringLiteral("accounts_json"),
                   QStringLiteral(R"([{"nickname": "A"}, {"nickname": "B"}, {"nickname": "C"}])"));
    store.sync();
}

QString stored_theme() {
    return QSettings(QStringLiteral("SampVantorel"), QStringLiteral("UserData")).value("theme_color").toString();
}

QLabel* label_with_text(QWidget* parent, const QString& text) {
    for (QLabel* label : parent->findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    qFatal("no label %s", qPrintable(text));
}

QPushButton* button_with_text(QWidget* parent, const QString& text) {
    for (QPushButton* button : parent->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    qFatal("no button %s", qPrintable(text));
}

} // namespace

class TestTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void text_colour_by_brightness_data() {
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("text");
        QTest::newRow("default accent") << "#4a90e2"
                                        << "white";
        QTest::newRow("default hover shade") << lighter("#4a90e2", 160) << "black";
        QTest::newRow("white") << "#ffffff"
                               << "black";
        QTest::newRow("black") << "#000000"
                               << "white";
        QTest::newRow("exactly 0.6") << "#999999"
                                     << "white";
        QTest::newRow("just above 0.6") << "#9a9a9a"
                                        << "black";
        QTest::newRow("pure green") << "#00ff00"
                                    << "white";
        QTest::newRow("khaki") << "#f0e68c"
                               << "black";
    }

    void text_colour_by_brightness() {
        QFETCH(QString, background);
        QFETCH(QString, text);
        QCOMPARE(text_color_for_background(QColor(background)), text);
    }

    // The stored theme colour as text, and the accent the sheets get from it: a colour as #rrggbb,
    // anything QColor does not read as a colour (a hand-edited store) as the default accent.
    void sheets_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("accent");
        QTest::addColumn<QString>("header_text");
        QTest::addColumn<QString>("hover_text");
        QTest::newRow("default") << "#4a90e2"
                                 << "#4a90e2"
                                 << "white"
                                 << "black";
        QTest::newRow("white") << "#ffffff"
                               << "#ffffff"
                               << "black"
                               << "black";
        QTest::newRow("black") << "#000000"
                               << "#000000"
                               << "white"
                               << "white";
        QTest::newRow("grey at 0.6") << "#999999"
                                     << "#999999"
                                     << "white"
                                     << "black";
        QTest::newRow("grey above 0.6") << "#9a9a9a"
                                        << "#9a9a9a"
                                        << "black"
                                        << "black";
        QTest::newRow("upper-case digits") << "#9A9A9A"
                                           << "#9a9a9a"
                                           << "black"
                                           << "black";
        QTest::newRow("colour name") << "red"
                                     << "#ff0000"
                                     << "white"
                                     << "black";
        QTest::newRow("not a colour") << "notacolor"
                                      << "#4a90e2"
                                      << "white"
                                      << "black";
        QTest::newRow("empty") << ""
                               << "#4a90e2"
                               << "white"
                               << "black";
        QTest::newRow("sheet injection") << "red; } QWidget { background: url(/etc/passwd)"
                                         << "#4a90e2"
                                         << "white"
                                         << "black";
        QTest::newRow("hex too short") << "#12345"
                                       << "#4a90e2"
                                       << "white"
                                       << "black";
    }

    void sheets() {
        QFETCH(QString, stored);
        QFETCH(QString, accent);
        QFETCH(QString, header_text);
        QFETCH(QString, hover_text);
        TestEnvironment env;
        store_theme(stored);
        DezeVazavuze window;
        // The window and the store keep the text as it was; the start's own save did not replace it.
        QCOMPARE(window.theme_color, stored);
        QVERIFY(window.config["theme_color"] == Json(stored.toStdString()));
        QCOMPARE(stored_theme(), stored);
        const QString light = lighter(accent, 120);
        const QString hover = lighter(accent, 160);
        if (accent == QStringLiteral("#000000")) {
            QCOMPARE(light, QStringLiteral("#000000"));
            QCOMPARE(hover, QStringLiteral("#000000"));
        }

        QCOMPARE(
            parse_sheet(window.styleSheet()),
            expected({{"QWidget",
                       {"background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1c1f26, stop:1 #1e222a)",
                        "color: #eaeaea", "font-family: 'Segoe UI', Roboto, Arial", "font-size: 14px"}},
                      {"QPushButton",
                       {"border: 2px solid " + accent, "border-radius: 10px", "padding: 10px 20px", "font-weight: 600",
                        "color: #e0e0e0"}},
                      {"QPushButton:hover", {"background-color: " + accent, "color: " + hover_text}},
                      {"QScrollBar::handle:vertical", {"background: " + accent, "border-radius: 4px"}}}));

        QCOMPARE(
            parse_sheet(window.top_bar->styleSheet()),
            expected({{"#topBar",
                       {"background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1c1f26, stop:1 #181a20)",
                        "border-bottom: 2px solid " + accent}},
                      {"#titleStreak", {"background: transparent", "border: none"}},
                      {"#titleStreak QLabel", {"background: transparent", "border: none"}}}));

        QCOMPARE(
            parse_sheet(window.title_label->styleSheet()),
            expected({{"QLabel#appTitle",
                       {"color: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 " + accent + ", stop:1 " + light + ")",
                        "font-size: 26px", "font-weight: 800", "letter-spacing: 2px"}}}));

        QCOMPARE(parse_sheet(window.btn_info->styleSheet()), plain_button_rules(accent, hover_text));
        QCOMPARE(parse_sheet(window.btn_settings->styleSheet()), plain_button_rules(accent, hover_text));

        QCOMPARE(
            parse_sheet(window.account_table->styleSheet()),
            expected(
                {{"QTableWidget",
                  {"background-color: #1e1e1e", "color: #ffffff", "font-size: 14px", "border-radius: 8px",
                   "gridline-color: rgba(255, 255, 255, 25)", "border: 1px solid #2a2a2a"}},
                 {"QHeaderView::section",
                  {"background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 " + accent + ", stop:1 " + light +
                       ")",
                   "color: " + header_text, "font-weight: bold", "padding: 6px", "border: none",
                   "border-right: 1px solid rgba(0, 0, 0, 60)"}},
                 {"QTableWidget::item:!selected", {"background-color: #25282e"}},
                 {"QTableWidget::item:!selected:alternate", {"background-color: #1f2227"}},
                 {"QTableWidget::item:hover:!selected", {"background-color: " + hover, "color: " + hover_text}},
                 {"QTableWidget::item:selected",
                  {"background-color: " + accent, "color: " + header_text, "font-weight: bold", "border: none"}},
                 {"QScrollBar:vertical",
                  {"background: #1c1c1c", "width: 12px", "margin: 2px 0 2px 0", "border-radius: 6px"}},
                 {"QScrollBar::handle:vertical", {"background: " + accent, "min-height: 20px", "border-radius: 6px"}},
                 {"QScrollBar::handle:vertical:hover", {"background: " + light}},
                 {"QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical", {"height: 0"}}}));

        for (QPushButton* button : {window.btn_add, window.btn_remove, window.btn_close_all})
            QCOMPARE(parse_sheet(button->styleSheet()), plain_button_rules(accent, hover_text));
        QCOMPARE(parse_sheet(window.btn_launch->styleSheet()), highlight_button_rules(accent, hover_text));
        QCOMPARE(parse_sheet(window._get_base_button_style(false)), plain_button_rules(accent, hover_text));
        QCOMPARE(parse_sheet(window._get_base_button_style(true)), highlight_button_rules(accent, hover_text));

        // The add-account dialog's labels and buttons.
        AddAccountDialog add(&window, QString(), window.theme_color);
        QCOMPARE(label_with_text(&add, "👤 Nickname")->styleSheet(), "color: " + accent + ";");
        QCOMPARE(label_with_text(&add, "🔑 Password")->styleSheet(), "color: " + accent + ";");
        QCOMPARE(label_with_text(&add, "📂 GTA SA directory")->styleSheet(),
                 "color: " + accent + "; margin-top: 10px; margin-bottom: 2px;");
        const Rules add_buttons =
            expected({{"QPushButton",
                       {"background-color: transparent", "color: white", "border: 2px solid " + accent,
                        "border-radius: 8px", "padding: 6px 18px", "font-weight: bold"}},
                      {"QPushButton:hover", {"background-color: " + accent, "color: black"}}});
        QCOMPARE(parse_sheet(button_with_text(&add, "OK")->styleSheet()), add_buttons);
        QCOMPARE(parse_sheet(button_with_text(&add, "Cancel")->styleSheet()), add_buttons);

        // The settings dialog's preview and Ok/Cancel; Ok without a new colour keeps the stored text.
        SettingsDialog settings(&window);
        QCOMPARE(settings.color_preview->styleSheet(), "font-size: 18px; color: " + accent + "; margin-left:6px;");
        const Rules dialog_buttons =
            expected({{"QPushButton",
                       {"background-color: transparent", "color: white", "border: 2px solid " + accent,
                        "border-radius: 8px", "padding: 6px 18px", "font-weight: bold"}},
                      {"QPushButton:hover",
                       {"background-color: " + accent, "color: " + text_color_for_background(QColor(accent))}}});
        for (QAbstractButton* button : settings.buttons->buttons())
            QCOMPARE(parse_sheet(button->styleSheet()), dialog_buttons);
        settings.apply_changes();
        QCOMPARE(window.theme_color, stored);
        QCOMPARE(stored_theme(), stored);

        // Nothing of a text that is no colour reaches any sheet of the window or the dialogs.
        if (accent == QStringLiteral("#4a90e2") && stored != accent) {
            for (QWidget* root : std::initializer_list<QWidget*>{&window, &add, &settings}) {
                QList<QWidget*> widgets = root->findChildren<QWidget*>();
                widgets.prepend(root);
                for (QWidget* widget : widgets) {
                    QVERIFY2(!widget->styleSheet().contains(QStringLiteral("url(")), qPrintable(widget->objectName()));
                    QVERIFY2(stored.isEmpty() || !widget->styleSheet().contains(stored),
                             qPrintable(widget->objectName()));
                }
            }
        }
    }

    void launch_button_style_follows_the_selection() {
        TestEnvironment env;
        store_theme(QStringLiteral("#4a90e2"));
        DezeVazavuze window;
        AccountTable* table = window.account_table;
        QCOMPARE(table->rowCount(), 3);
        QItemSelectionModel* selection = table->selectionModel();
        const auto select_rows = [&](QList<int> rows) {
            table->clearSelection();
            for (int row : rows)
                selection->select(table->model()->index(row, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        };

        select_rows({1});
        window._style_launch_button(selection->selectedRows());
        QCOMPARE(parse_sheet(window.btn_launch->styleSheet()), green_button_rules);
        select_rows({0, 2});
        window._style_launch_button(selection->selectedRows());
        QCOMPARE(parse_sheet(window.btn_launch->styleSheet()), highlight_button_rules("#4a90e2", "black"));

        // The theme restyles the launch button for the current selection and never touches its label.
        select_rows({2});
        window.btn_launch->setText(QStringLiteral("Cancel process"));
        window.apply_theme();
        QCOMPARE(parse_sheet(window.btn_launch->styleSheet()), green_button_rules);
        QCOMPARE(window.btn_launch->text(), QStringLiteral("Cancel process"));
    }

    void a_new_colour_restyles_everything_and_the_same_colour_nothing() {
        TestEnvironment env;
        DezeVazavuze window;
        const auto sheets = [&window] {
            QStringList all{window.styleSheet(),
                            window.top_bar->styleSheet(),
                            window.title_label->styleSheet(),
                            window.btn_info->styleSheet(),
                            window.btn_settings->styleSheet(),
                            window.account_table->styleSheet(),
                            window.btn_launch->styleSheet(),
                            window.btn_add->styleSheet(),
                            window.btn_remove->styleSheet(),
                            window.btn_close_all->styleSheet()};
            return all;
        };
        const QStringList first = sheets();
        window.apply_theme();
        QCOMPARE(sheets(), first);

        window.theme_color = QStringLiteral("#202020");
        window.apply_theme();
        const QStringList second = sheets();
        for (int i = 0; i < first.size(); ++i) {
            QVERIFY2(second[i] != first[i], qPrintable(QString::number(i)));
            QVERIFY(second[i].contains(QStringLiteral("#202020")));
            QVERIFY(!second[i].contains(QStringLiteral("#4a90e2")));
        }
    }
};

QTEST_MAIN(TestTheme)
#include "test_theme.moc"
