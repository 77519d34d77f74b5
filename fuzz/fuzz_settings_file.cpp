// The settings file read as the load reads it: whenever the one-pass reader takes a text, its values
// are the ones QSettings reads from a file holding it (the same keys, and for each the same kind,
// nullness and value), and Qt finds no error in it.
#include "utils/settings_file.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

bool same_value(const QVariant& ours, const QVariant& qt) {
    if (ours.metaType() != qt.metaType() || ours.isNull() != qt.isNull())
        return false;
    if (ours.metaType().id() == QMetaType::QString)
        return ours.toString() == qt.toString() && ours.toString().isNull() == qt.toString().isNull();
    return ours == qt;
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
        if (!same_value(it.value(), qt_values.value(it.key())))
            std::abort();
    return 0;
}
