// Closing all game instances with the system's task tools: the red flash when no game runs, the
// polite and the forced end of processes named gta_sa that the test starts itself, the messages,
// and the start of a task tool found on the search path.
//
// The program's pattern "gta_sa" would match other runs' games on a shared machine, so the program
// under test meets stand-in pgrep and pkill first on its search path: they act only on the
// processes this test started and record how they were called. One test runs the real tools
// against a child of its own with a name no other process has.
#include "launch_fixture.h"
#include "style_sheet.h"

#include "platform/platform_error.h"
#include "platform/process.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The task-tool calls the program makes, as the stand-ins record them: limited to the processes
// of the user running the program.
const QString OWN_USER = QStringLiteral("-u %1").arg(::getuid());
const QString QUERY_CALL = QStringLiteral("pgrep %1 gta_sa").arg(OWN_USER);
const QString POLITE_END_CALL = QStringLiteral("pkill %1 gta_sa").arg(OWN_USER);
const QString FORCED_END_CALL = QStringLiteral("pkill -9 %1 gta_sa").arg(OWN_USER);

// Stand-in pgrep and pkill, first on this process's PATH while alive. Each appends "<tool>
// <arguments>" to a log, and looks only at the processes registered with add(): those whose
// command line lies in the test's own folder and whose name matches the pattern (the last
// argument). pgrep exits 0 when one matches; pkill sends TERM, or KILL after "-9", to each.
class StandInTools {
public:
    explicit StandInTools(const QTemporaryDir& children, const QStringList& tools = {"pgrep", "pkill"})
        : saved_path_(qgetenv("PATH")) {
        const QString log = dir_.path() + QStringLiteral("/calls.log");
        pids_ = dir_.path() + QStringLiteral("/pids");
        write_file(pids_, QByteArray());
        const QString common =
            QStringLiteral("#!/bin/sh\n"
                           "PATH=/usr/bin:/bin\n"
                           "printf '%s\\n' \"${0##*/} $*\" >> '%1'\n"
                           "for last in \"$@\"; do :; done\n"
                           "ours() {\n"
                           "    tr '\\000' '\\n' < \"/proc/$1/cmdline\" 2>/dev/null | grep -qF '%2/' &&\n"
                           "        grep -q -- \"$last\" \"/proc/$1/comm\" 2>/dev/null\n"
                           "}\n"
                           "found=1\n")
                .arg(log, children.path());
        const QString pgrep = common + QStringLiteral("while read -r pid; do ours \"$pid\" && found=0; done < '%1'\n"
                                                      "exit $found\n")
                                           .arg(pids_);
        const QString pkill = common + QStringLiteral("signal=TERM\n"
                                                      "[ \"$1\" = -9 ] && signal=KILL\n"
                                                      "while read -r pid; do\n"
                                                      "    ours \"$pid\" && kill -s $signal \"$pid\" && found=0\n"
                                                      "done < '%1'\n"
                                                      "exit $found\n")
                                           .arg(pids_);
        for (const QString& tool : tools) {
            const QString path = bin() + '/' + tool;
            write_file(path, (tool == QLatin1String("pgrep") ? pgrep : pkill).toUtf8());
            QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        log_ = log;
        qputenv("PATH", bin().toUtf8() + ':' + saved_path_);
    }
    ~StandInTools() { qputenv("PATH", saved_path_); }

    // Only the stand-ins on the search path, nothing else.
    void use_only_stand_ins() { qputenv("PATH", bin().toUtf8()); }

    void add(const QProcess& process) {
        QFile file(pids_);
        QVERIFY(file.open(QIODevice::Append));
        file.write(QByteArray::number(process.processId()) + '\n');
    }

    QStringList calls() const {
        QStringList lines = QString::fromUtf8(file_bytes(log_)).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private:
    QString bin() const { return dir_.path() + QStringLiteral("/bin"); }

    QTemporaryDir dir_;
    QByteArray saved_path_;
    QString pids_;
    QString log_;
};

// Starts a copy of a program under another name from a private folder.
std::unique_ptr<QProcess> start_named(const QTemporaryDir& dir, const QString& name, const QString& source,
                                      const QStringList& args) {
    const QString path = dir.path() + '/' + name;
    if (!QFileInfo::exists(path)) {
        QFile::copy(source, path);
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    auto process = std::make_unique<QProcess>();
    process->start(path, args);
    process->waitForStarted();
    return process;
}

// A gta_sa that ignores the polite request.
QString write_stubborn_game(const QTemporaryDir& dir) {
    const QString source = dir.path() + QStringLiteral("/stubborn.sh");
    QFile script(source);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\ntrap '' TERM\nwhile :; do sleep 0.1; done\n");
    script.close();
    return source;
}

} // namespace

// The button's look while no game runs, given whole.
const QString FLASH_SHEET = QStringLiteral("QPushButton { background-color: #3e4451; color: red; border: 2px solid "
                                           "red; border-radius: 8px; font-weight: bold }");

class TestCloseAll : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void no_game_flashes_the_button() {
        TestEnvironment env;
        QTemporaryDir dir;
        StandInTools tools(dir);
        LaunchWindow w;
        QPushButton* button = w.window->btn_close_all;
        const QString theme_style = QStringLiteral("QPushButton { color: #e0e0e0; }");
        button->setStyleSheet(theme_style);
        QElapsedTimer timer;
        timer.start();
        const QList<int> before = pending_single_shot_intervals();
        button->click();
        QCOMPARE(single_shots_added_since(before), QList<int>{700}); // the restore
        QVERIFY(!button->isEnabled());
        QCOMPARE(canonical_sheet(button->styleSheet()), FLASH_SHEET);
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 2000);
        QVERIFY(timer.elapsed() >= 650);
        QCOMPARE(button->styleSheet(), theme_style);
        QTest::qWait(300);
        QVERIFY(open_temp_messages(w.window.get()).isEmpty());
        QCOMPARE(tools.calls(), QStringList{QUERY_CALL});
    }

    // Games that end on the polite request and games that ignore it: all end, "Succes" comes 2000
    // ms after the click, and a process of another name is left alone.
    void running_games_are_ended_data() {
        QTest::addColumn<bool>("ignores_polite_request");
        QTest::newRow("ends when asked") << false;
        QTest::newRow("ignores the polite request") << true;
    }
    void running_games_are_ended() {
        QFETCH(bool, ignores_polite_request);
        TestEnvironment env;
        QTemporaryDir dir;
        StandInTools tools(dir);
        const QString game_source = ignores_polite_request ? write_stubborn_game(dir) : QStringLiteral("/bin/sleep");
        auto game = start_named(dir, QStringLiteral("gta_sa"), game_source, {QStringLiteral("60")});
        auto second_game = start_named(dir, QStringLiteral("gta_sa"), game_source, {QStringLiteral("60")});
        auto bystander =
            start_named(dir, QStringLiteral("samp_keep"), QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        for (const auto* process : {game.get(), second_game.get(), bystander.get()}) {
            QCOMPARE(process->state(), QProcess::Running);
            tools.add(*process);
        }

        LaunchWindow w;
        QElapsedTimer timer;
        timer.start();
        const QList<int> before = pending_single_shot_intervals();
        w.window->btn_close_all->click();
        QCOMPARE(single_shots_added_since(before), QList<int>{2000}); // the check for games still running
        QVERIFY(w.window->btn_close_all->isEnabled());
        QVERIFY(open_temp_messages(w.window.get()).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(tools.calls(), (QStringList{QUERY_CALL, POLITE_END_CALL}), 1500);
        if (ignores_polite_request) {
            QTest::qWait(500);
            QCOMPARE(game->state(), QProcess::Running);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(game->state(), QProcess::NotRunning, 1500);
            QCOMPARE(game->exitStatus(), QProcess::CrashExit); // ended by a signal
        }
        QTRY_VERIFY_WITH_TIMEOUT(!open_temp_messages(w.window.get()).isEmpty(), 3000);
        QVERIFY(timer.elapsed() >= 1900);
        const auto messages = open_temp_messages(w.window.get());
        QCOMPARE(messages[0].title, QStringLiteral("Succes"));
        QCOMPARE(messages[0].text, QStringLiteral("All GTA SA instances closed!"));
        QTRY_COMPARE_WITH_TIMEOUT(game->state(), QProcess::NotRunning, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(second_game->state(), QProcess::NotRunning, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(tools.calls(), (QStringList{QUERY_CALL, POLITE_END_CALL, FORCED_END_CALL}), 2000);
        QCOMPARE(bystander->state(), QProcess::Running);
        bystander->kill();
        bystander->waitForFinished();
    }

    // A task tool that cannot be found: the error message, and nothing ends.
    void missing_task_tool_reports_the_failure_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("no pgrep") << QStringList() << "pgrep: No such file or directory" << QStringList();
        QTest::newRow("no pkill") << QStringList{"pgrep"} << "pkill: No such file or directory"
                                  << QStringList{QUERY_CALL};
    }
    void missing_task_tool_reports_the_failure() {
        QFETCH(QStringList, present);
        QFETCH(QString, description);
        QFETCH(QStringList, calls);
        TestEnvironment env;
        QTemporaryDir dir;
        StandInTools tools(dir, present);
        auto game = start_named(dir, QStringLiteral("gta_sa"), QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        QCOMPARE(game->state(), QProcess::Running);
        tools.add(*game);
        {
            // The window is made with the whole search path; only the click meets the bare one.
            LaunchWindow w;
            tools.use_only_stand_ins();
            w.window->btn_close_all->click();
            const auto messages = open_temp_messages(w.window.get());
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages[0].title, QStringLiteral("Error"));
            QCOMPARE(messages[0].text, QStringLiteral("An error occurred while closing GTA SA:\n") + description);
            QVERIFY(w.window->btn_close_all->isEnabled());
            QTest::qWait(2500); // no check was scheduled
            QCOMPARE(open_temp_messages(w.window.get()).size(), 1);
        }
        QCOMPARE(tools.calls(), calls);
        QCOMPARE(game->state(), QProcess::Running);
        game->kill();
        game->waitForFinished();
    }

    // The real pgrep and pkill in the argument forms the program uses, against children of this
    // test only: through the platform layer with a pattern that matches exactly one unique name,
    // never the program's own pattern, which would reach other runs' games.
    void real_task_tools_end_a_child_of_this_test_data() {
        QTest::addColumn<bool>("stubborn");
        QTest::addColumn<bool>("forced");
        QTest::newRow("polite end") << false << false;
        QTest::newRow("forced end of one that ignores the polite request") << true << true;
    }
    void real_task_tools_end_a_child_of_this_test() {
        QFETCH(bool, stubborn);
        QFETCH(bool, forced);
        QTemporaryDir dir;
        // 15 characters: the whole process name the kernel keeps, so the pattern sees all of it.
        const QString name =
            QStringLiteral("gta_sa_%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const std::string pattern = (QStringLiteral("^") + name + QStringLiteral("$")).toStdString();
        const std::string uid = std::to_string(::getuid());
        auto child = start_named(dir, name, stubborn ? write_stubborn_game(dir) : QStringLiteral("/bin/sleep"),
                                 {QStringLiteral("60")});
        QCOMPARE(child->state(), QProcess::Running);
        QTRY_COMPARE(platform::run_captured({"pgrep", "-u", uid, pattern}).exit_code, 0);

        std::vector<std::string> end = {"pkill", "-u", uid, pattern};
        if (forced)
            end.insert(end.begin() + 1, "-9");
        platform::start_no_wait(end);
        QTRY_COMPARE_WITH_TIMEOUT(child->state(), QProcess::NotRunning, 5000);
        QCOMPARE(child->exitStatus(), QProcess::CrashExit); // ended by a signal
        QCOMPARE(platform::run_captured({"pgrep", "-u", uid, pattern}).exit_code, 1);
    }

    // The end commands are started and left alone, yet none stays behind as our zombie child.
    void started_tools_leave_no_child_behind() {
        QTemporaryDir dir;
        const QString marker = dir.path() + QStringLiteral("/ran");
        platform::start_no_wait({"touch", marker.toStdString()});
        QTRY_VERIFY(QFileInfo::exists(marker));
        int status = 0;
        QCOMPARE(waitpid(-1, &status, WNOHANG), -1);
        QCOMPARE(errno, ECHILD);
    }
};

QTEST_MAIN(TestCloseAll)
#include "test_close_all.moc"
