// The stored account list read as the load reads it: never a crash, and whatever is taken as a
// list is written back in the stored text form (pure ASCII) and reads back as the same list. The
// fast reader and writer agree with nlohmann's wherever they take the text or value.
#include "utils/json_text.h"

#include <QLatin1String>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const ParsedAccounts parsed = parse_accounts_json(input);
    const ParsedAccounts reference = json_text_detail::nlohmann_parse_accounts_json(input);
    if (parsed.state != reference.state || !json_text_detail::same_document(parsed.accounts, reference.accounts))
        std::abort();
    // As the load reads it: the text in UTF-16, read as its UTF-8 form.
    const QString wide = QString::fromUtf8(input.data(), qsizetype(input.size()));
    const std::string wide_utf8 = wide.toStdString();
    const ParsedAccounts wide_reference = json_text_detail::nlohmann_parse_accounts_json(wide_utf8);
    const ParsedAccounts wide_parsed = parse_accounts_json(QStringView(wide));
    if (wide_parsed.state != wide_reference.state ||
        !json_text_detail::same_document(wide_parsed.accounts, wide_reference.accounts))
        std::abort();
    if (const auto wide_fast = json_text_detail::fast_parse_accounts_json(QStringView(wide))) {
        for (const QChar c : wide)
            if (c.unicode() >= 0x80)
                std::abort();
        if (wide_fast->state != wide_reference.state ||
            !json_text_detail::same_document(wide_fast->accounts, wide_reference.accounts))
            std::abort();
    }
    if (parsed.state != AccountsTextState::list) {
        if (!parsed.accounts.is_array() || !parsed.accounts.empty())
            std::abort();
        return 0;
    }
    const std::string text = accounts_json_text(parsed.accounts);
    if (text != parsed.accounts.dump(4, ' ', true))
        std::abort();
    for (unsigned char c : text)
        if (c > 0x7e || (c < 0x20 && c != '\n'))
            std::abort();
    const ParsedAccounts again = parse_accounts_json(text);
    if (again.state != AccountsTextState::list || again.accounts != parsed.accounts)
        std::abort();
    if (accounts_json_text(again.accounts) != text)
        std::abort();
    // The same text in UTF-16 as a save writes it, in an older text's memory too, and told against
    // the stored text without being written: its own text only.
    const QString wide_text = accounts_json_utf16_text(parsed.accounts);
    if (wide_text != QLatin1String(text.data(), qsizetype(text.size())) ||
        accounts_json_utf16_text(parsed.accounts, 0, QString(qsizetype(size % 64), QLatin1Char('#'))) != wide_text)
        std::abort();
    if (!is_accounts_json_text(parsed.accounts, wide_text))
        std::abort();
    QString changed = wide_text;
    const qsizetype at = qsizetype(size) % changed.size();
    changed[at] = QChar(changed[at].unicode() ^ 1);
    if (is_accounts_json_text(parsed.accounts, changed))
        std::abort();
    // The helpers the table uses on every record.
    for (const Json& record : parsed.accounts) {
        (void)field_text(record, "nickname");
        (void)has_field(record, "password");
    }
    return 0;
}
