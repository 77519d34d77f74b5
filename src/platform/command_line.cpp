#include "platform/command_line.h"

namespace platform {
namespace {

void append_quoted(std::wstring& line, const std::wstring& argument) {
    const bool needs_quotes = argument.empty() || argument.find_first_of(L" \t") != std::wstring::npos;
    if (needs_quotes)
        line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Backslashes in front of a quote are doubled, and the quote itself is escaped.
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    // Trailing backslashes are doubled only when a closing quote follows them.
    line.append(needs_quotes ? backslashes * 2 : backslashes, L'\\');
    if (needs_quotes)
        line += L'"';
}

} // namespace

std::wstring build_command_line(const std::vector<std::wstring>& arguments) {
    std::wstring line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            line += L' ';
        append_quoted(line, arguments[i]);
    }
    return line;
}

} // namespace platform
