#include "utils/json_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

QString value_text(const Json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string&>());
    if (value.is_null())
        return QString();
    return QString::fromStdString(value.dump());
}

bool config_flag(const Json& config, const char* key) {
    if (!config.is_object() || !config.contains(key))
        return true;
    const Json& value = config.at(key);
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0.0;
    if (value.is_string())
        return !value.get<std::string>().empty();
    return false;
}

bool has_field(const Json& record, const char* key) {
    return record.is_object() && record.contains(key);
}

QString field_text(const Json& record, const char* key, const QString& missing) {
    if (!record.is_object())
        return missing;
    const auto it = record.find(key);
    return it == record.end() ? missing : value_text(*it);
}

namespace {

// Builds the document for parse_accounts_json and refuses what could not be kept unchanged.
class KeepingSax {
public:
    explicit KeepingSax(Json& root) : root_(root) {}

    bool null() { return put(Json(nullptr)) != nullptr; }
    bool boolean(bool value) { return put(Json(value)) != nullptr; }
    bool number_integer(Json::number_integer_t value) { return put(Json(value)) != nullptr; }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)) != nullptr; }
    bool number_float(Json::number_float_t value, const std::string& lexeme) {
        // A lexeme without fraction or exponent is a whole number too large for 64 bits.
        if (!std::isfinite(value) || lexeme.find_first_of(".eE") == std::string::npos)
            return false;
        return put(Json(value)) != nullptr;
    }
    bool string(std::string& value) { return put(Json(std::move(value))) != nullptr; }
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(std::string& key) {
        if (stack_.back()->contains(key))
            return false;
        key_ = std::move(key);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    Json* put(Json value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json* parent = stack_.back();
        if (parent->is_array()) {
            parent->push_back(std::move(value));
            return &parent->back();
        }
        Json& slot = (*parent)[key_];
        slot = std::move(value);
        return &slot;
    }
    bool open(Json container) {
        if (stack_.size() >= MAX_JSON_DEPTH)
            return false;
        Json* slot = put(std::move(container));
        stack_.push_back(slot);
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    Json& root_;
    std::vector<Json*> stack_;
    std::string key_;
};

// Which bytes a string copies as they stand: `in_text` in the stored text (the reader), `in_dump` in
// the written text (the writer). A table costs one look-up per character of the long runs.
struct PlainBytes {
    bool in_text[256] = {};
    bool in_dump[256] = {};
    constexpr PlainBytes() {
        for (int c = 0x20; c < 0x80; ++c)
            in_text[c] = in_dump[c] = c != '"' && c != '\\';
        in_dump[0x7f] = false;
    }
};
constexpr PlainBytes PLAIN;

// The end of the run of bytes from `p` on that the written text copies as they stand.
const unsigned char* dump_plain_run_end(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: below 0x20, from 0x7f on, a quote or a backslash ends the run.
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i del = _mm_set1_epi8(0x7f);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Signed: the bytes from 0x80 on count as below 0x20.
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(bytes, space), _mm_cmpeq_epi8(bytes, del)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
        if (const int mask = _mm_movemask_epi8(special); mask != 0)
            return p + std::countr_zero(unsigned(mask));
        p += 16;
    }
#endif
    while (p != end && PLAIN.in_dump[*p])
        ++p;
    return p;
}

// The length of the well-formed UTF-8 sequence at `p` (1 to 4 bytes, the ranges nlohmann's lexer and
// its dump accept: no overlong form, no surrogate, nothing above U+10FFFF) with its code point, or 0.
std::size_t utf8_sequence(const unsigned char* p, const unsigned char* end, char32_t& code_point) {
    const unsigned char lead = *p;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // the range of the second byte
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code_point = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code_point = lead & 0x0f;
        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code_point = lead & 0x07;
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - p) < length || p[1] < low || p[1] > high)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (p[i] < 0x80 || p[i] > 0xbf)
            return 0;
        code_point = (code_point << 6) | (p[i] & 0x3f);
    }
    return length;
}

// A single pass over the stored text that builds the document nlohmann's parser would build. It
// takes only what it is sure of: a fraction, an exponent or a number of more than 18 digits, a
// byte-order mark, a control character or a byte that is no well-formed UTF-8 in a string, a lone
// surrogate escape, a repeated key, deep nesting, anything but white space after the value (nlohmann
// ends the text at a NUL byte) and anything malformed make it give up, and nlohmann's parser decides.
//
// It reads the text as UTF-8 bytes or as UTF-16 units (Unit: unsigned char or char16_t). Read as
// UTF-16 it takes only ASCII, where each unit is the byte it stands for, and gives up on any other
// character, which the UTF-8 reading then decides.
template <typename Unit> class FastReader {
public:
    FastReader(const Unit* text, std::size_t size) : p_(text), end_(text + size) {}

    bool document(Json& out) {
        skip_space();
        if (!value(out, 0))
            return false;
        skip_space();
        return p_ == end_;
    }

private:
    // Far below MAX_JSON_DEPTH: an account list nests two levels.
    static constexpr std::size_t DEPTH = 64;

    void skip_space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }

    bool value(Json& out, std::size_t depth) {
        if (p_ == end_)
            return false;
        switch (*p_) {
        case '[':
            return array(out, depth);
        case '{':
            return object(out, depth);
        case '"':
            out = Json::value_t::string;
            return string(out.get_ref<std::string&>());
        case 't':
            out = true;
            return word("true");
        case 'f':
            out = false;
            return word("false");
        case 'n':
            out = nullptr;
            return word("null");
        default:
            return number(out);
        }
    }

    bool array(Json& out, std::size_t depth) {
        if (++depth > DEPTH)
            return false;
        ++p_;
        out = Json::array();
        Json::array_t& items = out.get_ref<Json::array_t&>();
        skip_space();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        for (;;) {
            skip_space();
            if (!value(items.emplace_back(), depth))
                return false;
            skip_space();
            if (p_ == end_)
                return false;
            const Unit c = *p_++;
            if (c == ']')
                return true;
            if (c != ',')
                return false;
        }
    }

    bool object(Json& out, std::size_t depth) {
        if (++depth > DEPTH)
            return false;
        ++p_;
        out = Json::object();
        Json::object_t& fields = out.get_ref<Json::object_t&>();
        skip_space();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        // Records of a list have the same fields, as a rule: room for as many as the last mapping
        // had spares each record the growth of its fields, which copies their keys and values.
        fields.reserve(last_mapping_size_);
        std::string key;
        for (;;) {
            skip_space();
            key.clear();
            if (p_ == end_ || *p_ != '"' || !string(key))
                return false;
            skip_space();
            if (p_ == end_ || *p_++ != ':')
                return false;
            skip_space();
            const auto [field, added] = fields.emplace(key, Json());
            if (!added || !value(field->second, depth))
                return false;
            skip_space();
            if (p_ == end_)
                return false;
            const Unit c = *p_++;
            if (c == '}') {
                last_mapping_size_ = fields.size();
                return true;
            }
            if (c != ',')
                return false;
        }
    }

    // A string from its opening quote on: runs of plain characters and of well-formed UTF-8 are
    // copied whole, escapes decoded.
    bool string(std::string& out) {
        ++p_;
        const Unit* run = p_;
        for (;;) {
            p_ = skip_plain(p_, end_);
            if (p_ == end_)
                return false;
            const Unit c = *p_;
            if (c == '"') {
                append(out, run, p_);
                ++p_;
                return true;
            }
            if (c == '\\') {
                append(out, run, p_);
                if (!escape(out))
                    return false;
                run = p_;
                continue;
            }
            if constexpr (sizeof(Unit) == 1) {
                char32_t code_point;
                const std::size_t length = c < 0x20 ? 0 : utf8_sequence(p_, end_, code_point);
                if (length == 0)
                    return false;
                p_ += length;
            } else {
                return false;
            }
        }
    }

    // The end of the run of plain characters from `p` on.
    static const Unit* skip_plain(const Unit* p, const Unit* end) {
        if constexpr (sizeof(Unit) == 1) {
            while (p != end && PLAIN.in_text[*p])
                ++p;
        } else {
#if defined(__SSE2__)
            // Eight units at a time: below U+0020, above U+007F, a quote or a backslash ends the run.
            const __m128i space = _mm_set1_epi16(0x20);
            const __m128i del = _mm_set1_epi16(0x7f);
            const __m128i quote = _mm_set1_epi16('"');
            const __m128i backslash = _mm_set1_epi16('\\');
            while (end - p >= 8) {
                const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                // Signed: the units from U+8000 on count as below U+0020.
                const __m128i special =
                    _mm_or_si128(_mm_or_si128(_mm_cmplt_epi16(units, space), _mm_cmpgt_epi16(units, del)),
                                 _mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash)));
                if (const int mask = _mm_movemask_epi8(special); mask != 0)
                    return p + std::countr_zero(unsigned(mask)) / 2;
                p += 8;
            }
#endif
            while (p != end && *p < 0x80 && PLAIN.in_text[*p])
                ++p;
        }
        return p;
    }

    // Appends the characters from `from` to `to`: bytes as they are, UTF-16 units (only ASCII ones
    // come here) as the bytes they stand for.
    static void append(std::string& out, const Unit* from, const Unit* to) {
        if constexpr (sizeof(Unit) == 1) {
            out.append(reinterpret_cast<const char*>(from), std::size_t(to - from));
        } else {
            const std::size_t at = out.size();
            out.resize(at + std::size_t(to - from));
            char* bytes = out.data() + at;
#if defined(__SSE2__)
            for (; to - from >= 16; from += 16, bytes += 16) {
                const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
                const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(low, high));
            }
#endif
            for (; from != to; ++from, ++bytes)
                *bytes = static_cast<char>(*from);
        }
    }

    bool escape(std::string& out) {
        if (end_ - p_ < 2)
            return false;
        const Unit c = p_[1];
        p_ += 2;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += static_cast<char>(c);
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        char32_t code_point = 0;
        if (!hex4(code_point) || (code_point >= 0xdc00 && code_point <= 0xdfff))
            return false;
        if (code_point >= 0xd800 && code_point <= 0xdbff) {
            char32_t low = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
                return false;
            p_ += 2;
            if (!hex4(low) || low < 0xdc00 || low > 0xdfff)
                return false;
            code_point = 0x10000 + ((code_point - 0xd800) << 10) + (low - 0xdc00);
        }
        if (code_point < 0x80) {
            out += static_cast<char>(code_point);
        } else if (code_point < 0x800) {
            out += static_cast<char>(0xc0 | (code_point >> 6));
            out += static_cast<char>(0x80 | (code_point & 0x3f));
        } else if (code_point < 0x10000) {
            out += static_cast<char>(0xe0 | (code_point >> 12));
            out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code_point & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (code_point >> 18));
            out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code_point & 0x3f));
        }
        return true;
    }

    bool hex4(char32_t& value) {
        if (end_ - p_ < 4)
            return false;
        for (int i = 0; i < 4; ++i) {
            const Unit c = *p_++;
            unsigned digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            value = (value << 4) | digit;
        }
        return true;
    }

    // A whole number of up to 18 digits, which fits either kind: unsigned when not negative, signed
    // otherwise (-0 too, as nlohmann reads it). A fraction or an exponent stops it where no value may
    // end, so the reader gives up there.
    bool number(Json& out) {
        const bool negative = *p_ == '-';
        if (negative)
            ++p_;
        const Unit* digits = p_;
        std::uint64_t value = 0;
        while (p_ != end_ && *p_ >= '0' && *p_ <= '9')
            value = value * 10 + (*p_++ - '0');
        const std::ptrdiff_t count = p_ - digits;
        if (count == 0 || count > 18 || (count > 1 && *digits == '0'))
            return false;
        if (negative)
            out = -static_cast<Json::number_integer_t>(value);
        else
            out = static_cast<Json::number_unsigned_t>(value);
        return true;
    }

    bool word(const char* text) {
        const std::size_t length = std::strlen(text);
        if (static_cast<std::size_t>(end_ - p_) < length)
            return false;
        for (std::size_t i = 0; i < length; ++i)
            if (p_[i] != static_cast<unsigned char>(text[i]))
                return false;
        p_ += length;
        return true;
    }

    const Unit* p_;
    const Unit* end_;
    std::size_t last_mapping_size_ = 0;
};

// The appending forms the writer uses besides a sink's own two: a character, a C string and a
// string, each as a run of bytes.
template <typename Sink> class Appending {
public:
    Sink& operator+=(char c) { return put(&c, 1); }
    Sink& operator+=(const char* text) { return put(text, std::strlen(text)); }
    Sink& operator+=(const std::string& text) { return put(text.data(), text.size()); }

private:
    Sink& put(const char* bytes, std::size_t count) {
        Sink& sink = static_cast<Sink&>(*this);
        sink.append(bytes, count);
        return sink;
    }
};

// Holds what a writer writes against a text, without keeping it: the written text is ASCII, so
// each byte stands for one UTF-16 unit of the text. The first difference stops the comparison.
class TextComparison : public Appending<TextComparison> {
public:
    explicit TextComparison(const QString& text) : p_(text.constData()), end_(p_ + text.size()) {}

    void append(const char* bytes, std::size_t count) {
        if (!same_ || std::size_t(end_ - p_) < count) {
            same_ = false;
            return;
        }
        std::size_t i = 0;
#if defined(__SSE2__)
        // Eight at a time: the bytes widened to units.
        for (; count - i >= 8; i += 8) {
            const __m128i wide =
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + i)), _mm_setzero_si128());
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ + i));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(wide, units)) != 0xffff) {
                same_ = false;
                return;
            }
        }
#endif
        for (; i < count; ++i)
            if (p_[i].unicode() != static_cast<unsigned char>(bytes[i])) {
                same_ = false;
                return;
            }
        p_ += count;
    }
    void append(std::size_t count, char c) {
        if (!same_ || std::size_t(end_ - p_) < count) {
            same_ = false;
            return;
        }
        for (std::size_t i = 0; i < count; ++i)
            if (p_[i].unicode() != static_cast<unsigned char>(c)) {
                same_ = false;
                return;
            }
        p_ += count;
    }
    bool same_so_far() const {
        return same_;
    }
    bool same_to_the_end() const {
        return same_ && p_ == end_;
    }

private:
    const QChar* p_;
    const QChar* end_;
    bool same_ = true;
};

// Collects the written text, which is ASCII, straight into UTF-16: a long list is not written
// as UTF-8 first and converted after. Room is made as asked at the start and grows by doubling.
class Utf16Text : public Appending<Utf16Text> {
public:
    // Emptied, the room keeps its memory (unless it is shared, when it would have to be copied),
    // and grows to the capacity asked for where it has less.
    Utf16Text(qsizetype capacity, QString room) : text_(std::move(room)) {
        text_.truncate(0);
        text_.resize(std::max({capacity, text_.capacity(), qsizetype(64)}));
        chars_ = reinterpret_cast<char16_t*>(text_.data());
    }

    void append(const char* bytes, std::size_t count) {
        char16_t* out = room(count);
        std::size_t i = 0;
#if defined(__SSE2__)
        // Eight at a time: the bytes widened to units.
        for (; count - i >= 8; i += 8)
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(out + i),
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + i)), _mm_setzero_si128()));
#endif
        for (; i < count; ++i)
            out[i] = static_cast<unsigned char>(bytes[i]);
        size_ += qsizetype(count);
    }
    void append(std::size_t count, char c) {
        std::fill_n(room(count), count, static_cast<unsigned char>(c));
        size_ += qsizetype(count);
    }
    QString take() {
        text_.truncate(size_);
        return std::move(text_);
    }

private:
    char16_t* room(std::size_t count) {
        if (size_ + qsizetype(count) > text_.size()) {
            text_.resize(std::max(text_.size() * 2, size_ + qsizetype(count)));
            chars_ = reinterpret_cast<char16_t*>(text_.data());
        }
        return chars_ + size_;
    }

    QString text_;
    char16_t* chars_ = nullptr;
    qsizetype size_ = 0;
};

bool going(const std::string&) {
    return true;
}
bool going(const Utf16Text&) {
    return true;
}
bool going(const TextComparison& comparison) {
    return comparison.same_so_far();
}

// Writes a value as dump(4, ' ', true) does, into a string or a comparison. It gives up on a string
// that is not valid UTF-8 and on the kinds no parse gives (binary, discarded), and nlohmann's dump
// writes the whole value instead, or throws its own error; into a comparison it also gives up at
// the first difference.
template <typename Output> class FastWriter {
public:
    explicit FastWriter(Output& out) : out_(out) {}

    bool value(const Json& value, std::size_t indent) {
        switch (value.type()) {
        case Json::value_t::array: {
            const Json::array_t& items = value.get_ref<const Json::array_t&>();
            if (items.empty()) {
                out_ += "[]";
                return true;
            }
            out_ += "[\n";
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (i > 0)
                    out_ += ",\n";
                out_.append(indent + 4, ' ');
                if (!this->value(items[i], indent + 4) || !going(out_))
                    return false;
            }
            out_ += '\n';
            out_.append(indent, ' ');
            out_ += ']';
            return true;
        }
        case Json::value_t::object: {
            const Json::object_t& fields = value.get_ref<const Json::object_t&>();
            if (fields.empty()) {
                out_ += "{}";
                return true;
            }
            out_ += "{\n";
            bool first = true;
            for (const auto& [key, item] : fields) {
                if (!first)
                    out_ += ",\n";
                first = false;
                out_.append(indent + 4, ' ');
                if (!string(key))
                    return false;
                out_ += ": ";
                if (!this->value(item, indent + 4))
                    return false;
            }
            out_ += '\n';
            out_.append(indent, ' ');
            out_ += '}';
            return true;
        }
        case Json::value_t::string:
            return string(value.get_ref<const std::string&>());
        case Json::value_t::boolean:
            out_ += value.get<bool>() ? "true" : "false";
            return true;
        case Json::value_t::null:
            out_ += "null";
            return true;
        case Json::value_t::number_integer:
            return integer(value.get<Json::number_integer_t>());
        case Json::value_t::number_unsigned:
            return integer(value.get<Json::number_unsigned_t>());
        case Json::value_t::number_float:
            // A number alone is written the same at any indent.
            out_ += value.dump();
            return true;
        default:
            return false;
        }
    }

private:
    template <typename Integer> bool integer(Integer value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out_.append(digits, std::size_t(end - digits));
        return true;
    }

    // The string in quotes: runs of U+0020..U+007E copied whole but for " and \, the rest escaped.
    bool string(const std::string& text) {
        static constexpr char HEX[] = "0123456789abcdef";
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = p + text.size();
        out_ += '"';
        for (;;) {
            const unsigned char* run = p;
            p = dump_plain_run_end(p, end);
            out_.append(reinterpret_cast<const char*>(run), p - run);
            if (p == end)
                break;
            char32_t code_point;
            const std::size_t length = utf8_sequence(p, end, code_point);
            if (length == 0)
                return false;
            p += length;
            switch (code_point) {
            case '"':
                out_ += "\\\"";
                continue;
            case '\\':
                out_ += "\\\\";
                continue;
            case '\b':
                out_ += "\\b";
                continue;
            case '\f':
                out_ += "\\f";
                continue;
            case '\n':
                out_ += "\\n";
                continue;
            case '\r':
                out_ += "\\r";
                continue;
            case '\t':
                out_ += "\\t";
                continue;
            default:
                break;
            }
            const auto unit = [&](char32_t u) {
                const char escaped[] = {
                    '\\', 'u', HEX[(u >> 12) & 0xf], HEX[(u >> 8) & 0xf], HEX[(u >> 4) & 0xf], HEX[u & 0xf]};
                out_.append(escaped, sizeof escaped);
            };
            if (code_point < 0x10000) {
                unit(code_point);
            } else {
                unit(0xd7c0 + (code_point >> 10));
                unit(0xdc00 + (code_point & 0x3ff));
            }
        }
        out_ += '"';
        return true;
    }

    Output& out_;
};

} // namespace

namespace {

template <typename Unit> std::optional<ParsedAccounts> fast_parse(const Unit* text, std::size_t size) {
    Json document;
    if (!FastReader<Unit>(text, size).document(document))
        return std::nullopt;
    ParsedAccounts result;
    if (!document.is_array())
        result.state = AccountsTextState::not_a_list;
    else
        result.accounts = std::move(document);
    return result;
}

} // namespace

std::optional<ParsedAccounts> json_text_detail::fast_parse_accounts_json(std::string_view text) {
    return fast_parse(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::optional<ParsedAccounts> json_text_detail::fast_parse_accounts_json(QStringView text) {
    return fast_parse(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
}

ParsedAccounts json_text_detail::nlohmann_parse_accounts_json(std::string_view text) {
    ParsedAccounts result;
    Json document;
    KeepingSax sax(document);
    bool parsed = false;
    try {
        parsed = Json::sax_parse(text, &sax);
    } catch (const std::exception&) {
        parsed = false;
    }
    if (!parsed) {
        result.state = AccountsTextState::unparsable;
        return result;
    }
    if (!document.is_array()) {
        result.state = AccountsTextState::not_a_list;
        return result;
    }
    result.accounts = std::move(document);
    return result;
}

ParsedAccounts parse_accounts_json(std::string_view text) {
    if (std::optional<ParsedAccounts> fast = json_text_detail::fast_parse_accounts_json(text))
        return std::move(*fast);
    return json_text_detail::nlohmann_parse_accounts_json(text);
}

ParsedAccounts parse_accounts_json(QStringView text) {
    if (std::optional<ParsedAccounts> fast = json_text_detail::fast_parse_accounts_json(text))
        return std::move(*fast);
    const QByteArray utf8 = text.toUtf8();
    return parse_accounts_json(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

std::optional<std::string> json_text_detail::fast_accounts_json_text(const Json& accounts) {
    std::string text;
    if (!FastWriter<std::string>(text).value(accounts, 0))
        return std::nullopt;
    return text;
}

bool is_accounts_json_text(const Json& accounts, const QString& text) {
    TextComparison comparison(text);
    return FastWriter<TextComparison>(comparison).value(accounts, 0) && comparison.same_to_the_end();
}

std::string accounts_json_text(const Json& accounts) {
    // ensure_ascii writes every character outside U+0020..U+007E (U+007F included) as a lower-case
    // \u escape, above U+FFFF as its two surrogates. A string that is not valid UTF-8 throws
    // instead of being written with replacement characters: the save then reports its failure.
    if (std::optional<std::string> text = json_text_detail::fast_accounts_json_text(accounts))
        return std::move(*text);
    return accounts.dump(4, ' ', true);
}

QString accounts_json_utf16_text(const Json& accounts, qsizetype expected_size, QString room) {
    Utf16Text text(expected_size, std::move(room));
    if (FastWriter<Utf16Text>(text).value(accounts, 0))
        return text.take();
    return QString::fromStdString(accounts.dump(4, ' ', true));
}

bool json_text_detail::same_document(const Json& a, const Json& b) {
    if (a.type() != b.type())
        return false;
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same_document(a[i], b[i]))
                return false;
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size())
            return false;
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !same_document(i.value(), j.value()))
                return false;
        return true;
    }
    return a == b;
}
