#include "utils/json_text.h"

QString value_text(const Json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return QString();
    return QString::fromStdString(value.dump());
}

bool has_field(const Json& record, const char* key) { return record.is_object() && record.contains(key); }

QString field_text(const Json& record, const char* key, const QString& missing) {
    if (!has_field(record, key))
        return missing;
    return value_text(record.at(key));
}

std::string accounts_json_text(const Json& accounts) {
    // ensure_ascii escapes everything above U+007E; DEL is escaped as well since dump() escapes
    // control characters only below U+0020.
    std::string text = accounts.dump(4, ' ', true, Json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\x7f')
            out += "\\u007f";
        else
            out += c;
    }
    return out;
}
