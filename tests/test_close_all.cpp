// Closing all game instances with the system's task tools: the red flash when no game runs, the
// polite and the forced end of real processes named gta_sa that the test starts itself, the
// messages, and the start of a task tool found on the search path.
#include "launch_fixture.h"

#include "platform/platform_error.h"
#include "platform/process.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/wait.h>

namespace {

bool some_game_runs() {
    return platform::run_captured({"pgrep", "gta_sa"}).exit_code == 0;
}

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

class TestCloseAll : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void no_game_flashes_the_button() {
        TestEnvironment env;
        if (some_game_runs())
            QSKIP("a process named gta_sa is running on this machine");
        LaunchWindow w;
        QPushButton* button = w.window->btn_close_all;
        const QString theme_style = QStringLiteral("QPushButton { color: #e0e0e0; }");
        button->setStyleSheet(theme_style);
        QElapsedTimer timer;
        timer.start();
        button->click();
        QVERIFY(!button->isEnabled());
        QVERIFY(button->styleSheet().contains(QStringLiteral("background-color: #3e4451;")));
        QVERIFY(button->styleSheet().contains(QStringLiteral("color: red;")));
        QVERIFY(button->styleSheet().contains(QStringLiteral("border: 2px solid red;")));
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 2000);
        QVERIFY(timer.elapsed() >= 650);
        QCOMPARE(button->styleSheet(), theme_style);
        QTest::qWait(300);
        QVERIFY(open_temp_messages(w.window.get()).isEmpty());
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
        const QString game_source = ignores_polite_request ? write_stubborn_game(dir) : QStringLiteral("/bin/sleep");
        auto game = start_named(dir, QStringLiteral("gta_sa"), game_source, {QStringLiteral("60")});
        auto second_game = start_named(dir, QStringLiteral("gta_sa"), game_source, {QStringLiteral("60")});
        auto bystander =
            start_named(dir, QStringLiteral("samp_keep"), QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        QTRY_VERIFY(some_game_runs());

        LaunchWindow w;
        QElapsedTimer timer;
        timer.start();
        w.window->btn_close_all->click();
        QVERIFY(w.window->btn_close_all->isEnabled());
        QVERIFY(open_temp_messages(w.window.get()).isEmpty());
        if (ignores_polite_request) {
            QTest::qWait(1500);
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
        QCOMPARE(bystander->state(), QProcess::Running);
        bystander->kill();
        bystander->waitForFinished();
    }

    // A task tool that cannot be found: the error message, and nothing ends.
    void missing_task_tool_reports_the_failure_data() {
        QTest::addColumn<QString>("tools");
        QTest::addColumn<QString>("description");
        QTest::newRow("no pgrep") << ""
                                  << "pgrep: No such file or directory";
        QTest::newRow("no pkill") << "pgrep"
                                  << "pkill: No such file or directory";
    }
    void missing_task_tool_reports_the_failure() {
        QFETCH(QString, tools);
        QFETCH(QString, description);
        TestEnvironment env;
        QTemporaryDir dir;
        QTemporaryDir bin;
        for (const QString& tool : tools.split(' ', Qt::SkipEmptyParts))
            QFile::link(QStandardPaths::findExecutable(tool), bin.path() + '/' + tool);
        auto game = start_named(dir, QStringLiteral("gta_sa"), QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        QTRY_VERIFY(some_game_runs());
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8());
        LaunchWindow w;
        w.window->btn_close_all->click();
        qputenv("PATH", path);
        const auto messages = open_temp_messages(w.window.get());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].title, QStringLiteral("Error"));
        QCOMPARE(messages[0].text, QStringLiteral("An error occurred while closing GTA SA:\n") + description);
        QVERIFY(w.window->btn_close_all->isEnabled());
        QTest::qWait(2500); // no check was scheduled
        QCOMPARE(open_temp_messages(w.window.get()).size(), 1);
        QCOMPARE(game->state(), QProcess::Running);
        game->kill();
        game->waitForFinished();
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
