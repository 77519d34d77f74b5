// The Win32 desktop under a real window system: the foreground program test, posted characters and
// Enter, posting to a window that is gone, minimising, the F9 state and the DPI request.
#include "platform/desktop.h"
#include "platform/platform_error.h"
#include "platform/program_name.h"
#include "test_support.h"

#include <windows.h>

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

    // Minimising acts on the game only.
    CHECK(!IsIconic(window));
    minimize_game_in_front(desktop);
    Sleep(100);
    CHECK_EQ(bool(IsIconic(window)), program.is_game);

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
    return check::finish();
}
