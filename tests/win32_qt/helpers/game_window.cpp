// Stand-in for the game, installed in a test's game folder as gta_sa.exe. It opens a window titled
// like the game's, puts it in front, and appends one line per event to events.txt beside itself:
// "char <code>", "keydown <key>" and "keyup <key>" for every WM_CHAR, WM_KEYDOWN and WM_KEYUP it
// receives (not translated: each message is recorded exactly as it arrived), "minimized" when the
// window is minimised, "window" once it is shown, "ready" once it is in front, and which window
// took the front from it when it loses it. With --stubborn it ignores WM_CLOSE, as a
// game that does not answer a polite close request.
#include <windows.h>

#include <filesystem>
#include <string>

namespace {

std::wstring events_path;
bool stubborn = false;

void record(const std::string& line) {
    const HANDLE file = CreateFileW(events_path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    switch (message) {
    case WM_CHAR:
        record("char " + std::to_string(w_param));
        return 0;
    case WM_KEYDOWN:
        record("keydown " + std::to_string(w_param));
        return 0;
    case WM_KEYUP:
        record("keyup " + std::to_string(w_param));
        return 0;
    case WM_SIZE:
        if (w_param == SIZE_MINIMIZED)
            record("minimized");
        break;
    case WM_ACTIVATE:
        if (LOWORD(w_param) == WA_INACTIVE) {
            wchar_t title[128] = L"", class_name[128] = L"";
            HWND other = GetForegroundWindow();
            GetWindowTextW(other, title, 128);
            GetClassNameW(other, class_name, 128);
            std::wstring text = std::wstring(L"deactivated for ") + class_name + L" / " + title;
            std::string narrow;
            for (wchar_t c : text)
                narrow += c < 128 ? char(c) : '?';
            record(narrow);
        }
        break;
    case WM_CLOSE:
        if (stubborn)
            return 0;
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, w_param, l_param);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; ++i)
        stubborn = stubborn || std::wstring(argv[i]) == L"--stubborn";
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), DWORD(self.size())));
    events_path = (std::filesystem::path(self).parent_path() / L"events.txt").wstring();

    WNDCLASSW window_class{};
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"VantorelGameStandIn";
    RegisterClassW(&window_class);
    HWND window = CreateWindowExW(0, window_class.lpszClassName, L"GTA: San Andreas", WS_OVERLAPPEDWINDOW, 20, 20, 640,
                                  480, nullptr, nullptr, window_class.hInstance, nullptr);
    if (window == nullptr)
        return 2;
    ShowWindow(window, SW_SHOWNORMAL);
    record("window");
    for (int i = 0; i < 500 && GetForegroundWindow() != window; ++i) {
        SetForegroundWindow(window);
        Sleep(20);
    }
    record(GetForegroundWindow() == window ? "ready" : "not in front");

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
