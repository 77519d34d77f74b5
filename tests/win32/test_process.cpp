// Starting programs: the SA-MP client through CreateProcessW with exactly the arguments sent, no
// console window and none of the launcher's handles, the system's reason when it cannot start, the
// task-list capture and a real taskkill.
//
// The program doubles as its own stand-ins, chosen by the name it runs under: as samp.exe it writes
// its working folder and arguments to a file beside itself (and, asked to, signals an event by a
// handle value of the launcher's, which only works when it inherited that handle); as tasklist.exe
// it prints a CSV line naming the game, its arguments and a long tail, and some error output.
#include "platform/platform_error.h"
#include "platform/process.h"
#include "platform/win32_api.h"
#include "replaced_entry.h"
#include "test_support.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace {

std::wstring lower(std::wstring text) {
    for (auto& c : text)
        c = wchar_t(std::towlower(c));
    return text;
}

std::wstring folder_of(const std::wstring& path) {
    return std::filesystem::path(path).parent_path().wstring();
}

std::wstring current_directory() {
    std::wstring path(32768, L'\0');
    path.resize(GetCurrentDirectoryW(DWORD(path.size()), path.data()));
    return path;
}

// samp.exe stand-in: "<working folder>\0<argv[0]>\0<argv[1]>\0..." in UTF-8, written whole and
// then renamed, so the test never reads half a file.
int run_as_client(int argc, wchar_t** argv) {
    if (argc == 3 && std::wstring(argv[1]) == L"--signal-handle")
        SetEvent(reinterpret_cast<HANDLE>(std::wcstoull(argv[2], nullptr, 10)));
    const std::wstring folder = folder_of(test::self_path());
    const std::wstring part = folder + L"\\arguments.part";
    {
        std::ofstream out(std::filesystem::path(part), std::ios::binary);
        out << test::utf8(current_directory()) << '\0';
        for (int i = 0; i < argc; ++i)
            out << test::utf8(argv[i]) << '\0';
    }
    return MoveFileExW(part.c_str(), (folder + L"\\arguments.txt").c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}

constexpr int TASKLIST_TAIL_LINES = 20000;
constexpr DWORD TASKLIST_EXIT_CODE = 7;

std::string tasklist_output(const std::vector<std::string>& arguments) {
    std::string out = "\"GTA_SA.EXE\",\"4242\",\"Console\",\"1\",\"250,000 K\"\r\n";
    for (const auto& argument : arguments)
        out += "arg:" + argument + "\r\n";
    // Far more than a pipe holds: the reader must read while the program runs.
    for (int i = 0; i < TASKLIST_TAIL_LINES; ++i)
        out += "tail line " + std::to_string(i) + "\r\n";
    return out;
}

int run_as_tasklist(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(test::utf8(argv[i]));
    const std::string out = tasklist_output(arguments);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), DWORD(out.size()), &written, nullptr);
    const char error_text[] = "INFO: gta_sa.exe error output is not standard output\r\n";
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), error_text, sizeof error_text - 1, &written, nullptr);
    return int(TASKLIST_EXIT_CODE);
}

std::vector<std::string> split_nul(const std::string& text) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (auto end = text.find('\0'); end != std::string::npos; end = text.find('\0', start)) {
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::optional<std::string> wait_for_file(const std::wstring& path) {
    for (int i = 0; i < 400; ++i) {
        std::ifstream in(std::filesystem::path(path), std::ios::binary);
        if (in) {
            std::ostringstream content;
            content << in.rdbuf();
            return content.str();
        }
        Sleep(25);
    }
    return std::nullopt;
}

void test_client_receives_exact_arguments() {
    // Nicknames that the command-line quoting must carry through unchanged.
    const std::string nicknames[] = {
        "Dravik",  "Ion Popescu",    "tab\there",      "say \"hi\"", "back\\slash", "ends\\", "ends in space \\",
        "two\\\\", "quote\\\"after", "\\\\\"both\\\\", "\"",         "Ștefan 😀",    "",
    };
    test::TempDir folder(L"client");
    const std::wstring game_folder = folder.file(L"GTA San Andreas");
    std::filesystem::create_directories(game_folder);
    const std::wstring client = game_folder + L"\\samp.exe";
    CopyFileW(test::self_path().c_str(), client.c_str(), FALSE);
    const std::wstring result = game_folder + L"\\arguments.txt";

    for (const auto& nickname : nicknames) {
        std::printf("  nickname [%s]\n", nickname.c_str());
        DeleteFileW(result.c_str());
        const std::vector<std::string> argv = {test::utf8(client), "play.example.org:7777", "-n" + nickname};
        try {
            platform::start_detached(argv);
        } catch (const platform::PlatformError& error) {
            check::fail(__FILE__, __LINE__, std::string("start failed: ") + error.what());
            continue;
        }
        const auto written = wait_for_file(result);
        CHECK(written.has_value());
        if (!written)
            continue;
        const auto parts = split_nul(*written);
        CHECK_EQ(parts.size(), argv.size() + 1);
        if (parts.size() != argv.size() + 1)
            continue;
        // The client runs in the launcher's working folder, not in the game folder.
        CHECK_EQ(parts[0], test::utf8(current_directory()));
        for (std::size_t i = 0; i < argv.size(); ++i)
            CHECK_EQ(parts[i + 1], argv[i]);
    }
}

void test_missing_client_gives_the_system_reason() {
    test::TempDir folder(L"missing");
    const std::vector<std::vector<std::string>> missing = {
        {test::utf8(folder.file(L"samp.exe")), "play.example.org:7777", "-nDravik"},
        {test::utf8(folder.file(L"no folder\\samp.exe")), "play.example.org:7777", "-nDravik"},
    };
    for (const auto& argv : missing) {
        bool failed = false;
        try {
            platform::start_detached(argv);
        } catch (const platform::PlatformError& error) {
            failed = true;
            CHECK(error.code() == ERROR_FILE_NOT_FOUND || error.code() == ERROR_PATH_NOT_FOUND);
            CHECK_EQ(std::string(error.what()), test::system_text(DWORD(error.code())));
            CHECK(!std::string(error.what()).empty());
        }
        CHECK(failed);
    }
}

void test_tasklist_output_is_captured_whole() {
    test::TempDir folder(L"tasklist");
    test::copy_of_self(folder, L"tasklist.exe");
    // The stand-in sits in the working folder, which the system searches before its own folders.
    const std::wstring previous = current_directory();
    SetCurrentDirectoryW(folder.path().c_str());
    const std::vector<std::string> argv = {"tasklist", "/fi", "imagename eq gta_sa.exe", "/fo", "csv", "/nh"};
    try {
        const auto run = platform::run_captured(argv);
        CHECK_EQ(run.exit_code, int(TASKLIST_EXIT_CODE));
        const std::string expected = tasklist_output({argv.begin() + 1, argv.end()});
        CHECK_EQ(run.standard_output.size(), expected.size());
        CHECK(run.standard_output == expected);
    } catch (const platform::PlatformError& error) {
        check::fail(__FILE__, __LINE__, std::string("tasklist did not run: ") + error.what());
    }
    SetCurrentDirectoryW(previous.c_str());
}

void test_missing_tool_fails() {
    bool failed = false;
    try {
        platform::run_captured({"vantorel_no_such_tool", "/nh"});
    } catch (const platform::PlatformError& error) {
        failed = true;
        CHECK_EQ(error.code(), long(ERROR_FILE_NOT_FOUND));
        CHECK_EQ(std::string(error.what()), test::system_text(ERROR_FILE_NOT_FOUND));
    }
    CHECK(failed);
}

void test_taskkill_ends_the_game() {
    test::TempDir folder(L"taskkill");
    const std::wstring game = test::copy_of_self(folder, L"gta_sa.exe");

    // A game that closes when asked ends with the polite request.
    {
        test::Child polite(game, test::window_arguments(L"polite game", L"polite"));
        CHECK(test::wait_for_window(L"polite game") != nullptr);
        platform::start_detached({"taskkill", "/im", "gta_sa.exe"});
        CHECK(polite.ended_within(15000));
        CHECK_EQ(polite.exit_code(), DWORD(0));
    }
    // One that ignores the request is still running afterwards, and the forced end stops it.
    {
        test::Child stubborn(game, test::window_arguments(L"stubborn game", L"stubborn"));
        CHECK(test::wait_for_window(L"stubborn game") != nullptr);
        platform::start_detached({"taskkill", "/im", "gta_sa.exe"});
        CHECK(!stubborn.ended_within(2000));
        platform::start_detached({"taskkill", "/f", "/im", "gta_sa.exe"});
        CHECK(stubborn.ended_within(15000));
    }
}

// What the layer hands CreateProcessW.
struct CreateCall {
    std::wstring application;
    std::wstring command_line;
    BOOL inherit_handles;
    DWORD flags;
    bool own_environment;
    bool own_directory;
    DWORD startup_flags;
};
std::vector<CreateCall> create_calls;
BOOL WINAPI recording_create_process(const wchar_t* application, wchar_t* command_line,
                                     SECURITY_ATTRIBUTES* process_attributes, SECURITY_ATTRIBUTES* thread_attributes,
                                     BOOL inherit_handles, DWORD flags, void* environment, const wchar_t* directory,
                                     STARTUPINFOW* startup, PROCESS_INFORMATION* information) {
    create_calls.push_back({application != nullptr ? application : L"", command_line, inherit_handles, flags,
                            environment != nullptr, directory != nullptr, startup->dwFlags});
    return CreateProcessW(application, command_line, process_attributes, thread_attributes, inherit_handles, flags,
                          environment, directory, startup, information);
}

// The client gets no console window, inherits no handle and no standard streams, and runs with the
// launcher's own environment and working folder. The handle test is real: an inheritable event of
// the launcher's stays unsignalled, as the client cannot reach it by its value.
void test_client_gets_no_window_and_no_handles() {
    test::TempDir folder(L"handles");
    const std::wstring client = folder.file(L"samp.exe");
    CopyFileW(test::self_path().c_str(), client.c_str(), FALSE);
    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    const HANDLE event = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    CHECK(event != nullptr);

    create_calls.clear();
    {
        ReplacedEntry create(platform::win32::system_api().create_process, recording_create_process);
        const std::vector<std::string> argv = {test::utf8(client), "--signal-handle",
                                               std::to_string(reinterpret_cast<std::uintptr_t>(event))};
        try {
            platform::start_detached(argv);
        } catch (const platform::PlatformError& error) {
            check::fail(__FILE__, __LINE__, std::string("start failed: ") + error.what());
        }
    }
    CHECK(wait_for_file(folder.file(L"arguments.txt")).has_value());
    CHECK_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT));
    CloseHandle(event);

    CHECK_EQ(create_calls.size(), std::size_t(1));
    if (create_calls.empty())
        return;
    const CreateCall& call = create_calls[0];
    CHECK_EQ(call.flags, DWORD(CREATE_NO_WINDOW));
    CHECK_EQ(call.inherit_handles, FALSE);
    CHECK_EQ(call.startup_flags, DWORD(0));
    CHECK(!call.own_environment);
    CHECK(!call.own_directory);
    CHECK(call.application.empty());
    CHECK_EQ(test::utf8(call.command_line).rfind("\"" + test::utf8(client) + "\" --signal-handle ", 0), std::size_t(0));
}

// The task tools open no console window either: the captured query and the end commands alike.
void test_task_tools_get_no_window() {
    test::TempDir folder(L"tools");
    test::copy_of_self(folder, L"tasklist.exe");
    const std::wstring previous = current_directory();
    SetCurrentDirectoryW(folder.path().c_str());
    create_calls.clear();
    {
        ReplacedEntry create(platform::win32::system_api().create_process, recording_create_process);
        try {
            platform::run_captured({"tasklist", "/fi", "imagename eq gta_sa.exe", "/fo", "csv", "/nh"});
            platform::start_no_wait({"tasklist", "/nh"});
        } catch (const platform::PlatformError& error) {
            check::fail(__FILE__, __LINE__, std::string("tasklist did not run: ") + error.what());
        }
    }
    SetCurrentDirectoryW(previous.c_str());
    CHECK_EQ(create_calls.size(), std::size_t(2));
    for (const auto& call : create_calls)
        CHECK_EQ(call.flags, DWORD(CREATE_NO_WINDOW));
    Sleep(500); // the second one runs on its own; let it end before its folder goes
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring name = lower(test::file_name_of(test::self_path()));
    if (name == L"samp.exe")
        return run_as_client(argc, argv);
    if (name == L"tasklist.exe")
        return run_as_tasklist(argc, argv);
    if (argc >= 4 && std::wstring(argv[1]) == L"--window")
        return test::run_child_window(argv[2], argv[3]);

    check::run("client receives exact arguments", test_client_receives_exact_arguments);
    check::run("client gets no window and no handles", test_client_gets_no_window_and_no_handles);
    check::run("task tools get no window", test_task_tools_get_no_window);
    check::run("missing client gives the system reason", test_missing_client_gives_the_system_reason);
    check::run("tasklist output is captured whole", test_tasklist_output_is_captured_whole);
    check::run("missing tool fails", test_missing_tool_fails);
    check::run("taskkill ends the game", test_taskkill_ends_the_game);
    return check::finish();
}
