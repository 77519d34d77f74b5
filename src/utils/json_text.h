#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

// The configuration mapping and its account records keep their key order (ordered_json).
using Json = nlohmann::ordered_json;

inline Json to_json(const QString& text) {
    return Json(text.toStdString());
}

// A stored value as text: a string as it stands, a number in decimal, a boolean as true/false,
// null as the empty text; anything else as its compact JSON.
QString value_text(const Json& value);

// The text of a record's field, or `missing` when the record is no mapping or lacks the field.
QString field_text(const Json& record, const char* key, const QString& missing = QString());

// Whether a record is a mapping holding `key`.
bool has_field(const Json& record, const char* key);

// How reading the stored account list text went.
enum class AccountsTextState {
    list,       // a list: its elements are the account records, as they stand
    unparsable, // no JSON text this program can keep unchanged
    not_a_list, // JSON whose top-level value is not a list
};

struct ParsedAccounts {
    AccountsTextState state = AccountsTextState::list;
    Json accounts = Json::array(); // the list, or an empty list when the text gave none
};

// Reads the account list from its stored text. Any JSON layout is accepted, and each record's keys
// keep their order. Text that could not be written back unchanged counts as unparsable: a repeated
// key in a mapping (one value would be lost), a number beyond the range of a double or a whole
// number beyond 64 bits (it would change its kind or value), and nesting deeper than
// MAX_JSON_DEPTH (writing it back would exhaust the stack). A single-pass reader takes the common
// text; whatever it is not sure of goes to nlohmann's parser, which decides as before.
ParsedAccounts parse_accounts_json(std::string_view text);
// The same for the text held as UTF-16: the reading of its UTF-8 form.
ParsedAccounts parse_accounts_json(QStringView text);
inline constexpr std::size_t MAX_JSON_DEPTH = 512;

// A yes/no setting of the configuration: absent counts as on; a number is on unless 0, a text
// unless empty; anything else (null, a list) is off.
bool config_flag(const Json& config, const char* key);

// The stored text form of the account list: 4-space indent, keys in their own order, every
// character outside U+0020..U+007E as a lower-case \u escape: byte for byte nlohmann's
// dump(4, ' ', true), and nlohmann's type_error where a string is not valid UTF-8.
std::string accounts_json_text(const Json& accounts);
// The same text in UTF-16, as the store keeps it. Room for expected_size characters (the size of
// the text stored before, say) is made at once, so that a long list is not copied as it grows. The
// text is written into the memory of `room` (a text no longer needed): a long list's text then
// needs no memory that has not been used before.
QString accounts_json_utf16_text(const Json& accounts, qsizetype expected_size = 0, QString room = QString());

// Whether `text` is the stored text form of the list, told without building that text (a save
// that leaves the list as it is stored needs no copy of it). False also where the text form is
// nlohmann's alone to write (a string that is not valid UTF-8).
bool is_accounts_json_text(const Json& accounts, const QString& text);

// The two ways to each text form, for the tests that hold them to each other.
namespace json_text_detail {

// The fast reader alone: nothing where it leaves the text to nlohmann.
std::optional<ParsedAccounts> fast_parse_accounts_json(std::string_view text);
// The same over UTF-16 units; it takes ASCII text only.
std::optional<ParsedAccounts> fast_parse_accounts_json(QStringView text);
// nlohmann's parser with the checks above.
ParsedAccounts nlohmann_parse_accounts_json(std::string_view text);
// The fast writer alone: nothing where it leaves the value to nlohmann's dump.
std::optional<std::string> fast_accounts_json_text(const Json& accounts);
// Equal, and of the same kind at every place: nlohmann's == takes 1 (unsigned), 1 (signed) and 1.0
// for one value.
bool same_document(const Json& a, const Json& b);

} // namespace json_text_detail
