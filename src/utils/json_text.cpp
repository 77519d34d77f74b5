#include "utils/json_text.h"

#include <cmath>
#include <vector>

QString value_text(const Json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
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
    if (!has_field(record, key))
        return missing;
    return value_text(record.at(key));
}

std::string accounts_json_text(const Json& accounts) {
    // ensure_ascii writes every character outside U+0020..U+007E (U+007F included) as a lower-case
    // \u escape, above U+FFFF as its two surrogates. A string that is not valid UTF-8 throws
    // instead of being written with replacement characters: the save then reports its failure.
    return accounts.dump(4, ' ', true);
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

} // namespace

ParsedAccounts parse_accounts_json(const std::string& text) {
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
