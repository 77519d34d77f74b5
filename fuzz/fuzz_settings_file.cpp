// The settings file read as the load reads it: whenever the one-pass reader takes a text, its values
// are the ones QSettings reads from a file holding it (the same keys, and for each the same kind,
// nullness and value), and Qt finds no error in it. Two known faults of the reader count as the
// same: it reads an empty value as a null text where Qt reads an empty one, and it keeps the spaces
// before a UTF-8 sequence cut off at the end of an unquoted value, which Qt drops and then trims.
#include "utils/settings_file.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

// The bytes after the key's '=' up to the end of its line.
QByteArray raw_value(const QByteArray& text, const QString& key) {
    const QByteArray start = '\n' + key.toLatin1() + '=';
    const qsizetype at = text.indexOf(start) + start.size();
    return text.mid(at, text.indexOf('\n', at) - at);
}

bool same_value(const QVariant& ours, const QVariant& qt, const QByteArray& raw) {
    if (ours.metaType() != qt.metaType() || ours.isNull() != qt.isNull())
        return false;
    if (ours.metaType().id() != QMetaType::QString)
        return ours == qt;
    const QString text = ours.toString(), qt_text = qt.toString();
    if (text == qt_text)
        return text.isNull() == qt_text.isNull() || text.isEmpty();
    const QString rest = text.mid(qt_text.size());
    return !raw.isEmpty() && uchar(raw.back()) >= 0x80 && text.startsWith(qt_text) &&
           rest == QString(rest.size(), QLatin1Char(' '));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QMap<QString, QVariant>> values = settings_file_values(text);
    if (!values)
        return 0;

    // Each text in a file of its own: Qt's settings objects keep what they read of a file by its
    // path, size and time.
    static QTemporaryDir dir;
    static int files = 0;
    const QString path = dir.path() + QStringLiteral("/%1.ini").arg(++files);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            std::abort();
    }
    QMap<QString, QVariant> qt_values;
    QSettings::Status status;
    {
        QSettings qt(path, QSettings::IniFormat);
        const QStringList keys = qt.allKeys();
        for (const QString& key : keys)
            qt_values.insert(key, qt.value(key));
        status = qt.status();
    }
    QFile::remove(path);
    if (status != QSettings::NoError || values->keys() != qt_values.keys())
        std::abort();
    for (auto it = values->cbegin(); it != values->cend(); ++it)
        if (!same_value(it.value(), qt_values.value(it.key()), raw_value(text, it.key())))
            std::abort();
    return 0;
}
