// The one-pass reader of the settings file against Qt's own: a table of awkward texts, seeded random
// values in the text the program's writer gives them, and those texts damaged. Wherever the reader
// takes a text, its values must be the ones QSettings reads from a file holding it: the same keys,
// and for each the same kind, nullness and value.
#include "test_support.h"

#include "utils/settings_file.h"

#include <QFile>
#include <QSet>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <utility>

namespace {

using Values = QMap<QString, QVariant>;

// A text for a failure message, its bytes outside printable ASCII in hex.
QByteArray shown_bytes(QByteArrayView text) {
    QByteArray out;
    for (const char c : text) {
        const uchar byte = uchar(c);
        if (byte >= 0x20 && byte < 0x7f)
            out += c;
        else
            out += "<" + QByteArray::number(byte, 16) + ">";
    }
    return out;
}

QByteArray shown_text(const QString& text) {
    if (text.isNull())
        return "null text";
    QByteArray out = "\"";
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            out += char(c.unicode());
        else
            out += "<" + QByteArray::number(c.unicode(), 16) + ">";
    }
    return out + "\"";
}

QByteArray shown_value(const QVariant& value) {
    if (!value.isValid())
        return "no value";
    if (value.metaType().id() == QMetaType::QString)
        return shown_text(value.toString());
    return QByteArray(value.metaType().name()) + (value.isNull() ? " (null) " : " ") +
           shown_bytes(value.toString().toUtf8());
}

QByteArray shown_values(const Values& values) {
    QByteArray out = "{";
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        out += (it == values.cbegin() ? "" : ", ") + shown_text(it.key()) + ": " + shown_value(it.value());
    return out + "}";
}

// The first difference of a reading from the expected one, or an empty text when there is none.
QByteArray difference(const Values& got, const Values& expected) {
    if (got.keys() != expected.keys())
        return shown_values(got) + " instead of " + shown_values(expected);
    for (auto it = got.cbegin(); it != got.cend(); ++it) {
        const QVariant& value = it.value();
        const QVariant& wanted = expected.value(it.key());
        bool same = value.metaType() == wanted.metaType() && value.isNull() == wanted.isNull() && value == wanted;
        if (same && value.metaType().id() == QMetaType::QString)
            same = value.toString() == wanted.toString() && value.toString().isNull() == wanted.toString().isNull();
        if (!same)
            return "at " + shown_text(it.key()) + ": " + shown_value(value) + " instead of " + shown_value(wanted);
    }
    return QByteArray();
}

// What QSettings reads from a file holding the text. Each text gets a file of its own: Qt's
// settings objects keep what they read of a file by its path, size and time.
class QtReader {
public:
    explicit QtReader(const QString& folder) : folder_(folder) {}

    Values read(const QByteArray& text, QSettings::Status& status) {
        const QString path = folder_ + QStringLiteral("/%1.ini").arg(++files_);
        write_file(path, text);
        Values values;
        {
            QSettings qt(path, QSettings::IniFormat);
            const QStringList keys = qt.allKeys();
            for (const QString& key : keys)
                values.insert(key, qt.value(key));
            status = qt.status();
        }
        QFile::remove(path);
        return values;
    }

    // Whether the reader's values for the text are Qt's; an empty text when they are, else what
    // differed.
    QByteArray difference_from_qt(const QByteArray& text, const Values& values) {
        QSettings::Status status = QSettings::NoError;
        const Values qt = read(text, status);
        if (status != QSettings::NoError)
            return "Qt finds an error in " + shown_bytes(text);
        const QByteArray different = difference(values, qt);
        if (different.isEmpty())
            return QByteArray();
        return "the reader differs from Qt on " + shown_bytes(text) + ": " + different;
    }

private:
    QString folder_;
    int files_ = 0;
};

// The printable ASCII characters that stand for themselves in a value, in quotes and without.
const QByteArray PLAIN_ASCII = [] {
    QByteArray bytes;
    for (char c = 0x21; c < 0x7f; ++c)
        if (c != '"' && c != '\\' && c != ',' && c != ';' && c != '=')
            bytes += c;
    return bytes;
}();

// A value of `length` plain characters, different from position to position.
QByteArray plain_run(int length) {
    QByteArray run;
    for (int i = 0; i < length; ++i)
        run += PLAIN_ASCII.at((i * 7) % PLAIN_ASCII.size());
    return run;
}

QByteArray general(const QByteArray& lines) {
    return "[General]\n" + lines;
}

// Random values of the kinds the program stores, under random plain keys. A `strict` value is
// one the reader must take in the writer's text; otherwise it may also hold characters the writer
// spells in \x form, the byte order mark (which the reader leaves to Qt wherever it is) and texts
// that start with '@'.
class ValueMaker {
public:
    explicit ValueMaker(std::uint32_t seed) : rng_(seed) {}

    QList<std::pair<QString, QVariant>> values(bool strict) {
        QList<std::pair<QString, QVariant>> values;
        QSet<QString> keys;
        for (int count = pick(7); count > 0; --count) {
            const QString key = this->key();
            if (keys.contains(key))
                continue;
            keys.insert(key);
            values.append({key, value(strict)});
        }
        return values;
    }

    // The text damaged in one to three places: a byte dropped, replaced or put in, each from a
    // set rich in what the INI form gives a meaning to. Half of the places are at the edges of a
    // value: at or just after an '=', a line end or a quote, often a space.
    QByteArray damaged(QByteArray text) {
        static const char BYTES[] = {'"',    '\\', ',',  ';',    '=',    '@',    '[',    ']',    '%',    ' ',    '\t',
                                     '\r',   '\n', '\0', '\x80', '\xc3', '\xa9', '\xef', '\xbb', '\xbf', '\xff', '\x01',
                                     '\x7f', 'x',  '0',  'n',    '?',    '\'',   '#',    'I',    '(',    ')',    'a'};
        for (int changes = 1 + pick(3); changes > 0 && !text.isEmpty(); --changes) {
            qsizetype at = pick(int(text.size()));
            char byte = BYTES[pick(int(std::size(BYTES)))];
            if (pick(2) == 0) {
                const qsizetype edge = text.indexOf("=\n\""[pick(3)], at);
                if (edge >= 0)
                    at = std::min(edge + pick(2), text.size() - 1);
                // Spaces at the edges are what Qt trims.
                if (pick(3) == 0)
                    byte = ' ';
            }
            switch (pick(3)) {
            case 0:
                text.remove(at, 1);
                break;
            case 1:
                text[at] = byte;
                break;
            default:
                text.insert(at, byte);
                break;
            }
        }
        return text;
    }

private:
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(rng_); }

    QString key() {
        static const char CHARS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
        QString key;
        for (int n = 1 + pick(pick(4) == 0 ? 20 : 4); n > 0; --n)
            key += QLatin1Char(CHARS[pick(int(std::size(CHARS)) - 1)]);
        return key;
    }

    QVariant value(bool strict) {
        switch (pick(10)) {
        case 0:
            return QVariant();
        case 1:
            return std::uniform_int_distribution<int>(INT_MIN, INT_MAX)(rng_) >> pick(31);
        case 2:
            return pick(2) == 0;
        case 3:
            return pick(2) ? QString() : QStringLiteral("");
        default:
            return text(strict);
        }
    }

    QString text(bool strict) {
        // Romanian letters in both forms, two-byte to four-byte UTF-8, Unicode spaces and the
        // replacement character.
        static const char32_t WIDE[] = {0x103,  0xe2,   0xee,   0x219,   0x21b,   0x102,    0xc2,  0xce,
                                        0x218,  0x21a,  0x15f,  0x163,   0xe9,    0xa0,     0x85,  0x2028,
                                        0x3000, 0xfffd, 0xffff, 0x1f600, 0x1f525, 0x10ffff, 0x7ff, 0x800};
        static const char SIMPLE[] = {'\a', '\b', '\f', '\n', '\r', '\t', '\v'};
        static const char* const EDGES[] = {" ", "  ", "\"", "\\", ",", ";", "=", "@", "@Invalid()", "\\n"};
        QString text;
        for (int pieces = pick(6); pieces > 0; --pieces) {
            switch (pick(strict ? 5 : 7)) {
            case 0: {
                // Printable ASCII, at times as long as a stored account list's piece.
                const int length = 1 + pick(pick(5) == 0 ? 300 : 20);
                for (int n = 0; n < length; ++n)
                    text += QLatin1Char(char(0x20 + pick(0x5f)));
                break;
            }
            case 1:
                text += QLatin1Char(SIMPLE[pick(int(std::size(SIMPLE)))]);
                break;
            case 2:
                text += QString::fromUcs4(&WIDE[pick(int(std::size(WIDE)))], 1);
                break;
            case 3:
                text += QLatin1String(EDGES[pick(int(std::size(EDGES)))]);
                break;
            case 4:
                text += QString(1 + pick(40), QLatin1Char(pick(2) ? 'x' : ' '));
                break;
            case 5:
                // A control character the writer spells as \x, or the BOM.
                text += pick(3) == 0 ? QChar(0xfeff) : QChar(char16_t(1 + pick(6)));
                break;
            default:
                text.prepend(QLatin1Char('@'));
                break;
            }
        }
        if (strict && text.startsWith(QLatin1Char('@')))
            text.prepend(QLatin1Char('a'));
        return text;
    }

    std::mt19937 rng_;
};

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env_;
    std::unique_ptr<QtReader> qt_;

private Q_SLOTS:
    void initTestCase() {
        env_ = std::make_unique<TestEnvironment>();
        qt_ = std::make_unique<QtReader>(env_->root());
    }
    void cleanupTestCase() {
        qt_.reset();
        env_.reset();
    }

    // Texts the reader takes, with the values it must read, which must also be Qt's, and texts it
    // must leave to Qt.
    void table_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QVariantMap>("values");
        const auto reads = [](const char* name, const QByteArray& text, const QVariantMap& values) {
            QTest::newRow(name) << text << true << values;
        };
        const auto gives_up = [](const char* name, const QByteArray& text) {
            QTest::newRow(name) << text << false << QVariantMap();
        };
        const auto text = [](const char16_t* chars) { return QVariant(QString::fromUtf16(chars)); };

        reads("empty text", "", {});
        reads("no keys", general(""), {});
        reads("empty value", general("a=\n"), {{"a", QString(QLatin1String(""))}});
        reads("numbers and booleans", general("a=1\nb=-20\nc=true\nd=false\n"),
              {{"a", "1"}, {"b", "-20"}, {"c", "true"}, {"d", "false"}});
        reads("keys of every plain character", general("aZ09_=x\n_=y\n0=z\nZ=w\nz=v\n"),
              {{"aZ09_", "x"}, {"_", "y"}, {"0", "z"}, {"Z", "w"}, {"z", "v"}});
        reads("keys out of order", general("b=2\na=1\n"), {{"a", "1"}, {"b", "2"}});
        reads("no value", general("a=@Invalid()\n"), {{"a", QVariant()}});
        reads("no value in quotes", general("a=\"@Invalid()\"\n"), {{"a", QVariant()}});
        reads("spaces inside", general("a=x  y z\n"), {{"a", "x  y z"}});
        reads("quoted spaces", general("a=\" x \"\nb=\" \"\n"), {{"a", " x "}, {"b", " "}});
        reads("quoted comma, semicolon and equals", general("a=\"x, y; z=w\"\nb=\",\"\nc=\";\"\nd=\"=\"\n"),
              {{"a", "x, y; z=w"}, {"b", ","}, {"c", ";"}, {"d", "="}});
        reads("every simple escape", general("a=\\a\\b\\f\\n\\r\\t\\v\\\"\\\\\n"), {{"a", "\a\b\f\n\r\t\v\"\\"}});
        reads("every simple escape quoted", general("a=\"\\a\\b\\f\\n\\r\\t\\v\\\"\\\\\"\n"),
              {{"a", "\a\b\f\n\r\t\v\"\\"}});
        reads("escaped quotes at the ends", general("a=\\\"x\\\"\nb=\"\\\"\"\n"), {{"a", "\"x\""}, {"b", "\""}});
        reads("escaped backslash at the end", general("a=x\\\\\nb=\"\\\\\"\n"), {{"a", "x\\"}, {"b", "\\"}});
        reads("escape before a hex digit", general("a=\\n1\\tf\n"), {{"a", "\n1\tf"}});
        reads("at sign after an escape", general("a=\\n@x\n"), {{"a", "\n@x"}});
        reads("at sign inside", general("a=x@y\nb=\" @\"\n"), {{"a", "x@y"}, {"b", " @"}});
        reads("brackets, percent, hash, apostrophe", general("a=[x]%41#'?\n"), {{"a", "[x]%41#'?"}});
        reads("DEL", general("a=x\x7fy\n"), {{"a", "x\x7fy"}});
        reads("Romanian letters", general("a=\xc8\x99\xc8\x9b\xc4\x83\xc3\xae\xc3\xa2 \xc8\x98\xc8\x9a\xc4\x82\n"),
              {{"a", text(u"șțăîâ ȘȚĂ")}});
        reads("emoji and UTF-8 of every length", general("a=\xf0\x9f\x98\x80\xc3\xa9\xe2\x82\xac\xf4\x8f\xbf\xbf\n"),
              {{"a", text(u"😀é€\U0010FFFF")}});
        reads("UTF-8 between escapes", general("a=\\n\xc8\x99\\t\xf0\x9f\x94\xa5\\\\\n"), {{"a", text(u"\nș\t🔥\\")}});
        reads("UTF-8 quoted", general("a=\" \xc8\x99, \xc8\x9b \"\n"), {{"a", text(u" ș, ț ")}});
        reads("non-breaking space at the ends", general("a=\xc2\xa0x\xc2\xa0\n"), {{"a", text(u"\u00a0x\u00a0")}});
        reads("ideographic space at the ends", general("a=\xe3\x80\x80x\xe3\x80\x80\n"),
              {{"a", text(u"\u3000x\u3000")}});
        reads("NEL and line separator", general("a=\xc2\x85x\xe2\x80\xa8\n"), {{"a", text(u"\u0085x\u2028")}});
        reads("long value", general("a=" + plain_run(5000) + "\n"), {{"a", QString::fromLatin1(plain_run(5000))}});

        gives_up("another section", general("a=1\n[Other]\nb=2\n"));
        gives_up("only another section", "[Other]\nb=2\n");
        gives_up("lower-case general", "[general]\na=1\n");
        gives_up("space after the header", "[General] \na=1\n");
        gives_up("header without its line end", "[General]");
        gives_up("key with a space", general("a b=1\n"));
        gives_up("key with percent", general("%41=1\n"));
        gives_up("key with a backslash", general("a\\b=1\n"));
        gives_up("key with a dash", general("a-b=1\n"));
        gives_up("key with a letter beyond ASCII", general("\xc8\x99=1\n"));
        gives_up("space before the equals", general("a =1\n"));
        gives_up("no key", general("=1\n"));
        gives_up("no equals", general("a\n"));
        gives_up("blank line", general("\na=1\n"));
        gives_up("duplicate key", general("a=1\na=2\n"));
        gives_up("duplicate key with the same value", general("a=1\nb=2\na=1\n"));
        gives_up("CR LF", "[General]\r\na=1\r\n");
        gives_up("CR LF after a value", general("a=1\r\n"));
        gives_up("missing final line end", general("a=1"));
        gives_up("list", general("a=x, y\n"));
        gives_up("list without spaces", general("a=x,y\n"));
        gives_up("comment after a value", general("a=x;y\n"));
        gives_up("comment line", general("; note\na=1\n"));
        gives_up("second equals", general("a=x=y\n"));
        gives_up("opening quote only", general("a=\"x\n"));
        gives_up("closing quote only", general("a=x\"\n"));
        gives_up("a lone quote", general("a=\"\n"));
        gives_up("empty quotes", general("a=\"\"\n"));
        gives_up("quote inside quotes", general("a=\"x\"y\"\n"));
        gives_up("quote inside", general("a=x\"y\"z\n"));
        gives_up("text after the quotes", general("a=\"x\" \n"));
        gives_up("two quoted texts", general("a=\"x\",\"y\"\n"));
        gives_up("escaped closing quote", general("a=\"x\\\"\n"));
        gives_up("hexadecimal escape", general("a=\\x41\n"));
        gives_up("nul escape", general("a=\\0\n"));
        gives_up("octal escape", general("a=\\101\n"));
        gives_up("question mark escape", general("a=\\?\n"));
        gives_up("apostrophe escape", general("a=\\'\n"));
        gives_up("unknown escape", general("a=\\q\n"));
        gives_up("trailing backslash", general("a=x\\\nb=1\n"));
        gives_up("trailing backslash at the end of the text", general("a=x\\"));
        gives_up("leading space", general("a= x\n"));
        gives_up("trailing space", general("a=x \n"));
        gives_up("leading tab", general("a=\tx\n"));
        gives_up("trailing tab", general("a=x\t\n"));
        gives_up("only a space", general("a= \n"));
        gives_up("tab inside", general("a=x\ty\n"));
        gives_up("control character inside", general("a=x\x01y\n"));
        gives_up("raw nul", general(QByteArray("a=x\0y\n", 6)));
        gives_up("raw CR inside", general("a=x\ry\n"));
        gives_up("BOM at the start of the file", "\xef\xbb\xbf[General]\na=1\n");
        gives_up("BOM at the start of a value", general("a=\xef\xbb\xbfx\n"));
        gives_up("BOM inside a value", general("a=x\xef\xbb\xbfy\n"));
        gives_up("BOM after an escape", general("a=x\\n\xef\xbb\xbfy\n"));
        gives_up("lone continuation byte", general("a=\x80\n"));
        // Qt's decoder holds the bytes of a sequence cut off at the end of a run back and drops them,
        // and trims the spaces before them where the value is not quoted: left to Qt.
        gives_up("sequence cut off at the end", general("a=x\xc3\n"));
        gives_up("sequence cut off at the end, quoted", general("a=\"x\xf0\x9f\x98\"\n"));
        gives_up("only a cut-off sequence", general("a=\xc3\n"));
        gives_up("spaces before a sequence cut off at the end", general("a=x \xc3\n"));
        gives_up("spaces before a sequence cut off at the end, quoted", general("a=\"x \xc3\"\n"));
        gives_up("sequence cut off before an escape", general("a=x\xc3\\n\n"));
        gives_up("sequence cut by an escape", general("a=\xc3\\n\xa9\n"));
        gives_up("FF", general("a=\xff\n"));
        gives_up("overlong", general("a=\xc0\xaf\n"));
        gives_up("encoded surrogate", general("a=\xed\xa0\x80\n"));
        gives_up("above U+10FFFF", general("a=\xf4\x90\x80\x80\n"));
        gives_up("byte array", general("a=@ByteArray(x)\n"));
        gives_up("text form", general("a=@String(x)\n"));
        gives_up("doubled at sign", general("a=@@x\n"));
        gives_up("rectangle", general("a=@Rect(1 2 3 4)\n"));
        gives_up("no value without parentheses", general("a=@Invalid\n"));
        gives_up("no value with a space", general("a=\"@Invalid() \"\n"));
        gives_up("lone at sign", general("a=@\n"));
        gives_up("at sign quoted", general("a=\"@x\"\n"));

        // A byte of each kind at each position of a value of two blocks of sixteen and a tail.
        struct Special {
            const char* name;
            QByteArray raw;
            QString read; // what it stands for, or a null text where the reader leaves the value to Qt
            QString read_quoted;
        };
        const QString none;
        const Special SPECIALS[] = {
            {"escaped newline", "\\n", "\n", "\n"},
            {"escaped backslash", "\\\\", "\\", "\\"},
            {"escaped quote", "\\\"", "\"", "\""},
            {"escaped tab", "\\t", "\t", "\t"},
            {"comma", ",", none, ","},
            {"semicolon", ";", none, ";"},
            {"equals", "=", none, "="},
            {"quote", "\"", none, none},
            {"backslash and a letter", "\\x", none, none},
            {"tab", "\t", none, none},
            {"control character", "\x1f", none, none},
            {"nul", QByteArray(1, '\0'), none, none},
            {"CR", "\r", none, none},
            {"space", " ", " ", " "},
            {"DEL", "\x7f", "\x7f", "\x7f"},
            {"two-byte UTF-8", "\xc8\x99", QString::fromUtf16(u"ș"), QString::fromUtf16(u"ș")},
            {"four-byte UTF-8", "\xf0\x9f\x98\x80", QString::fromUtf16(u"😀"), QString::fromUtf16(u"😀")},
            {"cut-off UTF-8", "\xc8", none, none},
            {"BOM", "\xef\xbb\xbf", none, none},
        };
        constexpr int LENGTH = 40;
        const QByteArray run = plain_run(LENGTH);
        for (const Special& special : SPECIALS) {
            for (int at = 0; at < LENGTH; ++at) {
                for (const bool quoted : {false, true}) {
                    const QByteArray raw = run.left(at) + special.raw + run.mid(at + 1);
                    const QByteArray line = quoted ? '"' + raw + '"' : raw;
                    QString read = quoted ? special.read_quoted : special.read;
                    // Qt trims the spaces at the ends of a value that is not in quotes.
                    if (!quoted && special.raw == " " && (at == 0 || at == LENGTH - 1))
                        read = none;
                    const QByteArray name =
                        QByteArray(special.name) + " at " + QByteArray::number(at) + (quoted ? " quoted" : "");
                    if (read.isNull())
                        QTest::newRow(name.constData()) << general("a=" + line + "\n") << false << QVariantMap();
                    else
                        QTest::newRow(name.constData()) << general("a=" + line + "\nb=1\n") << true
                                                        << QVariantMap{{"a", QString::fromLatin1(run.left(at)) + read +
                                                                                 QString::fromLatin1(run.mid(at + 1))},
                                                                       {"b", "1"}};
                }
            }
        }
        // Values of every length over a few blocks: the last ones are read one by one.
        for (int length = 1; length <= 50; ++length) {
            const QByteArray value = plain_run(length);
            for (const bool quoted : {false, true}) {
                const QByteArray name = "plain characters, " + QByteArray::number(length) + (quoted ? " quoted" : "");
                QTest::newRow(name.constData())
                    << general("a=" + (quoted ? '"' + value + '"' : value) + "\nb=" + value + "\\n\n") << true
                    << QVariantMap{{"a", QString::fromLatin1(value)}, {"b", QString::fromLatin1(value + "\n")}};
            }
        }
    }
    void table() {
        QFETCH(QByteArray, text);
        QFETCH(bool, reads);
        QFETCH(QVariantMap, values);
        const std::optional<Values> read = settings_file_values(text);
        QVERIFY2(read.has_value() == reads,
                 (read ? "read as " + shown_values(*read) : QByteArray("left to Qt")).constData());
        if (read) {
            QVERIFY2(difference(*read, values).isEmpty(), difference(*read, values).constData());
            const QByteArray from_qt = qt_->difference_from_qt(text, *read);
            QVERIFY2(from_qt.isEmpty(), from_qt.constData());
        }
    }

    // Whatever the writer gives for the values the program stores is read as Qt reads it; where
    // the writer uses \x escapes or '@' forms the reader may leave the text to Qt.
    void written_texts_are_read_as_qt_reads_them() {
        ValueMaker maker(20240611);
        int taken = 0;
        for (int round = 0; round < 3000; ++round) {
            const bool strict = round % 2 == 0;
            const QByteArray text = settings_file_text(maker.values(strict));
            const std::optional<Values> read = settings_file_values(text);
            if (strict)
                QVERIFY2(read.has_value(), ("left to Qt: " + shown_bytes(text)).constData());
            if (!read)
                continue;
            ++taken;
            const QByteArray from_qt = qt_->difference_from_qt(text, *read);
            QVERIFY2(from_qt.isEmpty(), from_qt.constData());
        }
        QVERIFY2(taken < 3000, "every text was taken, none of the \\x and '@' forms was made");
    }

    // The writer's texts damaged: whenever the reader takes one, it reads what Qt reads.
    void damaged_texts_are_read_as_qt_reads_them_or_left_to_it() {
        ValueMaker maker(7741);
        int taken = 0;
        constexpr int ROUNDS = 4000;
        for (int round = 0; round < ROUNDS; ++round) {
            const QByteArray text = maker.damaged(settings_file_text(maker.values(round % 4 != 0)));
            const std::optional<Values> read = settings_file_values(text);
            if (!read)
                continue;
            ++taken;
            const QByteArray from_qt = qt_->difference_from_qt(text, *read);
            QVERIFY2(from_qt.isEmpty(), from_qt.constData());
        }
        // Enough damaged texts are taken for the comparison to mean something, and not all.
        QVERIFY2(taken > ROUNDS / 5 && taken < ROUNDS, QByteArray::number(taken).constData());
    }
};

QTEST_MAIN(TestSettingsFile)
#include "test_settings_file.moc"
