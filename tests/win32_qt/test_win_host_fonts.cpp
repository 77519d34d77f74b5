// The program's texts under wine with a Linux desktop's fonts (the runner's host-font mode: the
// host's fontconfig fonts without Symbola, so that the colour bitmap font Noto Color Emoji is the
// only emoji font, and no font of the tests' prefix). The application is made the way the
// program makes it: Qt's FreeType engine under wine, and the colour bitmap fonts registered
// scalable. Every glyph of every text on the main window must be drawn at its text's size.
#include "win_test_support.h"

#include "platform/wine.h"
#include "utils/font_files.h"
#include "utils/startup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHeaderView>
#include <QLabel>
#include <QRawFont>
#include <QTableWidget>
#include <QTest>
#include <QTextLayout>

namespace {

struct DrawnText {
    QString where;
    QString text;
    QFont font;
};

// The texts of the main window with the fonts they are drawn in: labels, buttons, header items.
QList<DrawnText> window_texts(QWidget& window) {
    QList<DrawnText> texts;
    for (QLabel* label : window.findChildren<QLabel*>())
        if (!label->text().isEmpty() && label->textFormat() != Qt::RichText)
            texts.append({QStringLiteral("label"), label->text(), label->font()});
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (!button->text().isEmpty())
            texts.append({QStringLiteral("button"), button->text(), button->font()});
    for (QTableWidget* table : window.findChildren<QTableWidget*>())
        for (int column = 0; column < table->columnCount(); ++column)
            if (QTableWidgetItem* item = table->horizontalHeaderItem(column))
                texts.append({QStringLiteral("header"), item->text(), table->horizontalHeader()->font()});
    return texts;
}

} // namespace

class TestWinHostFonts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(platform::running_under_wine()); }

    // The font list of the desktop holds Noto Color Emoji, and it is now a scalable family.
    void colour_bitmap_font_is_scalable() {
        const QList<ListedFont> listed = system_font_list();
        const QStringList files =
            colour_bitmap_font_files(listed, join_native_path(qEnvironmentVariable("windir"), QStringLiteral("Fonts")));
        QStringList listing;
        for (const ListedFont& font : listed)
            if (!font.name.startsWith(QStringLiteral("DejaVu"))) // the list would be too long
                listing << font.name + QStringLiteral(" = ") + font.file;
        QVERIFY2(files.size() == 1, qPrintable(listing.join(QStringLiteral("; "))));
        QVERIFY2(files.first().endsWith(QStringLiteral("NotoColorEmoji.ttf"), Qt::CaseInsensitive),
                 qPrintable(files.first()));
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")));
        QVERIFY(QFontDatabase::isSmoothlyScalable(QStringLiteral("Noto Color Emoji")));
    }

    void texts_are_drawn_at_their_size() {
        WinTestEnvironment environment;
        auto window = make_window();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        const QList<DrawnText> texts = window_texts(*window);
        QVERIFY(texts.size() >= 10);
        int emoji_runs = 0;
        for (const DrawnText& drawn : texts) {
            const QString what = drawn.where + QStringLiteral(" \"") + drawn.text + QStringLiteral("\"");
            QTextLayout layout(drawn.text, drawn.font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const qreal text_height = QFontMetricsF(drawn.font).height();
            for (const QGlyphRun& run : layout.glyphRuns()) {
                const QRawFont font = run.rawFont();
                const QString detail = what + QStringLiteral(": ") + font.familyName() + QStringLiteral(" at ") +
                                       QString::number(font.pixelSize()) + QStringLiteral(" px, the text ") +
                                       QString::number(text_height) + QStringLiteral(" px high");
                // No glyph is missing (index 0 draws as a box) and none is larger than its line.
                QVERIFY2(!run.glyphIndexes().contains(0), qPrintable(detail));
                QVERIFY2(run.boundingRect().height() <= 1.5 * text_height, qPrintable(detail));
                if (font.familyName() == QStringLiteral("Noto Color Emoji"))
                    ++emoji_runs;
            }
        }
        // The buttons' emoji come from the colour font, which is what the check is about.
        QVERIFY2(emoji_runs >= 4, qPrintable(QString::number(emoji_runs)));
    }
};

int main(int argc, char* argv[]) {
    std::vector<char*> arguments = application_arguments(argc, argv);
    int argument_count = int(arguments.size()) - 1;
    QApplication app(argument_count, arguments.data());
    prepare_fonts_under_wine();
    TestWinHostFonts test;
    return QTest::qExec(&test, argument_count, arguments.data());
}

#include "test_win_host_fonts.moc"
