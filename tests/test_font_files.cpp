// Telling the colour bitmap fonts of a Linux desktop (Noto Color Emoji) from outline fonts by
// their table directory, and picking them out of the system's font list.
#include "utils/font_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString noto_color_emoji = QStringLiteral("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");
const QString dejavu_sans = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
const QString symbola = QStringLiteral("/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf");

QByteArray file_start(const QString& path, qint64 size = 16 * 1024) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing font %s (packages fonts-noto-color-emoji, fonts-dejavu-core, fonts-symbola)", qPrintable(path));
    return file.read(size);
}

QByteArray be32(quint32 value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (24 - 8 * i));
    return bytes;
}

// A table directory of the given tables (offsets and lengths zero: only the tags are read).
QByteArray font_with_tables(const QList<QByteArray>& tags, quint32 version = 0x00010000) {
    QByteArray bytes = be32(version);
    bytes += char(tags.size() >> 8);
    bytes += char(tags.size());
    bytes += QByteArray(6, '\0');
    for (const QByteArray& tag : tags)
        bytes += tag + QByteArray(12, '\0');
    return bytes;
}

// A font collection whose first font is the given one.
QByteArray collection_of(const QByteArray& font, quint32 first_offset = 16) {
    QByteArray bytes = QByteArrayLiteral("ttcf") + be32(0x00010000) + be32(1) + be32(first_offset);
    return bytes + QByteArray(int(first_offset) - 16 > 0 ? int(first_offset) - 16 : 0, '\0') + font;
}

void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestFontFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tells_colour_bitmap_fonts_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("colour_bitmaps");
        const QByteArray emoji = file_start(noto_color_emoji);
        QTest::newRow("Noto Color Emoji") << emoji << true;
        QTest::newRow("its first 512 bytes") << emoji.left(512) << true;
        QTest::newRow("DejaVu Sans") << file_start(dejavu_sans) << false;
        QTest::newRow("Symbola") << file_start(symbola) << false;
        QTest::newRow("cut inside the directory") << emoji.left(12 + 16 * 5) << false;
        QTest::newRow("cut inside the header") << emoji.left(11) << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("a Windows bitmap font (.fon)") << QByteArrayLiteral("MZ\x90\0\3\0\0\0\4\0\0\0\xff\xff") << false;
        QTest::newRow("sbix only") << font_with_tables({"cmap", "head", "sbix"}) << true;
        QTest::newRow("sbix beside outlines") << font_with_tables({"cmap", "glyf", "sbix"}) << false;
        QTest::newRow("CBDT beside CFF") << font_with_tables({"CBDT", "CFF ", "cmap"}, 0x4f54544f) << false;
        QTest::newRow("CBDT beside CFF2") << font_with_tables({"CBDT", "CFF2"}, 0x4f54544f) << false;
        QTest::newRow("Apple 'true' font") << font_with_tables({"CBDT", "cmap"}, 0x74727565) << true;
        QTest::newRow("no bitmaps, no outlines") << font_with_tables({"cmap", "head"}) << false;
        QTest::newRow("unknown version") << font_with_tables({"CBDT"}, 0x00020000) << false;
        QTest::newRow("collection of Noto Color Emoji") << collection_of(emoji) << true;
        QTest::newRow("collection, first font further on") << collection_of(emoji, 64) << true;
        QTest::newRow("collection of DejaVu Sans") << collection_of(file_start(dejavu_sans)) << false;
        QTest::newRow("collection pointing past its end")
            << QByteArray(QByteArrayLiteral("ttcf") + be32(0x00010000) + be32(1) + be32(0xfffffff0)) << false;
        QTest::newRow("collection whose first font is cut short")
            << QByteArray(QByteArrayLiteral("ttcf") + be32(0x00010000) + be32(1) + be32(16) + be32(0x00010000))
            << false;
        QTest::newRow("collection of no fonts")
            << QByteArray(QByteArrayLiteral("ttcf") + be32(0x00010000) + be32(0) + be32(16) + emoji) << false;
    }
    void tells_colour_bitmap_fonts() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, colour_bitmaps);
        QCOMPARE(is_colour_bitmap_font(bytes), colour_bitmaps);
    }

    // The list as wine writes it: outline fonts marked "(TrueType)", the bitmap fonts not, files
    // absolute or in the fonts folder. Only unmarked entries are opened.
    void picks_the_colour_bitmap_files_from_the_list() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString fonts = folder.filePath(QStringLiteral("Fonts"));
        QVERIFY(QDir().mkpath(fonts));
        write_file(QDir(fonts).filePath(QStringLiteral("emoji.ttf")), file_start(noto_color_emoji));
        write_file(QDir(fonts).filePath(QStringLiteral("marked.ttf")), file_start(noto_color_emoji));
        write_file(QDir(fonts).filePath(QStringLiteral("sserife.fon")), QByteArrayLiteral("MZ\x90\0"));
        const QList<ListedFont> listed = {
            {QStringLiteral("DejaVu Sans (TrueType)"), dejavu_sans},
            {QStringLiteral("Marked Emoji (TrueType)"), QStringLiteral("marked.ttf")},
            {QStringLiteral("Marked Emoji 2 (OpenType)"), QStringLiteral("marked.ttf")},
            {QStringLiteral("MS Sans Serif"), QStringLiteral("sserife.fon")},
            {QStringLiteral("Noto Color Emoji"), noto_color_emoji},
            {QStringLiteral("Noto Color Emoji again"), noto_color_emoji},
            {QStringLiteral("Emoji in the folder"), QStringLiteral("emoji.ttf")},
            {QStringLiteral("Gone"), QStringLiteral("gone.ttf")},
            {QStringLiteral("No file"), QString()},
            {QStringLiteral("Symbola"), symbola},
        };
        QCOMPARE(colour_bitmap_font_files(listed, fonts),
                 QStringList({noto_color_emoji, QDir(fonts).filePath(QStringLiteral("emoji.ttf"))}));
    }
};

QTEST_GUILESS_MAIN(TestFontFiles)

#include "test_font_files.moc"
