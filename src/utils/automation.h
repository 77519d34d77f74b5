#pragma once

#include "platform/desktop.h"

#include <QString>

// Window and keystroke services of the login automation. Where the desktop is unavailable they
// do nothing or answer false and never touch it.

// True when the foreground window belongs to gta_sa.exe; false on any failure.
bool is_gta_active(platform::Desktop& desktop);

// Posts each character of text as a character message, pausing 20 to 50 ms (uniformly random)
// after every one. A failed post ends the loop and reaches the caller as platform::PlatformError.
void send_text_win32(platform::Desktop& desktop, platform::WindowHandle window, const QString& text);

// Posts Enter down, pauses 50 ms, posts Enter up. A failed post reaches the caller.
void send_enter_win32(platform::Desktop& desktop, platform::WindowHandle window);

// Minimises the foreground window when it belongs to the game. Failures are ignored.
void minimize_gta_window(platform::Desktop& desktop);

// True when F9 reads as pressed; false on any failure.
bool is_f9_pressed(platform::Desktop& desktop);
