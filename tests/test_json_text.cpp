// The stored account list text: the fast reader and writer against nlohmann's parser and dump, on a
// table of awkward inputs and on seeded random documents and damaged texts. Where the fast reader
// takes a text it must build the document nlohmann builds, value kinds included; the writer must
// give nlohmann's bytes, or nlohmann's error.
#include "utils/json_text.h"

#include <QTest>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

using json_text_detail::fast_accounts_json_text;
using json_text_detail::fast_parse_accounts_json;
using json_text_detail::nlohmann_parse_accounts_json;
using json_text_detail::same_document;

namespace {

// A text for a failure message, its bytes outside printable ASCII in hex.
QByteArray shown(const std::string& text) {
    QByteArray out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f)
            out += char(c);
        else
            out += "<" + QByteArray::number(c, 16) + ">";
    }
    return out;
}

constexpr auto REPLACE = Json::error_handler_t::replace;

// The written text, or nlohmann's error as its type and text.
std::string outcome(const std::function<std::string()>& write) {
    try {
        return "text " + write();
    } catch (const Json::type_error& error) {
        return std::string("type_error ") + error.what();
    }
}

// Whether the fast reader, where it takes the text, and the reader the program uses agree with
// nlohmann's reader; an empty text when they do, else what differed.
QByteArray parse_difference(const std::string& text) {
    const ParsedAccounts reference = nlohmann_parse_accounts_json(text);
    const std::optional<ParsedAccounts> fast = fast_parse_accounts_json(text);
    if (fast && (fast->state != reference.state || !same_document(fast->accounts, reference.accounts)))
        return "fast reader differs on " + shown(text) + ": " + shown(fast->accounts.dump(-1, ' ', true, REPLACE)) +
               " against " + shown(reference.accounts.dump(-1, ' ', true, REPLACE));
    const ParsedAccounts used = parse_accounts_json(text);
    if (used.state != reference.state || !same_document(used.accounts, reference.accounts))
        return "parse_accounts_json differs on " + shown(text);

    // The same text as the load holds it, in UTF-16: read as its UTF-8 form. The UTF-16 reader
    // takes ASCII text only, and there exactly what the byte reader takes.
    const QString wide = QString::fromUtf8(text.data(), qsizetype(text.size()));
    const std::string wide_utf8 = wide.toStdString();
    const ParsedAccounts wide_reference = nlohmann_parse_accounts_json(wide_utf8);
    const std::optional<ParsedAccounts> wide_fast = fast_parse_accounts_json(QStringView(wide));
    const bool ascii = std::all_of(wide.cbegin(), wide.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (wide_fast && !ascii)
        return "UTF-16 reader takes a text that is not ASCII: " + shown(text);
    if (ascii && wide_fast.has_value() != fast_parse_accounts_json(wide_utf8).has_value())
        return "UTF-16 reader and byte reader take different texts: " + shown(text);
    if (wide_fast &&
        (wide_fast->state != wide_reference.state || !same_document(wide_fast->accounts, wide_reference.accounts)))
        return "UTF-16 reader differs on " + shown(text);
    const ParsedAccounts wide_used = parse_accounts_json(QStringView(wide));
    if (wide_used.state != wide_reference.state || !same_document(wide_used.accounts, wide_reference.accounts))
        return "parse_accounts_json of UTF-16 differs on " + shown(text);
    return QByteArray();
}

QByteArray write_difference(const Json& value) {
    const std::string expected = outcome([&] { return value.dump(4, ' ', true); });
    const std::string written = outcome([&] { return accounts_json_text(value); });
    if (written != expected)
        return "accounts_json_text gives " + shown(written) + "\ninstead of " + shown(expected);
    // In UTF-16, with room for none, a few or all of its characters at the start.
    for (const qsizetype room : {qsizetype(0), qsizetype(3), qsizetype(expected.size())}) {
        const std::string wide = outcome([&] { return accounts_json_utf16_text(value, room).toStdString(); });
        if (wide != expected)
            return "accounts_json_utf16_text gives " + shown(wide) + "\ninstead of " + shown(expected);
    }
    // Into the memory of an older text: shorter or longer than this one, its own or shared with a
    // text that must stay as it is.
    for (const qsizetype old_size : {qsizetype(1), qsizetype(expected.size() * 2 + 100)}) {
        const QString older(old_size, QLatin1Char('#'));
        for (const bool shared : {false, true}) {
            QString room = shared ? older : QString(old_size, QLatin1Char('#'));
            const std::string wide =
                outcome([&] { return accounts_json_utf16_text(value, 0, std::move(room)).toStdString(); });
            if (wide != expected)
                return "accounts_json_utf16_text in an older text's memory gives " + shown(wide) + "\ninstead of " +
                       shown(expected);
        }
        if (older != QString(old_size, QLatin1Char('#')))
            return "accounts_json_utf16_text wrote into a text it shares";
    }
    return QByteArray();
}

std::string utf8(char32_t code_point) {
    std::string out;
    if (code_point < 0x80) {
        out += char(code_point);
    } else if (code_point < 0x800) {
        out += char(0xc0 | (code_point >> 6));
        out += char(0x80 | (code_point & 0x3f));
    } else if (code_point < 0x10000) {
        out += char(0xe0 | (code_point >> 12));
        out += char(0x80 | ((code_point >> 6) & 0x3f));
        out += char(0x80 | (code_point & 0x3f));
    } else {
        out += char(0xf0 | (code_point >> 18));
        out += char(0x80 | ((code_point >> 12) & 0x3f));
        out += char(0x80 | ((code_point >> 6) & 0x3f));
        out += char(0x80 | (code_point & 0x3f));
    }
    return out;
}

QByteArray nested(const char* open, const char* close, int depth) {
    return QByteArray(open).repeated(depth) + QByteArray(close).repeated(depth);
}

// Random documents together with a text that spells each of them: white space of every kind
// between the tokens, each character raw or escaped, hex digits in either case. A `plain` document
// holds only what the fast reader takes; otherwise it may hold floats, numbers at the 64-bit
// limits, strings that are not valid UTF-8 and repeated keys, and its text need not be valid.
class DocumentMaker {
public:
    explicit DocumentMaker(std::uint32_t seed) : rng_(seed) {}

    void make(bool plain, Json& value, std::string& text) {
        plain_ = plain;
        text.clear();
        if (pick(8) == 0)
            scalar(value, text);
        else
            array(value, text, 0);
        space(text);
    }

    // The text damaged in one to three places: bytes dropped, replaced, or a fragment put in.
    std::string damaged(std::string text) {
        static const char* const FRAGMENTS[] = {"\\ud800",
                                                "\\udc00",
                                                "\\ud83d\\u0041",
                                                "\xff",
                                                "\xc3",
                                                "\xed\xa0\x80",
                                                "\xef\xbb\xbf",
                                                "1.5",
                                                "1e5",
                                                "-0",
                                                "00",
                                                "-",
                                                "18446744073709551616",
                                                "-9223372036854775809",
                                                "\"a\":1",
                                                ",",
                                                "]",
                                                "}",
                                                "[",
                                                "{",
                                                "\"",
                                                "\\",
                                                "\x01",
                                                "\x7f",
                                                "\\u",
                                                "tru",
                                                "null",
                                                " ",
                                                "\t",
                                                "\f"};
        const int changes = 1 + pick(3);
        for (int i = 0; i < changes && !text.empty(); ++i) {
            const std::size_t at = pick(int(text.size()));
            switch (pick(3)) {
            case 0:
                text.erase(at, 1 + pick(3));
                break;
            case 1:
                text[at] = char(pick(256));
                break;
            default:
                text.insert(at, FRAGMENTS[pick(int(std::size(FRAGMENTS)))]);
                break;
            }
        }
        return text;
    }

private:
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(rng_); }

    void space(std::string& text) {
        static const char SPACES[] = {' ', '\t', '\n', '\r'};
        for (int n = pick(4) == 0 ? pick(4) : 0; n > 0; --n)
            text += SPACES[pick(4)];
    }

    void value(Json& value, std::string& text, int depth) {
        const int kind = depth >= 4 ? 2 : pick(6);
        if (kind == 0)
            array(value, text, depth);
        else if (kind == 1)
            object(value, text, depth);
        else
            scalar(value, text);
    }

    void array(Json& value, std::string& text, int depth) {
        value = Json::array();
        space(text);
        text += '[';
        const int count = pick(depth == 0 ? 8 : 5);
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                text += ',';
            space(text);
            this->value(value.emplace_back(), text, depth + 1);
            space(text);
        }
        if (count == 0)
            space(text);
        text += ']';
    }

    void object(Json& value, std::string& text, int depth) {
        value = Json::object();
        text += '{';
        const int count = pick(5);
        for (int i = 0; i < count; ++i) {
            std::string key, spelled;
            string(key, spelled);
            const bool repeated = value.contains(key);
            if (repeated && (plain_ || pick(4) != 0))
                continue;
            if (!value.empty())
                text += ',';
            space(text);
            text += spelled;
            space(text);
            text += ':';
            space(text);
            Json item;
            this->value(item, text, depth + 1);
            space(text);
            if (!repeated)
                value[key] = std::move(item);
        }
        text += '}';
    }

    void scalar(Json& value, std::string& text) {
        switch (pick(plain_ ? 5 : 7)) {
        case 0: {
            std::string spelled;
            value = std::string();
            string(value.get_ref<std::string&>(), spelled);
            text += spelled;
            return;
        }
        case 1: {
            static const char* const WORDS[] = {"true", "false", "null"};
            const int word = pick(3);
            value = word == 0 ? Json(true) : word == 1 ? Json(false) : Json(nullptr);
            text += WORDS[word];
            return;
        }
        case 2: {
            // Whole numbers of every length the fast reader takes.
            std::uint64_t magnitude = std::uniform_int_distribution<std::uint64_t>(0, 999'999'999'999'999'999)(rng_);
            for (int cut = pick(18); cut > 0; --cut)
                magnitude /= 10;
            value = magnitude;
            text += std::to_string(magnitude);
            return;
        }
        case 3: {
            const std::int64_t magnitude = std::int64_t(std::uniform_int_distribution<std::uint64_t>(0, 99'999)(rng_));
            value = -magnitude;
            text += "-" + std::to_string(magnitude);
            return;
        }
        case 4:
            value = std::string();
            text += "\"\"";
            return;
        case 5: {
            static const double FLOATS[] = {1.5, -0.0, 20.0, 0.1, 1e300, -2.5e-10, 123456789.125};
            value = FLOATS[pick(int(std::size(FLOATS)))];
            text += value.dump();
            return;
        }
        default: {
            static const Json LIMITS[] = {Json(std::numeric_limits<std::uint64_t>::max()),
                                          Json(std::numeric_limits<std::int64_t>::min()),
                                          Json(std::uint64_t(1'000'000'000'000'000'000))};
            value = LIMITS[pick(int(std::size(LIMITS)))];
            text += value.dump();
            return;
        }
        }
    }

    std::string hex4(unsigned unit) {
        static const char LOWER[] = "0123456789abcdef", UPPER[] = "0123456789ABCDEF";
        const char* digits = pick(2) ? LOWER : UPPER;
        std::string out = "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += digits[(unit >> shift) & 0xf];
        return out;
    }

    std::string escaped(char32_t code_point) {
        if (code_point < 0x10000)
            return hex4(code_point);
        return hex4(0xd7c0 + (code_point >> 10)) + hex4(0xdc00 + (code_point & 0x3ff));
    }

    void string(std::string& value, std::string& spelled) {
        static const char32_t WIDE[] = {0x80,   0xe9,   0x103,  0x219,   0x7ff,   0x800,   0x20ac,  0xd7ff,
                                        0xe000, 0xfffd, 0xffff, 0x10000, 0x1f525, 0xfffff, 0x10ffff};
        static const char* const BROKEN[] = {"\xff", "\xc3", "\x80", "\xed\xa0\x80", "\xc0\xaf", "\xf4\x90\x80\x80"};
        spelled += '"';
        for (int pieces = pick(6); pieces > 0; --pieces) {
            switch (pick(plain_ ? 5 : 6)) {
            case 0: {
                // A run of plain characters, the longer runs as in a password token.
                for (int n = 1 + pick(pick(4) == 0 ? 100 : 12); n > 0; --n) {
                    char c = char(0x20 + pick(0x5f));
                    if (c == '"' || c == '\\')
                        c = 'x';
                    value += c;
                    spelled += c;
                }
                break;
            }
            case 1: {
                static const std::pair<char, const char*> SHORT[] = {{'"', "\\\""}, {'\\', "\\\\"}, {'/', "\\/"},
                                                                     {'\b', "\\b"}, {'\f', "\\f"},  {'\n', "\\n"},
                                                                     {'\r', "\\r"}, {'\t', "\\t"}};
                const auto& [c, escape] = SHORT[pick(int(std::size(SHORT)))];
                value += c;
                spelled += c == '/' && pick(2) ? "/" : escape;
                break;
            }
            case 2: {
                // A control character or DEL, as \u (DEL also raw).
                const char32_t c = pick(4) == 0 ? 0x7f : char32_t(pick(0x20));
                value += char(c);
                spelled += c == 0x7f && pick(2) ? std::string("\x7f") : hex4(c);
                break;
            }
            case 3:
            case 4: {
                const char32_t c = WIDE[pick(int(std::size(WIDE)))];
                value += utf8(c);
                spelled += pick(2) ? utf8(c) : escaped(c);
                break;
            }
            default: {
                const char* broken = BROKEN[pick(int(std::size(BROKEN)))];
                value += broken;
                spelled += broken;
                break;
            }
            }
        }
        spelled += '"';
    }

    std::mt19937 rng_;
    bool plain_ = true;
};

struct WrittenValue {
    const char* name;
    Json value;
    bool fast; // whether the fast writer writes it
};

// The table of values for the writer.
std::vector<WrittenValue> written_values() {
    std::string controls, printable;
    for (int c = 0; c < 0x20; ++c)
        controls += char(c);
    controls += '\x7f';
    for (int c = 0x20; c < 0x7f; ++c)
        printable += char(c);
    const std::string wide = "\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf\xf0\x90\x80\x80"
                             "\xf4\x8f\xbf\xbf\xc4\x83\xe2\x82\xac\xf0\x9f\x94\xa5";
    Json deep = Json::array();
    for (int i = 0; i < 40; ++i)
        deep = i % 2 ? Json::array({deep, i}) : Json{{"level", deep}};
    Json record_after_bad = Json::array({Json{{"nickname", "bun"}}, Json{{"nickname", "ab\xff"}}});
    // Plain runs are looked at sixteen bytes at a time: each kind of other character at each place
    // of a run of two such blocks and a tail.
    Json specials_in_runs = Json::array();
    const std::string run = "abcdefghijklmnopqrstuvwxyz01234567";
    for (const std::string special : {"\"", "\\", "\x1f", "\x7f", "\xc8\x99", "\xf0\x9f\x98\x80"})
        for (std::size_t at = 0; at <= run.size(); ++at)
            specials_in_runs.push_back(run.substr(0, at) + special + run.substr(at));
    return {
        {"empty list", Json::array(), true},
        {"empty mapping", Json::object(), true},
        {"empty inside", Json::parse(R"([[], {}, [[]], {"a": {}, "b": []}])"), true},
        {"short escapes", Json::array({"\"\\/\b\f\n\r\t"}), true},
        {"every control character and DEL", Json::array({controls}), true},
        {"NUL inside", Json::array({std::string("a\0b", 3)}), true},
        {"printable ASCII", Json::array({printable}), true},
        {"other characters at each place of long runs", specials_in_runs, true},
        {"UTF-8 of 2, 3 and 4 bytes", Json::array({wide}), true},
        {"escaped key", Json::array({Json{{"\xc4\x83\n\"\\", 1}, {"", 2}}}), true},
        {"whole numbers",
         Json::array({0u, Json(std::int64_t(0)), -1, 5, std::numeric_limits<std::int64_t>::min(),
                      std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::uint64_t>::max()}),
         true},
        {"floats",
         Json::array({1.5, 20.0, -0.0, 1e300, 0.1, std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity()}),
         true},
        {"booleans and null", Json::array({true, false, nullptr}), true},
        {"a string alone", Json("text\xc4\x83"), true},
        {"a number alone", Json(-7), true},
        {"a float alone", Json(2.5), true},
        {"null alone", Json(nullptr), true},
        {"nested forty deep", Json::array({deep}), true},
        {"accounts", Json::parse(R"([{"nickname": "Ion", "password": "gAAAAABn", "folder": "C:\\Jocuri\\GTA",
                                     "delay": "Press F9 on dialog login", "last_connected": "-"},
                                    {"nickname": "a", "delay": 20}])"),
         true},
        {"invalid byte", Json::array({"ab\xff"}), false},
        {"cut-off sequence at the end", Json::array({"ab\xc3"}), false},
        {"cut-off sequence inside", Json::array({"a\xe2\x82z"}), false},
        {"encoded surrogate", Json::array({"\xed\xa0\x80"}), false},
        {"overlong form", Json::array({"\xc0\xaf"}), false},
        {"above U+10FFFF", Json::array({"\xf4\x90\x80\x80"}), false},
        {"invalid key", Json::array({Json{{"ok", 1}, {"k\xfe", 2}}}), false},
        {"invalid after a good record", record_after_bad, false},
        {"binary", Json::array({Json::binary({1, 2, 3})}), false},
    };
}

} // namespace

class TestJsonText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void same_document_tells_kinds_apart() {
        QVERIFY(same_document(Json::parse(R"([{"a": 1, "b": [-2, "x", null]}])"),
                              Json::parse(R"([{"a": 1, "b": [-2, "x", null]}])")));
        QVERIFY(!same_document(Json(0u), Json(std::int64_t(0))));
        QVERIFY(!same_document(Json(1u), Json(1.0)));
        QVERIFY(!same_document(Json::parse(R"({"a": 1, "b": 2})"), Json::parse(R"({"b": 2, "a": 1})")));
        QVERIFY(!same_document(Json::parse("[[0]]"), Json::parse("[[-0]]")));
        QVERIFY(!same_document(Json::parse(R"([{"a": 1}])"), Json::parse(R"([{"a": 1, "b": 2}])")));
    }

    void reading_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("fast"); // whether the fast reader takes it
        const int list = int(AccountsTextState::list), unparsable = int(AccountsTextState::unparsable),
                  not_a_list = int(AccountsTextState::not_a_list);
        const auto row = [](const char* name, const QByteArray& text, int state, bool fast) {
            QTest::newRow(name) << text << state << fast;
        };
        row("short escapes", "[\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t\"]", list, true);
        row("\\u in both cases", R"(["\u0041\u00e9\u00E9\u20AC\u0000\u007f\uFFFF"])", list, true);
        row("surrogate pair", R"(["\ud83d\udd25", "\uD83D\uDD25", "\udbff\udfff"])", list, true);
        row("lone high surrogate", R"(["\ud83d"])", unparsable, false);
        row("high surrogate before a letter", R"(["\ud83dx"])", unparsable, false);
        row("high surrogate before another escape", R"(["\ud83d\u0041"])", unparsable, false);
        row("two high surrogates", R"(["\ud83d\ud83d"])", unparsable, false);
        row("lone low surrogate", R"(["\udd25"])", unparsable, false);
        row("short \\u", R"(["\u12"])", unparsable, false);
        row("\\u with a non-hex digit", R"(["\u12g4"])", unparsable, false);
        row("unknown escape", R"(["\x"])", unparsable, false);
        row("raw UTF-8 of 2, 3 and 4 bytes", "[\"\xc4\x83\xe2\x82\xac\xf0\x9f\x94\xa5\"]", list, true);
        row("raw UTF-8 at the edges of its ranges",
            "[\"\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf\"]",
            list, true);
        row("raw UTF-8 in a key", "[{\"\xc4\x83\": 1}]", list, true);
        // Characters whose low byte is a quote or a digit, where an escape reads them.
        row("escape of a character above ASCII", "[\"\\\xc4\xa2\"]", unparsable, false);
        row("hexadecimal escape with a character above ASCII",
            "[\"\\u00\xc4\xb0"
            "1\"]",
            unparsable, false);
        row("overlong 2 bytes", "[\"\xc0\x80\"]", unparsable, false);
        row("overlong C1", "[\"\xc1\xbf\"]", unparsable, false);
        row("overlong 3 bytes", "[\"\xe0\x9f\xbf\"]", unparsable, false);
        row("encoded surrogate", "[\"\xed\xa0\x80\"]", unparsable, false);
        row("overlong 4 bytes", "[\"\xf0\x8f\xbf\xbf\"]", unparsable, false);
        row("above U+10FFFF", "[\"\xf4\x90\x80\x80\"]", unparsable, false);
        row("F5 lead", "[\"\xf5\x80\x80\x80\"]", unparsable, false);
        row("lone continuation byte", "[\"\x80\"]", unparsable, false);
        row("cut off before the quote", "[\"\xc3\"]", unparsable, false);
        row("3 bytes cut off", "[\"\xe2\x82\"]", unparsable, false);
        row("continuation that is not one", "[\"\xc3\x41\"]", unparsable, false);
        row("FF", "[\"\xff\"]", unparsable, false);
        row("UTF-8 outside a string", "[\xc4\x83]", unparsable, false);
        row("control character", "[\"a\x01\"]", unparsable, false);
        row("unit separator", "[\"\x1f\"]", unparsable, false);
        row("raw tab in a string", "[\"a\tb\"]", unparsable, false);
        row("raw newline in a string", "[\"a\nb\"]", unparsable, false);
        row("raw NUL in a string", QByteArray("[\"a\0b\"]", 7), unparsable, false);
        row("raw DEL", "[\"\x7f\"]", list, true);
        row("zero", "[0]", list, true);
        row("minus zero", "[-0]", list, true);
        row("small numbers", "[7, -7, 123456, -123456]", list, true);
        row("18 digits", "[999999999999999999, -999999999999999999]", list, true);
        row("19 digits", "[1000000000000000000]", list, false);
        row("largest unsigned", "[18446744073709551615]", list, false);
        row("beyond 64 bits", "[18446744073709551616]", unparsable, false);
        row("smallest signed", "[-9223372036854775808]", list, false);
        row("below the smallest signed", "[-9223372036854775809]", unparsable, false);
        row("leading zeros", "[00]", unparsable, false);
        row("leading zero", "[01]", unparsable, false);
        row("negative leading zero", "[-01]", unparsable, false);
        row("minus alone", "[-]", unparsable, false);
        row("plus", "[+1]", unparsable, false);
        row("fraction", "[1.5]", list, false);
        row("exponent", "[1e5]", list, false);
        row("upper-case exponent", "[1E5]", list, false);
        row("negative fraction with exponent", "[-1.5e-3]", list, false);
        row("whole number as float", "[20.0]", list, false);
        row("dot without digits", "[1.]", unparsable, false);
        row("fraction without integer", "[.5]", unparsable, false);
        row("beyond a double", "[1e400]", unparsable, false);
        row("two numbers", "[12 34]", unparsable, false);
        row("repeated key", R"([{"a": 1, "a": 2}])", unparsable, false);
        row("repeated key spelled apart", R"([{"a": 1, "\u0061": 2}])", unparsable, false);
        row("one key in two records", R"([{"a": 1}, {"a": 2}])", list, true);
        row("one key at two levels", R"([{"a": 1, "b": {"a": 2}}])", list, true);
        row("nesting of 64", nested("[", "]", 64), list, true);
        row("nesting of 65", nested("[", "]", 65), list, false);
        row("nesting of MAX_JSON_DEPTH", nested("[", "]", int(MAX_JSON_DEPTH)), list, false);
        row("nesting one past MAX_JSON_DEPTH", nested("[", "]", int(MAX_JSON_DEPTH) + 1), unparsable, false);
        row("mappings nested 64", "[" + QByteArray("{\"a\":").repeated(62) + "{}" + QByteArray("}").repeated(62) + "]",
            list, true);
        row("trailing white space", "[] \t\r\n", list, true);
        row("trailing word", "[] x", unparsable, false);
        row("trailing bracket", "[]]", unparsable, false);
        row("trailing comma", "[],", unparsable, false);
        // nlohmann's lexer takes a NUL byte for the end of the text.
        row("trailing NUL", QByteArray("[]\0", 3), list, false);
        row("text after a NUL", QByteArray("[] \0x", 5), list, false);
        row("NUL inside the list", QByteArray("[1\0]", 4), unparsable, false);
        row("second document", "[] []", unparsable, false);
        row("byte-order mark", "\xef\xbb\xbf[]", list, false);
        row("every kind of white space", " \t\n\r[ \t\n\r1 \t\n\r, \t\n\r{ \t\n\r\"a\" \t\n\r: \t\n\r2 \t\n\r} \t\n\r]",
            list, true);
        row("form feed", "\f[]", unparsable, false);
        row("vertical tab", "[\v]", unparsable, false);
        row("no-break space", "[\xc2\xa0]", unparsable, false);
        row("empty containers", R"([[], {}, [[]], {"a": {}}, [ ], { }])", list, true);
        row("mapping", R"({"a": [1]})", not_a_list, true);
        row("empty mapping", "{}", not_a_list, true);
        row("string", R"("text")", not_a_list, true);
        row("number", "5", not_a_list, true);
        row("negative number", "-5", not_a_list, true);
        row("true", "true", not_a_list, true);
        row("false", " false ", not_a_list, true);
        row("null", "null", not_a_list, true);
        row("float", "1.5", not_a_list, false);
        row("empty text", "", unparsable, false);
        row("white space only", " \n", unparsable, false);
        row("comma after the last element", "[1,]", unparsable, false);
        row("comma first", "[,1]", unparsable, false);
        row("missing colon", R"([{"a" 1}])", unparsable, false);
        row("comma after the last field", R"([{"a": 1,}])", unparsable, false);
        row("number as key", R"([{1: 2}])", unparsable, false);
        row("cut-off word", "[tru]", unparsable, false);
        row("longer word", "[truex]", unparsable, false);
        row("capital word", "[True]", unparsable, false);
        row("cut-off null", "[nul", unparsable, false);
        row("unterminated string", "[\"abc", unparsable, false);
        row("unclosed list", "[", unparsable, false);
        row("unclosed record", R"([{"a": 1})", unparsable, false);
        row("backslash at the end", "[\"\\", unparsable, false);
        row("stored accounts",
            QByteArray::fromStdString(Json::parse(R"([
                {"nickname": "Ion", "password": "gAAAAABn", "folder": "C:\\Jocuri\\GTA", "delay": 20,
                 "last_connected": "2025-11-15 10:20:30"},
                {"nickname": "\u0103\u0219", "delay": "Press F9 on dialog login", "extra": [true, false, null]}])")
                                          .dump(4, ' ', true)),
            list, true);
    }
    void reading() {
        QFETCH(QByteArray, text);
        QFETCH(int, state);
        QFETCH(bool, fast);
        const std::string input = text.toStdString();
        QCOMPARE(int(nlohmann_parse_accounts_json(input).state), state);
        QCOMPARE(fast_parse_accounts_json(input).has_value(), fast);
        const QByteArray difference = parse_difference(input);
        QVERIFY2(difference.isEmpty(), difference.constData());
    }

    void writing_data() {
        QTest::addColumn<int>("index");
        const auto values = written_values();
        for (int i = 0; i < int(values.size()); ++i)
            QTest::newRow(values[i].name) << i;
    }
    void writing() {
        QFETCH(int, index);
        const WrittenValue row = written_values()[index];
        QCOMPARE(fast_accounts_json_text(row.value).has_value(), row.fast);
        const Json& value = row.value;
        const QByteArray difference = write_difference(value);
        QVERIFY2(difference.isEmpty(), difference.constData());

        // Told against a text: its own text form only, whole; where the fast writer leaves the
        // value to nlohmann, no text.
        if (!row.fast) {
            QVERIFY(!is_accounts_json_text(value, QString()));
            return;
        }
        const QString text = QString::fromStdString(value.dump(4, ' ', true));
        QVERIFY(is_accounts_json_text(value, text));
        QList<QString> others{text.chopped(1), text + QLatin1Char(' '), QLatin1Char(' ') + text, QString()};
        // Changed at each of its first places (where the long runs of the rows are) and further on.
        QList<qsizetype> places{text.size() / 2, text.size() - 1};
        for (qsizetype at = 0; at < std::min<qsizetype>(text.size(), 300); ++at)
            places.append(at);
        for (const qsizetype at : places) {
            QString changed = text;
            changed[at] = QChar(changed[at].unicode() == 'x' ? 'y' : 'x');
            others.append(changed);
            // The same byte as a wider character.
            changed[at] = QChar(0x100 + text[at].unicode());
            others.append(changed);
        }
        for (const QString& other : others)
            QVERIFY2(!is_accounts_json_text(value, other), qPrintable(other.left(60)));
    }

    // Seeded, so each run sees the same cases.
    void random_documents() {
        DocumentMaker maker(20251216);
        Json document;
        std::string text;
        for (int i = 0; i < 2000; ++i) {
            const bool plain = i % 2 == 0;
            maker.make(plain, document, text);
            QByteArray difference = write_difference(document);
            QVERIFY2(difference.isEmpty(), difference.constData());
            if (plain) {
                // Everything in it is the fast path's to take, and it reads back as made.
                const std::optional<ParsedAccounts> fast = fast_parse_accounts_json(text);
                QVERIFY2(fast.has_value(), shown(text).constData());
                QVERIFY(fast_accounts_json_text(document).has_value());
                const Json expected = document.is_array() ? document : Json::array();
                QVERIFY2(same_document(nlohmann_parse_accounts_json(text).accounts, expected), shown(text).constData());
            }
            difference = parse_difference(text);
            QVERIFY2(difference.isEmpty(), difference.constData());
            for (int j = 0; j < 2; ++j) {
                const std::string damaged = maker.damaged(text);
                difference = parse_difference(damaged);
                QVERIFY2(difference.isEmpty(), difference.constData());
                difference = write_difference(parse_accounts_json(damaged).accounts);
                QVERIFY2(difference.isEmpty(), difference.constData());
            }
        }
    }
};

QTEST_MAIN(TestJsonText)
#include "test_json_text.moc"
