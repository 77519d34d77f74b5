#include "utils/font_files.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QSet>
#include <QSettings>

#include <cstdint>

namespace {

std::uint32_t read_be32(const QByteArray& bytes, qsizetype at) {
    const auto byte = [&](qsizetype i) { return std::uint32_t(std::uint8_t(bytes[at + i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

std::uint16_t read_be16(const QByteArray& bytes, qsizetype at) {
    return std::uint16_t(std::uint8_t(bytes[at]) << 8 | std::uint8_t(bytes[at + 1]));
}

constexpr std::uint32_t tag(const char (&name)[5]) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

// How much of a font file is read to judge it: a table directory of 255 tables, after a
// collection header that points past its first kilobyte, still fits.
constexpr qint64 font_start_size = 16 * 1024;

} // namespace

bool is_colour_bitmap_font(const QByteArray& font_start) {
    qsizetype directory = 0;
    if (font_start.size() < 12)
        return false;
    if (read_be32(font_start, 0) == tag("ttcf")) {
        // A collection: its header's first offset leads to the first font's table directory.
        if (font_start.size() < 16 || read_be32(font_start, 8) == 0)
            return false;
        const std::uint32_t first = read_be32(font_start, 12);
        if (first > std::uint32_t(font_start.size()) - 12)
            return false;
        directory = qsizetype(first);
    }
    const std::uint32_t version = read_be32(font_start, directory);
    if (version != 0x00010000 && version != tag("true") && version != tag("OTTO"))
        return false;
    const qsizetype tables = read_be16(font_start, directory + 4);
    if (directory + 12 + 16 * tables > font_start.size())
        return false;
    bool colour_bitmaps = false;
    for (qsizetype i = 0; i < tables; ++i) {
        const std::uint32_t table = read_be32(font_start, directory + 12 + 16 * i);
        if (table == tag("glyf") || table == tag("CFF ") || table == tag("CFF2"))
            return false;
        if (table == tag("CBDT") || table == tag("sbix"))
            colour_bitmaps = true;
    }
    return colour_bitmaps;
}

QStringList colour_bitmap_font_files(const QList<ListedFont>& listed, const QString& fonts_folder) {
    QStringList files;
    QSet<QString> seen;
    for (const ListedFont& font : listed) {
        const QString name = font.name.trimmed();
        if (name.endsWith(QLatin1String("(TrueType)"), Qt::CaseInsensitive) ||
            name.endsWith(QLatin1String("(OpenType)"), Qt::CaseInsensitive) || font.file.isEmpty())
            continue;
        const QString path = QDir::isAbsolutePath(font.file) ? font.file : QDir(fonts_folder).filePath(font.file);
        if (seen.contains(path))
            continue;
        seen.insert(path);
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && is_colour_bitmap_font(file.read(font_start_size)))
            files.append(path);
    }
    return files;
}

QStringList register_scalable_colour_fonts(const QList<ListedFont>& listed, const QString& fonts_folder) {
    QStringList families;
    for (const QString& path : colour_bitmap_font_files(listed, fonts_folder)) {
        const int id = QFontDatabase::addApplicationFont(path);
        if (id >= 0)
            families.append(QFontDatabase::applicationFontFamilies(id));
    }
    return families;
}

QList<ListedFont> system_font_list() {
    QList<ListedFont> listed;
#ifdef _WIN32
    for (const char* key : {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                            "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"}) {
        const QSettings fonts(QString::fromLatin1(key), QSettings::NativeFormat);
        for (const QString& name : fonts.childKeys())
            listed.append({name, fonts.value(name).toString()});
    }
#endif
    return listed;
}
