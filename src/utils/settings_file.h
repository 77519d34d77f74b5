#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

// The settings store as an INI file (every system but Windows, where the store is the registry).
//
// Qt's own writer loses a failed write: when the last block of the file cannot be written (a full
// disk), its flush fails inside QSaveFile::commit, which renames the short file over the store all
// the same, and QSettings reports no error. So the program writes the file itself: the same text
// Qt writes, checked at every step, and the store replaced only once the whole text is on disk.

// One change of a save: a key set to a value, or removed (no value).
struct SettingsChange {
    QString key;
    std::optional<QVariant> value;
};

// The text Qt's settings store writes for these keys (full keys, "section/key" outside [General])
// and values: sections and keys sorted by name, every value in Qt's INI form. The text is written
// into the memory of `room` (a text no longer needed, of about the same length): a large store's
// text then needs no memory that has not been used before.
QByteArray settings_file_text(const QList<std::pair<QString, QVariant>>& values, QByteArray room = QByteArray());

// The value Qt's settings store reads back from the text settings_file_text writes for value
// (numbers and booleans come back as their text), or nothing for a kind of value this does not
// know the answer for.
std::optional<QVariant> settings_value_read_back(const QVariant& value);

// The values Qt's settings store reads from an INI text, by key, when the text has the plain form
// the program writes: one [General] section of keys made of ASCII letters, digits and '_', each
// value a text (in double quotes or not) with only the simple escapes, or "@Invalid()". Nothing
// for any other text, which Qt's own reader is then left to read. Qt's reader splits the whole
// section into many small pieces; this one reads a text of the plain form in one pass.
std::optional<QMap<QString, QVariant>> settings_file_values(QByteArrayView text);

// Whether a key is of the plain form: ASCII letters, digits and '_', at least one.
bool is_plain_settings_key(QStringView key);

// Replaces the file with `bytes`: a temporary file beside it, every write, the flush and the sync
// to disk checked, then renamed over it. Throws with the reason when any step fails; the file is
// then as it was. Every version of the file gets a later modification time than the one it
// replaces, so that Qt's settings objects in this process, which look at size and time, read it.
void write_settings_file(const QString& path, const QByteArray& bytes);

// The program's settings store: Qt's settings object of an organisation and an application. Qt's
// object reads its whole file when it is made. Elsewhere than on Windows the program reads and
// writes that file itself, so there Qt's object is made only when a value has to be read through it
// (a key the file does not hold, or a file of a form the program does not read itself).
class SettingsStore {
public:
    SettingsStore(const QString& organization, const QString& application);

    // The store's file (on Windows its registry key), as Qt's settings object names it.
    QString fileName() const;
    // Qt's settings object of the store, made at the first call.
    QSettings& qt() const;
    // Whether Qt's settings object has been made.
    bool qt_made() const;
    // Qt's settings object, once made, reads the file again: after the program wrote it.
    void reread() const;

private:
    QString organization_;
    QString application_;
    QString file_name_;
    mutable std::optional<QSettings> qt_;
};
