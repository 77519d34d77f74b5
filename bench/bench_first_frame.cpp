// Start to the first frame with stored account lists of several sizes, each start paired in the
// same round with the start of an empty Qt window of the same size (the floor), and an accepted
// table edit with its save on the larger lists.
//   bench_first_frame [--accounts 10,1000,10000] [--rounds 5] [--edits 20] [--edit-accounts 1000,10000]
//                     [--valgrind-accounts 10,1000,10000] [--no-valgrind]
// Each start is a new process (bench_first_frame_floor, bench_first_frame_window) with its own
// throw-away settings store; the time runs from the spawn to the moment the child has put its
// first frame on the screen, and the child leaves right there. Peak memory is the child's peak
// resident set as the child itself reads it then, and its page faults are its count at that
// moment. When valgrind is on the PATH, one more start of each kind runs under callgrind for its
// instruction count, which does not depend on the machine's load. Pin it to otherwise idle cores
// for the wall times, e.g. `taskset -c 0,1 build-bench/bench/bench_first_frame`.
#include "bench_accounts.h"
#include "utils/json_text.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Options {
    std::vector<int> accounts{10, 1000, 10000};
    std::vector<int> valgrind_accounts{10, 1000, 10000};
    std::vector<int> edit_accounts{1000, 10000};
    int rounds = 5;
    int edits = 20;
    bool valgrind = true;
};

struct Run {
    bool ok = false;
    double first_frame_ms = 0;
    double peak_mib = 0;
    double page_faults = 0;
    std::string out;
    std::string err;
};

long long monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

std::vector<int> parse_list(const char* text) {
    std::vector<int> values;
    for (const QString& part : QString::fromLatin1(text).split(QLatin1Char(','), Qt::SkipEmptyParts))
        values.push_back(part.toInt());
    return values;
}

std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(got));
    close(fd);
    return text;
}

// Runs one child to its end in the folder given, its standard output and error collected.
Run run_child(const std::vector<std::string>& command, const char* folder) {
    Run run;
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    posix_spawn_file_actions_addchdir_np(&actions, folder);
    std::vector<char*> argv;
    for (const std::string& part : command)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const long long start = monotonic_ns();
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(spawned));
        return run;
    }
    // Standard error is small (valgrind's summary); read it after standard output is closed.
    run.out = read_all(out_pipe[0]);
    run.err = read_all(err_pipe[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const std::size_t mark = run.out.find("first_frame_ns ");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || mark == std::string::npos) {
        std::fprintf(stderr, "%s failed (status %d):\n%s%s\n", argv[0], status, run.out.c_str(), run.err.c_str());
        return run;
    }
    run.first_frame_ms = double(std::stoll(run.out.substr(mark + 15)) - start) / 1e6;
    const std::size_t peak = run.out.find("peak_kib ");
    run.peak_mib = double(peak != std::string::npos ? std::stoll(run.out.substr(peak + 9)) : usage.ru_maxrss) / 1024.0;
    const std::size_t faults = run.out.find("page_faults ");
    run.page_faults = double(faults != std::string::npos ? std::stoll(run.out.substr(faults + 12)) : usage.ru_minflt);
    run.ok = true;
    return run;
}

// A private home for the children: the settings store with `count` accounts, the streak already
// counted today (so a start finds it as a start later in the day does), and the key folder.
class Store {
public:
    explicit Store(int count) {
        const QString config = dir_.path() + QStringLiteral("/config");
        QDir().mkpath(config + QStringLiteral("/SampVantorel"));
        file_ = config + QStringLiteral("/SampVantorel/UserData.conf");
        text_ = QString::fromStdString(accounts_json_text(bench_accounts(count)));
        write();
        home_ = dir_.path().toStdString();
        config_ = config.toStdString();
    }
    // Puts the list back as it was (an edit run renames an account).
    void write() const {
        QFile::remove(file_);
        QSettings store(file_, QSettings::IniFormat);
        store.setValue(QStringLiteral("samp_path"), QStringLiteral("C:\\Games\\GTA San Andreas"));
        store.setValue(QStringLiteral("accounts_json"), text_);
        store.setValue(QStringLiteral("delay"), 20);
        store.setValue(QStringLiteral("auto_sleep"), true);
        store.setValue(QStringLiteral("minimize_after_login"), true);
        store.setValue(QStringLiteral("theme_color"), QStringLiteral("#4a90e2"));
        store.setValue(QStringLiteral("last_streak_date"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        store.setValue(QStringLiteral("streak_count"), 3);
        store.sync();
    }
    void enter() const {
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        setenv("APPDATA", home_.c_str(), 1);
    }

private:
    QTemporaryDir dir_;
    QString file_;
    QString text_;
    std::string home_;
    std::string config_;
};

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The medians of `rounds` rounds, each starting the floor and then the other program (after
// `before_other`), or nothing when a start failed.
struct Paired {
    double floor_ms, other_ms, floor_mib, other_mib, floor_faults, other_faults;
};
std::optional<Paired> paired_starts(const std::string& floor, const std::string& other, int rounds, const char* folder,
                                    const std::function<void()>& before_other) {
    std::vector<double> floor_ms, other_ms, floor_mib, other_mib, floor_faults, other_faults;
    for (int round = 0; round < rounds; ++round) {
        const Run f = run_child({floor}, folder);
        before_other();
        const Run o = run_child({other}, folder);
        if (!f.ok || !o.ok)
            return std::nullopt;
        floor_ms.push_back(f.first_frame_ms);
        other_ms.push_back(o.first_frame_ms);
        floor_mib.push_back(f.peak_mib);
        other_mib.push_back(o.peak_mib);
        floor_faults.push_back(f.page_faults);
        other_faults.push_back(o.page_faults);
    }
    return Paired{median(floor_ms),  median(other_ms),     median(floor_mib),
                  median(other_mib), median(floor_faults), median(other_faults)};
}

std::optional<double> callgrind_instructions(std::vector<std::string> command, const char* folder,
                                             const std::vector<std::string>& options = {}) {
    std::vector<std::string> full{"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"};
    full.insert(full.end(), options.begin(), options.end());
    full.insert(full.end(), command.begin(), command.end());
    const Run run = run_child(full, folder);
    static const QRegularExpression collected(QStringLiteral("Collected : ([0-9]+)"));
    const QRegularExpressionMatch match = collected.match(QString::fromStdString(run.err));
    if (!run.ok || !match.hasMatch())
        return std::nullopt;
    return match.captured(1).toDouble();
}

bool on_path(const char* program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return false;
    for (const QString& folder : QString::fromLocal8Bit(path).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (access((folder + QLatin1Char('/') + QLatin1String(program)).toLocal8Bit().constData(), X_OK) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : "";
        if (arg == "--accounts")
            options.accounts = parse_list(next), ++i;
        else if (arg == "--valgrind-accounts")
            options.valgrind_accounts = parse_list(next), ++i;
        else if (arg == "--edit-accounts")
            options.edit_accounts = parse_list(next), ++i;
        else if (arg == "--rounds")
            options.rounds = std::max(1, std::atoi(next)), ++i;
        else if (arg == "--edits")
            options.edits = std::max(1, std::atoi(next)), ++i;
        else if (arg == "--no-valgrind")
            options.valgrind = false;
        else {
            std::fprintf(stderr,
                         "usage: %s [--accounts 10,1000,10000] [--rounds 5] [--edits 20] "
                         "[--edit-accounts 1000,10000] [--valgrind-accounts 10,1000,10000] [--no-valgrind]\n",
                         argv[0]);
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.svg=false;qt.qpa.*=false");
    const std::string floor = VANTOREL_BENCH_FLOOR;
    const std::string text_floor = VANTOREL_BENCH_TEXT_FLOOR;
    const std::string window = VANTOREL_BENCH_WINDOW;
    // The program finds its icons in the folder it starts in.
    const char* folder = VANTOREL_SOURCE_DIR;

    std::printf("Start to first frame (QT_QPA_PLATFORM=%s), median of %d rounds, each round the floor and\n"
                "the program started one after the other\n\n",
                qgetenv("QT_QPA_PLATFORM").constData(), options.rounds);
    std::printf("%9s %10s %10s %7s %9s %10s %10s %7s %13s %13s\n", "accounts", "floor ms", "window ms", "ratio",
                "vs first", "floor MiB", "window MiB", "ratio", "floor faults", "window faults");
    std::optional<double> first_window;
    for (int count : options.accounts) {
        const Store store(count);
        store.enter();
        const std::optional<Paired> run = paired_starts(floor, window, options.rounds, folder, [&] { store.write(); });
        if (!run)
            return 1;
        const double fm = run->floor_ms, wm = run->other_ms;
        if (!first_window)
            first_window = wm;
        std::printf("%9d %10.1f %10.1f %6.2fx %8.2fx %10.1f %10.1f %6.2fx %13.0f %13.0f\n", count, fm, wm, wm / fm,
                    wm / *first_window, run->floor_mib, run->other_mib, run->other_mib / run->floor_mib,
                    run->floor_faults, run->other_faults);
        std::fflush(stdout);
    }
    {
        // What showing any text costs before the window's own work: the fonts' set-up.
        const std::optional<Paired> run = paired_starts(floor, text_floor, options.rounds, folder, [] {});
        if (!run)
            return 1;
        std::printf("%9s %10.1f %10.1f %6.2fx %9s %10.1f %10.1f %6.2fx %13.0f %13.0f   (the floor showing one word)\n",
                    "text", run->floor_ms, run->other_ms, run->other_ms / run->floor_ms, "", run->floor_mib,
                    run->other_mib, run->other_mib / run->floor_mib, run->floor_faults, run->other_faults);
        std::fflush(stdout);
    }

    if (options.valgrind && on_path("valgrind") && !options.valgrind_accounts.empty()) {
        std::printf("\nInstructions to the first frame (valgrind --tool=callgrind)\n");
        std::printf("%9s %14s %14s %7s %9s\n", "accounts", "floor", "window", "ratio", "vs first");
        const std::optional<double> floor_count = callgrind_instructions({floor}, folder);
        std::optional<double> first_count;
        for (int count : options.valgrind_accounts) {
            const Store store(count);
            store.enter();
            const std::optional<double> window_count = callgrind_instructions({window}, folder);
            if (!floor_count || !window_count)
                return 1;
            if (!first_count)
                first_count = window_count;
            std::printf("%9d %14.0f %14.0f %6.2fx %8.2fx\n", count, *floor_count, *window_count,
                        *window_count / *floor_count, *window_count / *first_count);
            std::fflush(stdout);
        }
        // What showing any text costs before the window's own work: the fonts' set-up.
        const std::optional<double> text_count = callgrind_instructions({text_floor}, folder);
        if (!text_count)
            return 1;
        std::printf("%9s %14.0f %14.0f %6.2fx   (the floor showing one word)\n", "text", *floor_count, *text_count,
                    *text_count / *floor_count);
        std::fflush(stdout);
    } else if (options.valgrind && !on_path("valgrind")) {
        std::printf("\n(valgrind is not on the PATH: no instruction counts)\n");
    }

    if (!options.edit_accounts.empty()) {
        std::printf("\nAn accepted nickname edit with its save and the repaint, %d edits after the first frame\n",
                    options.edits);
        std::printf("%9s %11s %11s\n", "accounts", "median ms", "max ms");
        for (int count : options.edit_accounts) {
            const Store store(count);
            store.enter();
            const Run run = run_child({window, "--edit", std::to_string(options.edits)}, folder);
            double median_ms = 0, max_ms = 0;
            const std::size_t mark = run.out.find("edit_ms median ");
            if (!run.ok || mark == std::string::npos ||
                std::sscanf(run.out.c_str() + mark, "edit_ms median %lf max %lf", &median_ms, &max_ms) != 2)
                return 1;
            std::printf("%9d %11.2f %11.2f\n", count, median_ms, max_ms);
            std::fflush(stdout);
        }
        if (options.valgrind && on_path("valgrind")) {
            // Only the edits are counted: collection is on inside the function that makes them.
            const int edits = 5;
            std::printf("\nInstructions of one such edit (valgrind --tool=callgrind, %d edits)\n", edits);
            std::printf("%9s %14s\n", "accounts", "per edit");
            for (int count : options.edit_accounts) {
                const Store store(count);
                store.enter();
                const std::optional<double> total =
                    callgrind_instructions({window, "--edit", std::to_string(edits)}, folder,
                                           {"--collect-atstart=no", "--toggle-collect=*time_edits*"});
                if (!total)
                    return 1;
                std::printf("%9d %14.0f\n", count, *total / edits);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
