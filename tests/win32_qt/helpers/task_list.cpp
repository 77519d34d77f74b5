// Stand-in for the system's tasklist, for the one query the program makes:
//   tasklist /fi "imagename eq <name>" /fo csv /nh
// Wine's own tasklist prints nothing for that filter. When tasklist_output.txt lies beside this
// program, its bytes are printed as they stand (recorded output of the real tool); otherwise the
// running processes of that image name are listed the way Windows' tasklist lists them, from the
// system's real process list, or Windows' own line for no match.
#include <windows.h>

#include <tlhelp32.h> // needs the types of windows.h

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::wstring lower(std::wstring text) {
    for (auto& c : text)
        c = wchar_t(std::towlower(c));
    return text;
}

std::string utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

void print(const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), DWORD(text.size()), &written, nullptr);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), DWORD(self.size())));
    const std::filesystem::path recorded = std::filesystem::path(self).parent_path() / L"tasklist_output.txt";
    if (std::ifstream in{recorded, std::ios::binary}) {
        print(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        return 0;
    }

    std::wstring image;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::wstring filter = lower(argv[i + 1]);
        if (lower(argv[i]) == L"/fi" && filter.rfind(L"imagename eq ", 0) == 0)
            image = filter.substr(13);
    }
    std::string out;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    if (snapshot != INVALID_HANDLE_VALUE && Process32FirstW(snapshot, &entry)) {
        do {
            if (!image.empty() && lower(entry.szExeFile) != image)
                continue;
            out.append("\"").append(utf8(entry.szExeFile)).append("\",\"");
            out.append(std::to_string(entry.th32ProcessID)).append("\",\"Console\",\"1\",\"10,240 K\"\r\n");
        } while (Process32NextW(snapshot, &entry));
    }
    if (snapshot != INVALID_HANDLE_VALUE)
        CloseHandle(snapshot);
    print(out.empty() ? "INFO: No tasks are running which match the specified criteria.\r\n" : out);
    return 0;
}
