#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The fonts that wine lists from a Linux desktop, and what the program does with them under wine.

// True when the bytes begin an OpenType/TrueType font (or a collection, judged by its first font)
// whose glyphs are colour bitmaps only: a CBDT or sbix table and no outlines (no glyf, CFF or
// CFF2). Noto Color Emoji is such a font. Anything cut short or not a font gives false.
// Only the table directory is read, so the first few kilobytes of the file are enough.
bool is_colour_bitmap_font(const QByteArray& font_start);

// One value of the system's font list (HKLM or HKCU ...\Windows NT\CurrentVersion\Fonts): the
// font's name as listed, e.g. "DejaVu Sans (TrueType)", and its file, absolute or relative to the
// fonts folder.
struct ListedFont {
    QString name;
    QString file;
};

// The files among the listed fonts that are colour bitmap fonts, in list order and each once.
// Entries marked "(TrueType)" or "(OpenType)" are outline fonts by the list's own word and their
// files are not opened; relative files are taken from fonts_folder; files that cannot be read are
// left out.
QStringList colour_bitmap_font_files(const QList<ListedFont>& listed, const QString& fonts_folder);

// Under wine, Qt's FreeType font engine gets the system's fonts through GDI, and GDI calls a
// colour bitmap font a fixed-size bitmap font: Qt would then draw its glyphs (the emoji of the
// buttons) at the bitmap's own size, about 110 pixels, which pushes the texts beside them out of
// their buttons. Registering the same file as an application font lets Qt scale its bitmaps to
// the text's size. Returns the families registered; call it once, after the QApplication exists.
QStringList register_scalable_colour_fonts(const QList<ListedFont>& listed, const QString& fonts_folder);

// The system's font list, read from the registry (empty on other systems).
QList<ListedFont> system_font_list();
