#pragma once

#include "platform/desktop.h"

#include <QList>
#include <QString>

#include <functional>

// A desktop double for tests: it says it is available, lets the test choose which window and
// program are in front and when F9 reads as pressed, and records every character and key posted,
// to which window, in order, with the time (ms since creation) of each post.
class RecordingDesktop : public platform::Desktop {
public:
    struct Event {
        enum Kind { Char, EnterDown, EnterUp, Minimize, Pause } kind;
        platform::WindowHandle window;
        char32_t character = 0;
        qint64 at_ms = 0;
        qint64 pause_ms = 0;
        int timer_ms = -1; // the interval of the single-shot timer whose step posted it
    };

    RecordingDesktop();

    // Test controls.
    bool is_available = true;
    platform::WindowHandle front_window = 1;
    QString front_program = QStringLiteral("C:\\Games\\GTA San Andreas\\gta_sa.exe");
    std::function<bool()> f9 = [] { return false; };
    std::function<void()> on_foreground_query; // called before each foreground-program read
    bool fail_posts = false;                   // every post throws, as to a destroyed window
    bool real_pauses = true;                   // pauses block like the real ones

    QList<Event> events;
    int foreground_program_queries = 0;
    QList<int> foreground_query_timers; // per foreground-program read, as Event::timer_ms

    // The characters posted (as text) to a window, in order.
    QString text_posted_to(platform::WindowHandle window) const;
    QList<Event> posts() const; // everything but pauses

    bool available() const override { return is_available; }
    platform::WindowHandle foreground_window() override { return front_window; }
    std::optional<std::string> foreground_program_path() override;
    void post_char(platform::WindowHandle window, char32_t character) override;
    void post_enter(platform::WindowHandle window, bool key_down) override;
    void minimize(platform::WindowHandle window) override;
    bool f9_state() override { return f9(); }
    void pause(std::chrono::milliseconds duration) override;

private:
    qint64 elapsed() const;
    qint64 started_ms_;
};
