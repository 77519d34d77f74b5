// Stand-in for the SA-MP client, installed in a test's game folder as samp.exe. It records how it
// was started in launch.txt beside itself: its whole command line, its working folder and each
// argument, NUL-separated, in UTF-8, written to a temporary file first and then renamed so that a
// test never reads half a record. Then it starts the game the way the client does: the program
// named by HKCU\Software\SAMP\gta_sa_exe, in that program's folder, when that file is a real
// program and not an empty placeholder.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

std::wstring self_path() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), DWORD(path.size())));
    return path;
}

std::wstring current_directory() {
    std::wstring path(32768, L'\0');
    path.resize(GetCurrentDirectoryW(DWORD(path.size()), path.data()));
    return path;
}

std::wstring registered_game() {
    wchar_t value[32768];
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\SAMP", L"gta_sa_exe", RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return {};
    return value;
}

void start_game(const std::wstring& game) {
    std::error_code error;
    if (game.empty() || std::filesystem::file_size(game, error) == 0 || error)
        return;
    std::wstring line = L"\"" + game + L"\"";
    const std::wstring folder = std::filesystem::path(game).parent_path().wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(game.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                       &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::filesystem::path folder = std::filesystem::path(self_path()).parent_path();
    const std::filesystem::path part = folder / L"launch.part";
    {
        std::ofstream out(part, std::ios::binary);
        out << utf8(GetCommandLineW()) << '\0' << utf8(current_directory()) << '\0';
        for (int i = 0; i < argc; ++i)
            out << utf8(argv[i]) << '\0';
    }
    const bool recorded = MoveFileExW(part.c_str(), (folder / L"launch.txt").c_str(), MOVEFILE_REPLACE_EXISTING);
    start_game(registered_game());
    return recorded ? 0 : 1;
}
