#include "recording_desktop.h"

#include "platform/platform_error.h"
#include "test_support.h"

#include <QDateTime>

#include <thread>

RecordingDesktop::RecordingDesktop() : started_ms_(QDateTime::currentMSecsSinceEpoch()) {}

qint64 RecordingDesktop::elapsed() const {
    return QDateTime::currentMSecsSinceEpoch() - started_ms_;
}

std::optional<std::string> RecordingDesktop::foreground_program_path() {
    ++foreground_program_queries;
    foreground_query_timers.append(firing_single_shot_interval());
    if (on_foreground_query)
        on_foreground_query();
    if (front_window == 0 || front_program.isEmpty())
        return std::nullopt;
    return front_program.toStdString();
}

void RecordingDesktop::post_char(platform::WindowHandle window, char32_t character) {
    if (fail_posts)
        throw platform::PlatformError(1400, "Invalid window handle.");
    events.append({Event::Char, window, character, elapsed(), 0, firing_single_shot_interval()});
}

void RecordingDesktop::post_enter(platform::WindowHandle window, bool key_down) {
    if (fail_posts)
        throw platform::PlatformError(1400, "Invalid window handle.");
    events.append(
        {key_down ? Event::EnterDown : Event::EnterUp, window, 0, elapsed(), 0, firing_single_shot_interval()});
}

void RecordingDesktop::minimize(platform::WindowHandle window) {
    events.append({Event::Minimize, window, 0, elapsed(), 0, firing_single_shot_interval()});
}

void RecordingDesktop::pause(std::chrono::milliseconds duration) {
    events.append({Event::Pause, 0, 0, elapsed(), duration.count(), firing_single_shot_interval()});
    if (real_pauses)
        std::this_thread::sleep_for(duration);
}

QString RecordingDesktop::text_posted_to(platform::WindowHandle window) const {
    QString text;
    for (const Event& event : events)
        if (event.kind == Event::Char && event.window == window)
            text += QString::fromUcs4(&event.character, 1);
    return text;
}

QList<RecordingDesktop::Event> RecordingDesktop::posts() const {
    QList<Event> result;
    for (const Event& event : events)
        if (event.kind != Event::Pause)
            result.append(event);
    return result;
}
