// One start measured by bench_first_frame: a process that comes up as far as its first frame,
// writes the monotonic clock of that moment to standard output and leaves at once, so that
// neither its wall time nor its instruction count includes the teardown.
//
// Built three times from this file: as the floor (an empty Qt window of the main window's size),
// as the text floor (the same window showing one word, which sets up the fonts as any window that
// shows text must) and as the program (the steps of main.cpp: core services, application, main
// window, show). With --edit N the program goes on after its first frame and times N accepted
// nickname edits, each with its save and the table's repaint, before it leaves.
//   bench_first_frame_floor [--smaps FILE]
//   bench_first_frame_text_floor [--smaps FILE]
//   bench_first_frame_window [--edit N] [--smaps FILE]
#ifdef VANTOREL_FIRST_FRAME_WINDOW
#include "account_store.h"
#include "ui_main.h"
#include "utils/startup.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>

#include <algorithm>
#include <optional>
#include <vector>
#endif

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>

#include <sys/resource.h>
#include <unistd.h>

namespace {

long long monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Calls back once, after the first paint of the watched window has been put on the screen: the
// call is queued from the paint, so it runs when the whole repaint pass with its flush is done.
class FirstFrame : public QObject {
public:
    FirstFrame(QWidget* window, std::function<void()> done) : done_(std::move(done)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { done_(); });
        }
        return false;
    }

private:
    std::function<void()> done_;
    bool seen_ = false;
};

// With --smaps FILE the child keeps a copy of its memory map at the first frame, to see what
// holds its resident memory.
const char* smaps_copy = nullptr;

[[noreturn]] void leave_now() {
    // The peak resident memory of this process (the driver's own figure of a child would also
    // count the driver's memory that the child shared until it started this program).
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr)
            if (std::strncmp(line, "VmHWM:", 6) == 0)
                std::printf("peak_kib %lld\n", std::atoll(line + 6));
        std::fclose(status);
    }
    // Each page of memory touched for the first time is a fault; on some machines (virtual ones
    // above all) these cost more than the instructions of the pages' contents.
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        std::printf("page_faults %ld\n", usage.ru_minflt + usage.ru_majflt);
    std::fflush(stdout);
    if (smaps_copy != nullptr) {
        if (FILE* in = std::fopen("/proc/self/smaps", "r")) {
            if (FILE* out = std::fopen(smaps_copy, "w")) {
                char buffer[4096];
                for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
                    std::fwrite(buffer, 1, got, out);
                std::fclose(out);
            }
            std::fclose(in);
        }
    }
    _exit(0);
}

void report_first_frame() {
    std::printf("first_frame_ns %lld\n", monotonic_ns());
}

#ifdef VANTOREL_FIRST_FRAME_WINDOW
// Edits the nickname of the middle row as a user's accepted edit does (the model's setData, which
// the table's editor ends in), then lets the event loop run the save's follow-ups and the repaint.
// Not inlined: the driver counts the instructions of this function alone under callgrind.
[[gnu::noinline]] void time_edits(DezeVazavuze& window, int count) {
    QAbstractItemModel* model = window.account_table->model();
    const int row = model->rowCount() / 2;
    const QModelIndex nickname = model->index(row, 1);
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        model->setData(nickname, QStringLiteral("Renamed_%1").arg(i % 2));
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty())
        std::printf("edit_ms median %.3f max %.3f\n", ms[ms.size() / 2], ms.back());
}
#endif

} // namespace

int main(int argc, char* argv[]) {
    [[maybe_unused]] int edits = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--edit") == 0)
            edits = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--smaps") == 0)
            smaps_copy = argv[i + 1];
    }
#ifdef VANTOREL_FIRST_FRAME_WINDOW
    try {
        init_core_services();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    QApplication app(argc, argv);
    std::optional<DezeVazavuze> window;
    window.emplace();
    FirstFrame first(&*window, [&] {
        report_first_frame();
        if (edits > 0)
            time_edits(*window, edits);
        leave_now();
    });
    window->show();
#else
    QApplication app(argc, argv);
    QWidget window;
    window.resize(900, 600);
#ifdef VANTOREL_FIRST_FRAME_TEXT_FLOOR
    const QLabel word(QStringLiteral("Conturi"), &window);
#endif
    FirstFrame first(&window, [] {
        report_first_frame();
        leave_now();
    });
    window.show();
#endif
    return app.exec();
}
