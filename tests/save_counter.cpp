#include "save_counter.h"

#include <QDir>
#include <QFileInfo>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

SaveCounter::SaveCounter(const QString& settings_file) : file_name_(QFileInfo(settings_file).fileName()) {
    const QString folder = QFileInfo(settings_file).absolutePath();
    QDir().mkpath(folder);
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0)
        inotify_add_watch(fd_, folder.toLocal8Bit().constData(), IN_MOVED_TO | IN_CREATE);
}

SaveCounter::~SaveCounter() {
    if (fd_ >= 0)
        close(fd_);
}

void SaveCounter::drain() {
    if (fd_ < 0)
        return;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t length = read(fd_, buffer, sizeof buffer);
        if (length <= 0)
            return;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            if ((event->mask & (IN_MOVED_TO | IN_CREATE)) && event->len > 0 &&
                QString::fromLocal8Bit(event->name) == file_name_)
                ++count_;
            offset += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

int SaveCounter::count() {
    drain();
    return count_;
}

void SaveCounter::reset() {
    drain();
    count_ = 0;
}
