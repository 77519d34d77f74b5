#include "settings_file.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSaveFile>
#include <QSize>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

char hex_upper(uint digit) {
    return "0123456789ABCDEF"[digit & 0xf];
}

bool is_hex_digit(uint ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// A key or section name: ASCII letters, digits, '_', '-' and '.' as they are, '/' as a backslash,
// every other character as %XX or %UXXXX (upper-case hexadecimal).
void append_escaped_key(const QString& key, QByteArray& out) {
    for (const QChar qch : key) {
        uint ch = qch.unicode();
        if (ch == '/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
                   ch == '-' || ch == '.') {
            out += char(ch);
        } else if (ch <= 0xff) {
            out += '%';
            out += hex_upper(ch / 16);
            out += hex_upper(ch % 16);
        } else {
            out += "%U";
            char digits[4];
            for (int i = 3; i >= 0; --i) {
                digits[i] = hex_upper(ch % 16);
                ch >>= 4;
            }
            out.append(digits, 4);
        }
    }
}

// Whether the text holds U+0000, a surrogate or U+FEFF: the characters Qt's store does not read
// back as they were written, or writes in another form. The store's values can be megabytes long,
// so the characters are looked at in blocks that the compiler can check side by side.
bool holds_nul_surrogate_or_bom(QStringView text) {
    const char16_t* chars = text.utf16();
    const qsizetype length = text.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i surrogate_bits = _mm_set1_epi16(short(0xf800));
    const __m128i surrogate = _mm_set1_epi16(short(0xd800));
    const __m128i bom = _mm_set1_epi16(short(0xfeff));
    const __m128i zero = _mm_setzero_si128();
    const auto odd_units = [&](qsizetype at) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + at));
        return _mm_or_si128(_mm_cmpeq_epi16(_mm_and_si128(chunk, surrogate_bits), surrogate),
                            _mm_or_si128(_mm_cmpeq_epi16(chunk, zero), _mm_cmpeq_epi16(chunk, bom)));
    };
    // Four blocks of eight at a time, then single blocks.
    for (; i + 32 <= length; i += 32) {
        const __m128i odd = _mm_or_si128(_mm_or_si128(odd_units(i), odd_units(i + 8)),
                                         _mm_or_si128(odd_units(i + 16), odd_units(i + 24)));
        if (_mm_movemask_epi8(odd) != 0)
            return true;
    }
    for (; i + 8 <= length; i += 8)
        if (_mm_movemask_epi8(odd_units(i)) != 0)
            return true;
#endif
    for (; i < length; ++i)
        if (chars[i] == 0 || chars[i] == 0xfeff || (chars[i] & 0xf800) == 0xd800)
            return true;
    return false;
}

// A value's text before escaping: "@Invalid()", "@ByteArray(...)", the plain text of strings,
// numbers and booleans ("@" doubled at the start, "@String(...)" around a text holding U+0000),
// "@Rect(...)", "@Size(...)", "@Point(...)", and every other kind as its data-stream form.
QString value_string(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return QStringLiteral("@ByteArray(") + QLatin1String(bytes) + QLatin1Char(')');
    }
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        QString text = value.toString();
        if (holds_nul_surrogate_or_bom(text) && text.contains(QChar::Null))
            return QStringLiteral("@String(") + text + QLatin1Char(')');
        if (text.startsWith(QLatin1Char('@')))
            text.prepend(QLatin1Char('@'));
        return text;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    default: {
        const bool date_time = value.metaType().id() == QMetaType::QDateTime;
        QByteArray bytes;
        {
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            stream.setVersion(date_time ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            stream << value;
        }
        return QLatin1String(date_time ? "@DateTime(" : "@Variant(") + QLatin1String(bytes) + QLatin1Char(')');
    }
    }
}

// A text as one INI value: C-style escapes for control characters, quotes and backslashes, UTF-8
// for the rest (byte forms: \x escapes above U+007E), and the whole in double quotes when it holds
// ';', ',' or '=' or starts or ends with a space. The characters between two escapes go to the
// output as one run (the UTF-8 encoder keeps its state from run to run, as it would from
// character to character).
void append_escaped_string(const QString& text, QByteArray& out) {
    const bool encode = !(text.startsWith(QLatin1String("@ByteArray(")) ||
                          text.startsWith(QLatin1String("@Variant(")) || text.startsWith(QLatin1String("@DateTime(")));
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype length = text.size();
    bool quotes = false;
    for (qsizetype i = 0; i < length && !quotes; ++i)
        quotes = chars[i] == ';' || chars[i] == ',' || chars[i] == '=';
    if (quotes)
        out += '"';
    const qsizetype start = out.size();

    // The output is written straight into out's buffer, which grows when an escape or a run
    // needs more room than is left; out is cut to what was written at the end.
    qsizetype size = start;
    out.resize(start + length + length / 8 + 16);
    const auto room = [&](qsizetype needed) -> char* {
        if (size + needed > out.size())
            out.resize(std::max(out.size() * 2, size + needed));
        return out.data() + size;
    };
    const auto put = [&](char first, char second) {
        char* cursor = room(2);
        cursor[0] = first;
        cursor[1] = second;
        size += 2;
    };
    const auto hex = [&](uint ch) {
        char* cursor = room(6);
        *cursor++ = '\\';
        *cursor++ = 'x';
        int digits = 1;
        while (digits < 4 && (ch >> (4 * digits)) != 0)
            ++digits;
        for (int i = digits - 1; i >= 0; --i)
            *cursor++ = "0123456789abcdef"[(ch >> (4 * i)) & 0xf];
        size += 2 + digits;
    };
    // The encoder holds a character back only after a high surrogate that ended the last run it
    // was given; a run of ASCII characters it would copy as it is.
    QStringEncoder to_utf8(QStringEncoder::Utf8);
    bool encoder_holds_surrogate = false;
    bool run_is_ascii = true;
    const auto append_run = [&](qsizetype from, qsizetype to) {
        if (from == to)
            return;
        if (encode && !(run_is_ascii && !encoder_holds_surrogate)) {
            char* cursor = room(to_utf8.requiredSpace(to - from));
            size = to_utf8.appendToBuffer(cursor, QStringView(chars + from, to - from)) - out.constData();
            encoder_holds_surrogate = QChar::isHighSurrogate(chars[to - 1]);
        } else {
            char* cursor = room(to - from);
            for (qsizetype i = from; i < to; ++i)
                *cursor++ = char(chars[i]);
            size += to - from;
        }
    };
    bool escape_next_hex_digit = false;
    qsizetype i = 0;
    while (i < length) {
        // A hexadecimal digit right after an escape that ends in digits.
        if (escape_next_hex_digit && is_hex_digit(chars[i])) {
            hex(chars[i++]);
            continue;
        }
        escape_next_hex_digit = false;
#if defined(__SSE2__)
        // Plain ASCII, eight characters at a time, goes out as it is: what the run below copies.
        if (!encoder_holds_surrogate) {
            const __m128i space = _mm_set1_epi16(0x20);
            const __m128i tilde = _mm_set1_epi16(0x7e);
            const __m128i quote = _mm_set1_epi16('"');
            const __m128i backslash = _mm_set1_epi16('\\');
            while (length - i >= 8) {
                const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i));
                // Signed: the characters from U+8000 on count as below U+0020.
                const __m128i special =
                    _mm_or_si128(_mm_or_si128(_mm_cmplt_epi16(units, space), _mm_cmpgt_epi16(units, tilde)),
                                 _mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash)));
                const int mask = _mm_movemask_epi8(special);
                const int plain = mask == 0 ? 8 : std::countr_zero(unsigned(mask)) / 2;
                // All eight are written; only the plain ones count.
                _mm_storel_epi64(reinterpret_cast<__m128i*>(room(8)), _mm_packus_epi16(units, units));
                size += plain;
                i += plain;
                if (plain < 8)
                    break;
            }
        }
#endif
        const qsizetype run = i;
        run_is_ascii = true;
        for (; i < length; ++i) {
            const char16_t ch = chars[i];
            if (ch < 0x20 || ch == '"' || ch == '\\' || (ch >= 0x7f && !encode))
                break;
            run_is_ascii = run_is_ascii && ch < 0x80;
        }
        append_run(run, i);
        if (i == length)
            break;
        const uint ch = chars[i++];
        switch (ch) {
        case 0:
            put('\\', '0');
            escape_next_hex_digit = true;
            break;
        case '\a':
            put('\\', 'a');
            break;
        case '\b':
            put('\\', 'b');
            break;
        case '\f':
            put('\\', 'f');
            break;
        case '\n':
            put('\\', 'n');
            break;
        case '\r':
            put('\\', 'r');
            break;
        case '\t':
            put('\\', 't');
            break;
        case '\v':
            put('\\', 'v');
            break;
        case '"':
        case '\\':
            put('\\', char(ch));
            break;
        default:
            hex(ch);
            escape_next_hex_digit = true;
        }
    }
    out.truncate(size);
    if (quotes) {
        out += '"';
    } else if (start < out.size() && (out.at(start) == ' ' || out.back() == ' ')) {
        out.insert(start, '"');
        out += '"';
    }
}

void append_value(const QVariant& value, QByteArray& out) {
    const int type = value.metaType().id();
    if (type == QMetaType::QStringList || (type == QMetaType::QVariantList && value.toList().size() != 1)) {
        const QVariantList list = value.toList();
        // An empty list reads back as no value, which converts to an empty list.
        if (list.isEmpty())
            out += "@Invalid()";
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i != 0)
                out += ", ";
            append_escaped_string(value_string(list.at(i)), out);
        }
        return;
    }
    append_escaped_string(value_string(value), out);
}

// The character an escape of the plain form stands for (the backslash and the letter after it),
// or 0 for every other escape: Qt knows more, which are left to its own reader.
char16_t plain_escape(char letter) {
    switch (letter) {
    case 'a':
        return u'\a';
    case 'b':
        return u'\b';
    case 'f':
        return u'\f';
    case 'n':
        return u'\n';
    case 'r':
        return u'\r';
    case 't':
        return u'\t';
    case 'v':
        return u'\v';
    case '"':
        return u'"';
    case '\\':
        return u'\\';
    default:
        return 0;
    }
}

// The ASCII characters that stand for themselves in a value, within double quotes and without.
constexpr std::array<bool, 256> plain_bytes(bool quoted) {
    std::array<bool, 256> plain{};
    for (int ch = 0x20; ch < 0x80; ++ch)
        plain[ch] = ch != '\\' && ch != '"' && (quoted || (ch != ',' && ch != ';' && ch != '='));
    return plain;
}
constexpr std::array<bool, 256> plain_quoted_bytes = plain_bytes(true);
constexpr std::array<bool, 256> plain_unquoted_bytes = plain_bytes(false);

// Copies the run of plain bytes at the start of the `length` bytes at `from`, widened, to `to`,
// which has room for `length` characters, and returns its length. Sixteen bytes are looked at
// and copied at a time where the processor can: the account list is one value of megabytes.
qsizetype copy_plain_run(const uchar* from, qsizetype length, char16_t* to, bool quoted) {
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i below_space = _mm_set1_epi8(0x20); // signed: also every byte from 0x80 on
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i semicolon = _mm_set1_epi8(';');
    const __m128i equals = _mm_set1_epi8('=');
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= length; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        __m128i special = _mm_or_si128(_mm_cmplt_epi8(chunk, below_space),
                                       _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)));
        if (!quoted)
            special = _mm_or_si128(
                special, _mm_or_si128(_mm_cmpeq_epi8(chunk, comma),
                                      _mm_or_si128(_mm_cmpeq_epi8(chunk, semicolon), _mm_cmpeq_epi8(chunk, equals))));
        // All sixteen are written; only those before the first special byte count.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpackhi_epi8(chunk, zero));
        if (const int mask = _mm_movemask_epi8(special); mask != 0)
            return i + std::countr_zero(unsigned(mask));
    }
#endif
    const std::array<bool, 256>& plain = quoted ? plain_quoted_bytes : plain_unquoted_bytes;
    for (; i < length && plain[from[i]]; ++i)
        to[i] = from[i];
    return i;
}

// One value as Qt reads it: the text after the key's '=' up to the end of its line. Nothing for a
// value outside the plain form: raw control characters, an escape of another kind, quotes that do
// not enclose the whole value, a value Qt would split into a list or cut at a comment, spaces Qt
// would trim, a byte order mark or text that is no UTF-8, and "@" forms other than "@Invalid()".
std::optional<QVariant> plain_value(QByteArrayView raw) {
    // An empty value reads back as an empty text (not a null one).
    if (raw.isEmpty())
        return QVariant(QStringLiteral(""));
    const bool quoted = raw.front() == '"';
    if (quoted) {
        if (raw.size() < 3 || raw.back() != '"')
            return std::nullopt;
        raw = raw.sliced(1, raw.size() - 2);
    } else if (raw.front() == ' ' || raw.front() == '\t' || raw.back() == ' ' || raw.back() == '\t') {
        return std::nullopt;
    }

    // The characters, with the runs between escapes copied whole. Escapes only ever make the
    // text shorter, so the raw length is room enough.
    QString text(raw.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    qsizetype size = 0;
    bool ascii = true;
    const uchar* bytes = reinterpret_cast<const uchar*>(raw.data());
    const qsizetype length = raw.size();
    qsizetype i = 0;
    while (i < length) {
        const qsizetype run = copy_plain_run(bytes + i, length - i, out + size, quoted);
        i += run;
        size += run;
        if (i == length)
            break;
        const uchar ch = bytes[i];
        if (ch == '\\') {
            const char16_t escaped = i + 1 < length ? plain_escape(char(bytes[i + 1])) : 0;
            if (escaped == 0)
                return std::nullopt;
            out[size++] = escaped;
            i += 2;
            continue;
        }
        if (ch < 0x80)
            return std::nullopt;
        // A byte of a longer UTF-8 sequence, kept as it is until the decoding below.
        ascii = false;
        out[size++] = ch;
        ++i;
    }
    text.truncate(size);
    if (!ascii) {
        // The escapes stand for ASCII characters, so the decoding of the whole text is the
        // decoding of the runs between them that Qt does, as long as the text is valid UTF-8.
        // Qt's decoder drops a byte order mark at the start, so one anywhere is left to Qt. So is a
        // sequence cut off at the end: Qt drops it and then trims the spaces before it. Read
        // without a state to keep, such a sequence is an error.
        const QByteArray utf8 = text.toLatin1();
        if (utf8.contains("\xEF\xBB\xBF"))
            return std::nullopt;
        QStringDecoder from_utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = from_utf8(utf8);
        if (from_utf8.hasError())
            return std::nullopt;
    }
    if (text.startsWith(QLatin1Char('@'))) {
        if (text == QLatin1String("@Invalid()"))
            return QVariant();
        return std::nullopt;
    }
    return QVariant(text);
}

bool is_plain_key_character(char16_t ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
}

[[noreturn]] void fail(const QString& path, const QString& reason) {
    throw std::runtime_error(QDir::toNativeSeparators(path).toStdString() + ": " + reason.toStdString());
}

} // namespace

QByteArray settings_file_text(const QList<std::pair<QString, QVariant>>& values, QByteArray room) {
    QMap<QString, QMap<QString, QVariant>> sections;
    for (const auto& [key, value] : values) {
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        if (slash < 0)
            sections[QString()][key] = value;
        else
            sections[key.left(slash)][key.mid(slash + 1)] = value;
    }
    // Emptied, the room keeps its memory (unless it is shared, when it would have to be copied).
    QByteArray text = std::move(room);
    text.truncate(0);
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        if (section != sections.cbegin())
            text += '\n';
        if (section.key().isEmpty()) {
            text += "[General]";
        } else if (section.key().compare(QLatin1String("general"), Qt::CaseInsensitive) == 0) {
            text += "[%General]";
        } else {
            text += '[';
            append_escaped_key(section.key(), text);
            text += ']';
        }
        text += '\n';
        for (auto entry = section->cbegin(); entry != section->cend(); ++entry) {
            append_escaped_key(entry.key(), text);
            text += '=';
            append_value(entry.value(), text);
            text += '\n';
        }
    }
    return text;
}

std::optional<QVariant> settings_value_read_back(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return QVariant();
    case QMetaType::QString: {
        const QString text = value.toString();
        if (text.isEmpty())
            return QVariant(QStringLiteral(""));
        // Qt's reader drops a byte order mark where a value starts, and reads a lone surrogate back
        // as U+FFFD and a text holding U+0000 in another form: such a text is not kept as known.
        if (holds_nul_surrogate_or_bom(text) &&
            (text.contains(QChar(0xfeff)) || !text.isValidUtf16() || text.contains(QChar::Null)))
            return std::nullopt;
        return QVariant(text);
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
    case QMetaType::Double:
        return QVariant(value_string(value));
    default:
        return std::nullopt;
    }
}

bool is_plain_settings_key(QStringView key) {
    return !key.isEmpty() &&
           std::all_of(key.begin(), key.end(), [](QChar ch) { return is_plain_key_character(ch.unicode()); });
}

std::optional<QMap<QString, QVariant>> settings_file_values(QByteArrayView text) {
    QMap<QString, QVariant> values;
    if (text.isEmpty())
        return values;
    static constexpr QByteArrayView header("[General]\n");
    if (!text.startsWith(header))
        return std::nullopt;
    qsizetype at = header.size();
    while (at < text.size()) {
        const qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            return std::nullopt;
        qsizetype equals = at;
        while (equals < end && is_plain_key_character(uchar(text[equals])))
            ++equals;
        if (equals == at || equals == end || text[equals] != '=')
            return std::nullopt;
        const QString key = QString::fromLatin1(text.sliced(at, equals - at));
        if (values.contains(key))
            return std::nullopt;
        std::optional<QVariant> value = plain_value(text.sliced(equals + 1, end - equals - 1));
        if (!value)
            return std::nullopt;
        values.insert(key, std::move(*value));
        at = end + 1;
    }
    return values;
}

void write_settings_file(const QString& path, const QByteArray& bytes) {
    const QFileInfo old(path);
    const QDateTime old_time = old.exists() ? old.lastModified().toUTC() : QDateTime();
    if (!QDir().mkpath(old.absolutePath()))
        fail(old.absolutePath(), QStringLiteral("the folder could not be created"));

    QSaveFile file(path);
    // Unbuffered: each write reaches the file system at once and reports its own failure
    // (QSaveFile::commit flushes a buffered file too, but does not fail when that last write does).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail(path, file.errorString());
    QDateTime when = QDateTime::currentDateTimeUtc();
    if (old_time.isValid() && when <= old_time)
        when = old_time.addMSecs(1);
    if (!file.setFileTime(when, QFileDevice::FileModificationTime))
        fail(path, file.errorString());
#ifndef Q_OS_WIN
    // Space the file system only claims on the way to the disk fails here.
    if (::fsync(file.handle()) != 0)
        fail(path, QString::fromLocal8Bit(std::strerror(errno)));
#endif
    if (!file.commit())
        fail(path, file.errorString());
}

SettingsStore::SettingsStore(const QString& organization, const QString& application)
    : organization_(organization), application_(application) {
#ifdef Q_OS_WIN
    file_name_ = qt().fileName();
#else
    // Qt keeps the files of an organisation's applications side by side, each named after its
    // application. Asked about another application of the same organisation, which has no file,
    // Qt tells where this one's file is without reading it.
    const QString other = application + QStringLiteral(".location");
    const QString other_file = QSettings(organization, other).fileName();
    const QString other_name = QLatin1Char('/') + other + QStringLiteral(".conf");
    if (other_file.endsWith(other_name))
        file_name_ = other_file.chopped(other_name.size() - 1) + application + QStringLiteral(".conf");
    else
        file_name_ = qt().fileName();
#endif
}

QString SettingsStore::fileName() const {
    return file_name_;
}

QSettings& SettingsStore::qt() const {
    if (!qt_)
        qt_.emplace(organization_, application_);
    return *qt_;
}

bool SettingsStore::qt_made() const {
    return qt_.has_value();
}

void SettingsStore::reread() const {
    if (qt_)
        qt_->sync();
}
