#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// The configuration mapping and its account records keep their key order (ordered_json).
using Json = nlohmann::ordered_json;

inline Json to_json(const QString& text) { return Json(text.toStdString()); }

// A stored value as text: a string as it stands, a number in decimal, a boolean as true/false,
// null as the empty text; anything else as its compact JSON.
QString value_text(const Json& value);

// The text of a record's field, or `missing` when the record is no mapping or lacks the field.
QString field_text(const Json& record, const char* key, const QString& missing = QString());

// Whether a record is a mapping holding `key`.
bool has_field(const Json& record, const char* key);

// The stored text form of the account list: 4-space indent, keys in their own order, every
// character outside U+0020..U+007E as a lower-case \u escape.
std::string accounts_json_text(const Json& accounts);
