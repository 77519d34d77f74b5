// The Win32 desktop under a real window system: the foreground program test, posted characters and
// Enter, posting to a window that is gone, minimising, the F9 state, the DPI request and the box of
// a failed start. What the window system does not show (the show command, the key state's bits,
// the process access asked for) is read from the arguments the layer passes to its call tables.
#include "platform/desktop.h"
#include "platform/failure_box.h"
#include "platform/platform_error.h"
#include "platform/program_name.h"
#include "platform/win32_api.h"
#include "replaced_entry.h"
#include "test_support.h"

#include <windows.h>

#include <psapi.h>

#include <vector>

namespace {

using platform::Desktop;
using platform::WindowHandle;

WindowHandle handle_of(HWND window) {
    return reinterpret_cast<WindowHandle>(window);
}

// The game test and the minimising as the automation combines them: only the game's window, and
// only while it is in front, is minimised.
bool game_in_front(Desktop& desktop) {
    const auto path = desktop.foreground_program_path();
    return path && platform::is_game_program_path(*path);
}

void minimize_game_in_front(Desktop& desktop) {
    if (game_in_front(desktop))
        desktop.minimize(desktop.foreground_window());
}

// The show commands the layer passed, in order.
std::vector<int> show_commands;
BOOL WINAPI recording_show_window(HWND window, int command) {
    show_commands.push_back(command);
    return ShowWindow(window, command);
}

void test_interface_loaded() {
    Desktop& desktop = platform::system_desktop();
    CHECK(desktop.available());
    CHECK(platform::registry_interface_available());
    // Nobody presses keys on this desktop.
    CHECK(!desktop.f9_state());
}

struct ProgramCase {
    const wchar_t* file_name;
    bool is_game;
};

void test_foreground_program(const ProgramCase& program) {
    Desktop& desktop = platform::system_desktop();
    test::TempDir folder(L"fg");
    const std::wstring copy = test::copy_of_self(folder, program.file_name);
    const std::wstring title = std::wstring(L"front ") + program.file_name;
    test::Child child(copy, test::window_arguments(title, L"polite"));
    HWND window = test::wait_for_window(title);
    CHECK(window != nullptr);
    if (window == nullptr)
        return;
    CHECK(test::bring_to_front(window));

    CHECK_EQ(desktop.foreground_window(), handle_of(window));
    const auto path = desktop.foreground_program_path();
    CHECK(path.has_value());
    if (path) {
        CHECK_EQ(test::utf8(test::file_name_of(test::wide(*path))), test::utf8(program.file_name));
        CHECK_EQ(platform::is_game_program_path(*path), program.is_game);
    }

    // Minimising acts on the game only, with SW_MINIMIZE (SW_SHOWMINNOACTIVE would leave the game
    // the active window on Windows; wine keeps a minimised window in front either way, so the
    // command itself is read).
    CHECK(!IsIconic(window));
    show_commands.clear();
    {
        ReplacedEntry show(platform::win32::window_api().show_window, recording_show_window);
        minimize_game_in_front(desktop);
    }
    Sleep(100);
    CHECK_EQ(bool(IsIconic(window)), program.is_game);
    CHECK(show_commands == (program.is_game ? std::vector<int>{SW_MINIMIZE} : std::vector<int>{}));

    PostMessageW(window, WM_CLOSE, 0, 0);
    CHECK(child.ended_within(10000));
}

void test_foreground_programs() {
    const ProgramCase cases[] = {
        {L"gta_sa.exe", true},       {L"GTA_SA.EXE", true},      {L"Gta_Sa.Exe", true},
        {L"xgta_sa.exe.exe", false}, {L"gta_sa.exe.exe", false}, {L"gta_sa.exe2.exe", false},
    };
    for (const auto& program : cases) {
        std::printf("  program %s\n", test::utf8(program.file_name).c_str());
        test_foreground_program(program);
    }
}

// Every message the recording window receives, in order.
struct Received {
    UINT message;
    WPARAM w_param;
    LPARAM l_param;
    bool operator==(const Received&) const = default;
};
std::vector<Received> received;
constexpr UINT END_OF_TEST = WM_APP + 1;

LRESULT CALLBACK recording_procedure(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    if (message == WM_CHAR || message == WM_KEYDOWN || message == WM_KEYUP || message == END_OF_TEST)
        received.push_back({message, w_param, l_param});
    return DefWindowProcW(window, message, w_param, l_param);
}

void pump_until_end_of_test() {
    for (int i = 0; i < 500; ++i) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Not translated: the posted WM_CHAR and key messages must arrive exactly as sent.
            DispatchMessageW(&message);
            if (message.message == END_OF_TEST)
                return;
        }
        Sleep(10);
    }
}

void test_posted_characters_and_enter() {
    Desktop& desktop = platform::system_desktop();
    HWND window = test::open_window(L"recording");
    CHECK(window != nullptr);
    received.clear();

    // ASCII, a Romanian letter, and a character above U+FFFF posted as one message.
    const std::u32string text = U"aZ 9ș\U0001F600!";
    for (char32_t character : text)
        desktop.post_char(handle_of(window), character);
    desktop.post_enter(handle_of(window), true);
    desktop.post_enter(handle_of(window), false);
    PostMessageW(window, END_OF_TEST, 0, 0);
    pump_until_end_of_test();

    std::vector<Received> expected;
    for (char32_t character : text)
        expected.push_back({WM_CHAR, WPARAM(character), 0});
    expected.push_back({WM_KEYDOWN, VK_RETURN, 0});
    expected.push_back({WM_KEYUP, VK_RETURN, 0});
    expected.push_back({END_OF_TEST, 0, 0});
    CHECK_EQ(received.size(), expected.size());
    for (std::size_t i = 0; i < expected.size() && i < received.size(); ++i) {
        if (!(received[i] == expected[i]))
            check::fail(__FILE__, __LINE__,
                        "message " + std::to_string(i) + ": got " + std::to_string(received[i].message) + "/" +
                            std::to_string(received[i].w_param) + "/" + std::to_string(received[i].l_param) +
                            ", expected " + std::to_string(expected[i].message) + "/" +
                            std::to_string(expected[i].w_param) + "/" + std::to_string(expected[i].l_param));
    }
    DestroyWindow(window);
}

void test_posting_to_a_destroyed_window_fails() {
    Desktop& desktop = platform::system_desktop();
    HWND window = test::open_window(L"gone");
    DestroyWindow(window);
    CHECK(!IsWindow(window));

    bool char_failed = false;
    try {
        desktop.post_char(handle_of(window), U'a');
    } catch (const platform::PlatformError& error) {
        char_failed = true;
        CHECK_EQ(error.code(), long(ERROR_INVALID_WINDOW_HANDLE));
        CHECK_EQ(std::string(error.what()), test::system_text(ERROR_INVALID_WINDOW_HANDLE));
        CHECK(!std::string(error.what()).empty());
    }
    CHECK(char_failed);

    bool enter_failed = false;
    try {
        desktop.post_enter(handle_of(window), true);
    } catch (const platform::PlatformError& error) {
        enter_failed = true;
        CHECK_EQ(error.code(), long(ERROR_INVALID_WINDOW_HANDLE));
    }
    CHECK(enter_failed);
}

void test_own_window_in_front_is_not_the_game() {
    Desktop& desktop = platform::system_desktop();
    HWND window = test::open_window(L"own");
    CHECK(test::bring_to_front(window));
    const auto path = desktop.foreground_program_path();
    CHECK(path.has_value());
    CHECK(path && !platform::is_game_program_path(*path));
    minimize_game_in_front(desktop);
    CHECK(!IsIconic(window));
    DestroyWindow(window);
}

int process_dpi_awareness() {
    HRESULT(WINAPI * get_awareness)(HANDLE, int*) = nullptr;
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    if (shcore != nullptr)
        get_awareness = reinterpret_cast<decltype(get_awareness)>(
            reinterpret_cast<void*>(GetProcAddress(shcore, "GetProcessDpiAwareness")));
    int awareness = -1;
    if (get_awareness == nullptr || get_awareness(nullptr, &awareness) != S_OK)
        check::fail(__FILE__, __LINE__, "cannot read the process's DPI awareness");
    return awareness;
}

void test_dpi_request() {
    // An unaware process becomes system aware (1). A process the system has already made aware
    // answers access denied, which is ignored: its awareness stays as it was.
    const int before = process_dpi_awareness();
    platform::request_system_dpi_awareness();
    const int after = process_dpi_awareness();
    if (before == 0)
        CHECK_EQ(after, 1);
    else
        CHECK_EQ(after, before);
    // Asking again is answered with access denied and ignored as well.
    platform::request_system_dpi_awareness();
    CHECK_EQ(process_dpi_awareness(), after);
}

void send_key(WORD key, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = WORD(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
}

// A press of F9 that is over before the next reading still reads as pressed, once; a key held down
// reads as pressed at every reading.
void test_f9_pressed_and_released_between_readings() {
    Desktop& desktop = platform::system_desktop();
    CHECK(!desktop.f9_state());
    send_key(VK_F9, true);
    send_key(VK_F9, false);
    CHECK(desktop.f9_state());
    CHECK(!desktop.f9_state());

    send_key(VK_F9, true);
    CHECK(desktop.f9_state());
    CHECK(desktop.f9_state());
    send_key(VK_F9, false);
    CHECK(!desktop.f9_state());
}

// The state bits, as the system reports them: held now (0x8000), pressed since the last reading
// (0x0001), both, or neither; the key asked for is F9.
SHORT stubbed_key_state = 0;
std::vector<int> asked_keys;
SHORT WINAPI stub_async_key_state(int key) {
    asked_keys.push_back(key);
    return stubbed_key_state;
}

void test_f9_state_bits() {
    Desktop& desktop = platform::system_desktop();
    ReplacedEntry state(platform::win32::window_api().get_async_key_state, stub_async_key_state);
    const struct {
        SHORT state;
        bool pressed;
    } cases[] = {{0, false}, {0x0001, true}, {SHORT(0x8000), true}, {SHORT(0x8001), true}};
    for (const auto& row : cases) {
        stubbed_key_state = row.state;
        asked_keys.clear();
        std::printf("  state 0x%04x\n", unsigned(row.state) & 0xFFFF);
        CHECK_EQ(desktop.f9_state(), row.pressed);
        CHECK(asked_keys == std::vector<int>{VK_F9});
    }
}

// The foreground program's path: the foreground window, its process, opened for query and read
// access without inheritance, its main module's path, and the handle closed again on every way out
// once it was opened.
struct ProcessCalls {
    HWND foreground = nullptr;    // what GetForegroundWindow gives
    DWORD process_id = 0;         // what GetWindowThreadProcessId gives
    bool open_fails = false;      // OpenProcess refuses
    bool read_fails = false;      // GetModuleFileNameExW fails
    std::vector<std::string> log; // the calls, in order, with their arguments
} calls;
const HANDLE FAKE_PROCESS = reinterpret_cast<HANDLE>(0x4242);

HWND WINAPI stub_foreground_window() {
    calls.log.push_back("foreground");
    return calls.foreground;
}
DWORD WINAPI stub_window_process(HWND, DWORD* process_id) {
    calls.log.push_back("window process");
    *process_id = calls.process_id;
    return calls.process_id == 0 ? 0 : 1;
}
HANDLE WINAPI stub_open_process(DWORD access, BOOL inherit, DWORD process_id) {
    calls.log.push_back("open " + std::to_string(access) + " " + std::to_string(inherit) + " " +
                        std::to_string(process_id));
    return calls.open_fails ? nullptr : FAKE_PROCESS;
}
DWORD WINAPI stub_module_file_name(HANDLE process, HMODULE module, wchar_t* buffer, DWORD size) {
    calls.log.push_back(std::string("name ") + (process == FAKE_PROCESS ? "of the opened process" : "of another") +
                        (module == nullptr ? ", main module" : ", another module"));
    if (calls.read_fails || size < 64)
        return 0;
    const wchar_t path[] = L"C:\\Games\\GTA San Andreas\\gta_sa.exe";
    wcscpy(buffer, path);
    return DWORD(wcslen(path));
}
BOOL WINAPI stub_close_handle(HANDLE handle) {
    calls.log.push_back(handle == FAKE_PROCESS ? "close the opened process" : "close another handle");
    return TRUE;
}

void test_foreground_program_calls() {
    platform::win32::WindowApi& api = platform::win32::window_api();
    ReplacedEntry foreground(api.get_foreground_window, stub_foreground_window);
    ReplacedEntry window_process(api.get_window_thread_process_id, stub_window_process);
    ReplacedEntry open(api.open_process, stub_open_process);
    ReplacedEntry name(api.get_module_file_name_ex, stub_module_file_name);
    ReplacedEntry close(api.close_handle, stub_close_handle);
    const HWND window = reinterpret_cast<HWND>(0x1234);
    const std::string open_call =
        "open " + std::to_string(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ) + " 0 " + std::to_string(77);
    const std::string name_call = "name of the opened process, main module";
    const struct {
        const char* name;
        ProcessCalls given;
        bool has_path;
        std::vector<std::string> log;
    } cases[] = {
        {"no foreground window", {nullptr, 77, false, false, {}}, false, {"foreground"}},
        {"no process id", {window, 0, false, false, {}}, false, {"foreground", "window process"}},
        {"process refuses to open", {window, 77, true, false, {}}, false, {"foreground", "window process", open_call}},
        {"path cannot be read",
         {window, 77, false, true, {}},
         false,
         {"foreground", "window process", open_call, name_call, "close the opened process"}},
        {"the game",
         {window, 77, false, false, {}},
         true,
         {"foreground", "window process", open_call, name_call, "close the opened process"}},
    };
    for (const auto& row : cases) {
        std::printf("  %s\n", row.name);
        calls = row.given;
        const auto path = platform::system_desktop().foreground_program_path();
        CHECK_EQ(path.has_value(), row.has_path);
        if (path)
            CHECK_EQ(*path, std::string("C:\\Games\\GTA San Andreas\\gta_sa.exe"));
        CHECK_EQ(calls.log.size(), row.log.size());
        for (std::size_t i = 0; i < row.log.size() && i < calls.log.size(); ++i)
            CHECK_EQ(calls.log[i], row.log[i]);
    }
}

// The box of a start that cannot go on: the text and title given, an error icon and one OK
// button, no owner window, in front of other programs.
struct BoxCall {
    HWND owner;
    std::wstring text, title;
    UINT type;
};
std::vector<BoxCall> boxes;
int WINAPI recording_message_box(HWND owner, const wchar_t* text, const wchar_t* title, UINT type) {
    boxes.push_back({owner, text, title, type});
    return IDOK;
}

void test_failure_box() {
    ReplacedEntry box(platform::win32::system_api().message_box, recording_message_box);
    boxes.clear();
    platform::show_failure_box("SampVantorel", "APPDATA lipsește; ș 😀");
    CHECK_EQ(boxes.size(), std::size_t(1));
    if (boxes.empty())
        return;
    CHECK(boxes[0].owner == nullptr);
    CHECK_EQ(test::utf8(boxes[0].title), std::string("SampVantorel"));
    CHECK_EQ(test::utf8(boxes[0].text), std::string("APPDATA lipsește; ș 😀"));
    CHECK_EQ(boxes[0].type & MB_TYPEMASK, UINT(MB_OK));
    CHECK_EQ(boxes[0].type & MB_ICONMASK, UINT(MB_ICONERROR));
    CHECK_EQ(boxes[0].type & (MB_SETFOREGROUND | MB_TOPMOST), UINT(MB_SETFOREGROUND | MB_TOPMOST));
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 4 && std::wstring(argv[1]) == L"--window")
        return test::run_child_window(argv[2], argv[3]);

    test::register_window_class(recording_procedure);
    // As at the program's start-up: the DPI request comes before any window exists.
    check::run("DPI request", test_dpi_request);
    check::run("interface loaded", test_interface_loaded);
    check::run("foreground program", test_foreground_programs);
    check::run("own window in front is not the game", test_own_window_in_front_is_not_the_game);
    check::run("posted characters and Enter", test_posted_characters_and_enter);
    check::run("posting to a destroyed window fails", test_posting_to_a_destroyed_window_fails);
    check::run("F9 pressed and released between readings", test_f9_pressed_and_released_between_readings);
    check::run("F9 state bits", test_f9_state_bits);
    check::run("foreground program calls", test_foreground_program_calls);
    check::run("failure box", test_failure_box);
    return check::finish();
}
