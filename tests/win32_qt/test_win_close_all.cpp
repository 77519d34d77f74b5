// "Close all" on Windows: the program asks tasklist whether gta_sa.exe runs and ends it with the
// system's taskkill, politely first and by force after two seconds. Wine's taskkill is real (its
// /im and /f both work); wine's tasklist prints nothing at all, so a stand-in tasklist.exe lies in
// the test's working folder, which the system searches before its own folders. It lists the real
// processes, or prints recorded output of Windows' tasklist. Every game here runs in this test's
// own wine prefix, so the tools see no process but the test's own. The command lines the program
// starts, and their creation flags, are read from the arguments it passes to CreateProcessW.
#include "win_test_support.h"

#include "platform/win32_api.h"
#include "win32/replaced_entry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <tlhelp32.h>

#include <memory>

namespace {

// What Windows' tasklist printed for the program's query (/fo csv /nh), with and without a match.
const QByteArray RECORDED_MATCH = "\"gta_sa.exe\",\"5812\",\"Console\",\"1\",\"412,376 K\"\r\n"
                                  "\"gta_sa.exe\",\"7044\",\"Console\",\"1\",\"398,120 K\"\r\n";
const QByteArray RECORDED_MATCH_UPPER = "\"GTA_SA.EXE\",\"5812\",\"Console\",\"1\",\"412,376 K\"\r\n";
const QByteArray RECORDED_NO_MATCH = "INFO: No tasks are running which match the specified criteria.\r\n";

bool process_running(const QString& image) {
    bool found = false;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    if (snapshot != INVALID_HANDLE_VALUE && Process32FirstW(snapshot, &entry)) {
        do
            found = found || QString::fromWCharArray(entry.szExeFile).compare(image, Qt::CaseInsensitive) == 0;
        while (Process32NextW(snapshot, &entry));
    }
    if (snapshot != INVALID_HANDLE_VALUE)
        CloseHandle(snapshot);
    return found;
}

// The task tools the program started: each command line, and whether it was created without a
// console window. A start can be made to fail as for a missing tool.
QStringList tool_starts;
bool tools_missing = false;
BOOL WINAPI recording_create_process(const wchar_t* application, wchar_t* command_line,
                                     SECURITY_ATTRIBUTES* process_attributes, SECURITY_ATTRIBUTES* thread_attributes,
                                     BOOL inherit_handles, DWORD flags, void* environment, const wchar_t* directory,
                                     STARTUPINFOW* startup, PROCESS_INFORMATION* information) {
    tool_starts << QString::fromWCharArray(command_line) +
                       (flags == CREATE_NO_WINDOW ? QString() : QStringLiteral(" [flags %1]").arg(flags));
    if (tools_missing) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return CreateProcessW(application, command_line, process_attributes, thread_attributes, inherit_handles, flags,
                          environment, directory, startup, information);
}

const QString QUERY = QStringLiteral("\"tasklist\" /fi \"imagename eq gta_sa.exe\" /fo csv /nh");
const QString POLITE_END = QStringLiteral("\"taskkill\" /im gta_sa.exe");
const QString FORCED_END = QStringLiteral("\"taskkill\" /f /im gta_sa.exe");

bool wait_until_no_process(const QString& image, int ms) {
    return QTest::qWaitFor([&] { return !process_running(image); }, ms);
}

class Game {
public:
    Game(const QString& folder, bool stubborn) {
        const QString path = folder + QStringLiteral("\\gta_sa.exe");
        QFile::copy(helper_program(QStringLiteral("gta_sa.exe")), path);
        process_.start(path, stubborn ? QStringList{QStringLiteral("--stubborn")} : QStringList{});
        process_.waitForStarted(10000);
        events_ = folder;
    }
    ~Game() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool ready() const { return game_events(events_).contains(QStringLiteral("window")); }
    bool running() const { return process_.state() != QProcess::NotRunning; }
    QString report() const {
        return QStringLiteral("exit code %1, events: %2")
            .arg(process_.exitCode())
            .arg(game_events(events_).join(QStringLiteral(", ")));
    }
    // Waits with the event loop running, so that the program's timers (the forced end) go on.
    bool ended_within(int ms) {
        return QTest::qWaitFor([this] { return process_.state() == QProcess::NotRunning; }, ms);
    }

private:
    QProcess process_;
    QString events_;
};

} // namespace

class TestWinCloseAll : public QObject {
    Q_OBJECT

    std::unique_ptr<WinTestEnvironment> env_;
    QString tools_;
    QString previous_;

    void use_recorded_output(const QByteArray& output) {
        QFile file(tools_ + QStringLiteral("\\tasklist_output.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(output);
    }

private Q_SLOTS:
    void init() {
        env_ = std::make_unique<WinTestEnvironment>();
        tools_ = env_->make_folder(QStringLiteral("lansator"));
        QVERIFY(QFile::copy(helper_program(QStringLiteral("tasklist.exe")), tools_ + QStringLiteral("\\tasklist.exe")));
        previous_ = QDir::currentPath();
        QVERIFY(QDir::setCurrent(tools_));
    }
    void cleanup() {
        // The program's task tools run on their own: a late forced end must not reach the next
        // case's game.
        QVERIFY(wait_until_no_process(QStringLiteral("taskkill.exe"), 30000));
        QDir::setCurrent(previous_);
        close_game_windows();
        env_.reset();
    }

    void games_are_ended_data() {
        QTest::addColumn<bool>("stubborn");
        QTest::newRow("ends when asked") << false;
        QTest::newRow("ignores the polite request") << true;
    }
    void games_are_ended() {
        QFETCH(bool, stubborn);
        Game first(env_->make_folder(QStringLiteral("GTA 1")), stubborn);
        Game second(env_->make_folder(QStringLiteral("GTA Ș 2")), false);
        QTRY_VERIFY_WITH_TIMEOUT(first.ready() && second.ready(), 20000);
        auto window = make_window();
        tool_starts.clear();
        ReplacedEntry record(platform::win32::system_api().create_process, recording_create_process);
        window->btn_close_all->click();
        QVERIFY(window->btn_close_all->isEnabled());
        QVERIFY(second.ended_within(15000));
        if (stubborn) {
            // The polite request does not end it; the forced end two seconds later does.
            QTest::qWait(1000);
            QVERIFY(first.running());
        }
        QVERIFY(first.ended_within(20000));
        QTRY_VERIFY_WITH_TIMEOUT(!open_temp_messages(window.get()).isEmpty(), 10000);
        const TempMessage message = open_temp_messages(window.get()).first();
        QCOMPARE(message.title, QStringLiteral("Succes"));
        QCOMPARE(message.text, QStringLiteral("All GTA SA instances closed!"));
        // The forced end only for a game still running at the check; no tool gets a console.
        QStringList expected{QUERY, POLITE_END, QUERY};
        if (stubborn)
            expected << FORCED_END;
        QCOMPARE(tool_starts, expected);
    }

    // A task tool that cannot be started: the message with the system's reason, and nothing else
    // is started.
    void missing_task_tool() {
        Game game(env_->make_folder(QStringLiteral("GTA")), false);
        QTRY_VERIFY_WITH_TIMEOUT(game.ready(), 20000);
        auto window = make_window();
        tool_starts.clear();
        ReplacedEntry record(platform::win32::system_api().create_process, recording_create_process);
        tools_missing = true;
        const auto restore = qScopeGuard([] { tools_missing = false; });
        const QString style = window->btn_close_all->styleSheet();
        window->btn_close_all->click();
        const auto messages = open_temp_messages(window.get());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].title, QStringLiteral("Error"));
        QCOMPARE(messages[0].text,
                 QStringLiteral("An error occurred while closing GTA SA:\n") + system_text(ERROR_FILE_NOT_FOUND));
        QCOMPARE(messages[0].timeout_ms, 3000);
        QVERIFY(window->btn_close_all->isEnabled());
        QCOMPARE(window->btn_close_all->styleSheet(), style);
        QTest::qWait(2500);
        QCOMPARE(tool_starts, QStringList{QUERY});
        QVERIFY(game.running());
    }

    void no_game_flashes_the_button() {
        auto window = make_window();
        QPushButton* button = window->btn_close_all;
        const QString style = button->styleSheet();
        button->click();
        QVERIFY(!button->isEnabled());
        QVERIFY(button->styleSheet().contains(QStringLiteral("border: 2px solid red;")));
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 5000);
        QCOMPARE(button->styleSheet(), style);
        QTest::qWait(2500);
        QVERIFY(open_temp_messages(window.get()).isEmpty());
    }

    // The decision rests on what tasklist printed: Windows' own output, recorded, with the game
    // running meanwhile (stubborn, so that only the forced end would stop it).
    void recorded_tasklist_output_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("seen_as_running");
        QTest::newRow("two games") << RECORDED_MATCH << true;
        QTest::newRow("upper-case image name") << RECORDED_MATCH_UPPER << true;
        QTest::newRow("no match") << RECORDED_NO_MATCH << false;
        QTest::newRow("nothing at all, as wine prints") << QByteArray() << false;
    }
    void recorded_tasklist_output() {
        QFETCH(QByteArray, output);
        QFETCH(bool, seen_as_running);
        use_recorded_output(output);
        Game game(env_->make_folder(QStringLiteral("GTA")), true);
        QTRY_VERIFY_WITH_TIMEOUT(game.ready(), 20000);
        auto window = make_window();
        window->btn_close_all->click();
        QCOMPARE(window->btn_close_all->isEnabled(), seen_as_running);
        if (seen_as_running) {
            QVERIFY(game.ended_within(20000));
            QTRY_VERIFY_WITH_TIMEOUT(!open_temp_messages(window.get()).isEmpty(), 10000);
            QCOMPARE(open_temp_messages(window.get()).first().title, QStringLiteral("Succes"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(window->btn_close_all->isEnabled(), 5000);
            QTest::qWait(2500);
            QVERIFY2(game.running(), qPrintable(game.report()));
            QVERIFY(open_temp_messages(window.get()).isEmpty());
        }
    }
};

QTEST_MAIN(TestWinCloseAll)
#include "test_win_close_all.moc"
