#include "utils/automation.h"

#include "platform/program_name.h"

#include <QList>
#include <QRandomGenerator>

#include <chrono>

using namespace std::chrono_literals;

bool is_gta_active(platform::Desktop& desktop) {
    if (!desktop.available())
        return false;
    try {
        const auto path = desktop.foreground_program_path();
        return path && platform::is_game_program_path(*path);
    } catch (...) {
        return false;
    }
}

void send_text_win32(platform::Desktop& desktop, platform::WindowHandle window, const QString& text) {
    if (!desktop.available())
        return;
    // One message per Unicode code point: characters above U+FFFF go as one WM_CHAR with the
    // whole code point, not as two surrogate halves.
    for (const char32_t code_point : text.toUcs4()) {
        desktop.post_char(window, code_point);
        const auto pause_us = QRandomGenerator::global()->bounded(20000, 50001);
        desktop.pause(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(pause_us)));
    }
}

void send_enter_win32(platform::Desktop& desktop, platform::WindowHandle window) {
    if (!desktop.available())
        return;
    desktop.post_enter(window, true);
    desktop.pause(50ms);
    desktop.post_enter(window, false);
}

void minimize_gta_window(platform::Desktop& desktop) {
    if (!desktop.available())
        return;
    try {
        if (is_gta_active(desktop))
            desktop.minimize(desktop.foreground_window());
    } catch (...) {
        // Minimising is a courtesy after the login: a window that cannot be minimised stays as it
        // is, without a word, and the login goes on.
    }
}

bool is_f9_pressed(platform::Desktop& desktop) {
    if (!desktop.available())
        return false;
    try {
        return desktop.f9_state();
    } catch (...) {
        return false;
    }
}
