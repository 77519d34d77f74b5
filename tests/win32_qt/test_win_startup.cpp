// Start-up on Windows with a user profile outside the ANSI code page: APPDATA read as wide text,
// the configuration folder created under it, the console line in UTF-8, the key file made there,
// the real executable started with such a profile, and the font engine the program asks of Qt
// under wine.
#include "win_test_support.h"

#include "build_config.h"
#include "utils/errors.h"
#include "utils/key_store.h"
#include "utils/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace {

// A path of the build machine as wine's programs see it (drive Z: is the root folder).
QString wine_path(const char* unix_path) {
    return QStringLiteral("Z:") + QDir::toNativeSeparators(QString::fromUtf8(unix_path));
}

// Line ends as the C run-time writes them to a file in text mode.
QByteArray unix_lines(QByteArray bytes) {
    return bytes.replace("\r\n", "\n");
}

BOOL CALLBACK find_program_window(HWND window, LPARAM found) {
    wchar_t title[256];
    const int length = GetWindowTextW(window, title, 256);
    if (length > 0 && QString::fromWCharArray(title, length).startsWith(QStringLiteral("Vantorel ")) &&
        IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

struct ProcessWindows {
    DWORD process_id;
    QStringList titles;
};

BOOL CALLBACK collect_process_window(HWND window, LPARAM found) {
    auto* windows = reinterpret_cast<ProcessWindows*>(found);
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    wchar_t title[256];
    const int length = GetWindowTextW(window, title, 256);
    if (process_id == windows->process_id && IsWindowVisible(window))
        windows->titles << QString::fromWCharArray(title, length);
    return TRUE;
}

// The visible top-level window of a process with the given title, or none.
struct TitledWindow {
    DWORD process_id;
    QString title;
    HWND found;
};
BOOL CALLBACK find_titled_window(HWND window, LPARAM data) {
    auto* wanted = reinterpret_cast<TitledWindow*>(data);
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    wchar_t title[256];
    const int length = GetWindowTextW(window, title, 256);
    if (process_id == wanted->process_id && IsWindowVisible(window) &&
        QString::fromWCharArray(title, length) == wanted->title) {
        wanted->found = window;
        return FALSE;
    }
    return TRUE;
}

// The texts of a message box's static controls: its icon has none, its message is the other.
BOOL CALLBACK collect_static_text(HWND child, LPARAM data) {
    wchar_t class_name[64];
    GetClassNameW(child, class_name, 64);
    if (QString::fromWCharArray(class_name).compare(QStringLiteral("Static"), Qt::CaseInsensitive) == 0) {
        wchar_t text[1024];
        const int length = GetWindowTextW(child, text, 1024);
        if (length > 0)
            *reinterpret_cast<QStringList*>(data) << QString::fromWCharArray(text, length);
    }
    return TRUE;
}

// The titles of the visible windows of a process (a start-up stop shows a message box).
QString window_titles(qint64 process_id) {
    ProcessWindows windows{DWORD(process_id), {}};
    EnumWindows(collect_process_window, reinterpret_cast<LPARAM>(&windows));
    return windows.titles.join(QStringLiteral(", "));
}

} // namespace

class TestWinStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void profile_outside_the_ansi_code_page_data() {
        QTest::addColumn<QString>("profile");
        QTest::newRow("Romanian") << QStringLiteral("Ștefan");
        QTest::newRow("CJK") << QStringLiteral("李小龙");
        QTest::newRow("both, with a space") << QStringLiteral("Ștefan 李");
    }
    void profile_outside_the_ansi_code_page() {
        QFETCH(QString, profile);
        WinTestEnvironment env(profile, false);
        QVERIFY(env.appdata().contains(profile));

        QByteArray console;
        QString failure;
        {
            StdoutCapture out;
            try {
                init_core_services();
            } catch (const StartupError& error) {
                failure = QString::fromUtf8(error.what());
            }
            console = unix_lines(out.bytes());
        }
        QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("the start stopped: ") + failure));
        const QString expected_dir = env.appdata() + QStringLiteral("\\SampVantorel");
        QCOMPARE(CONFIG_DIR, expected_dir);
        QVERIFY(QFileInfo(expected_dir).isDir());
        QCOMPARE(QDir(env.appdata()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"SampVantorel"});
        QCOMPARE(FERNET_KEY_FILE, expected_dir + QStringLiteral("\\fernet.key"));
        QCOMPARE(console, " Config dir: " + expected_dir.toUtf8() + "\n");

        // The first encryption makes the key file in that folder.
        QVERIFY(!QFileInfo::exists(env.key_file()));
        const QString token = encrypt_password(QStringLiteral("secret"));
        QVERIFY(QFileInfo(env.key_file()).isFile());
        QCOMPARE(QFileInfo(env.key_file()).size(), qint64(44));
        QCOMPARE(decrypt_password(Json(token.toStdString())), std::optional(QStringLiteral("secret")));
    }

    void unusable_appdata_stops_the_start_data() {
        QTest::addColumn<bool>("unset");
        QTest::newRow("unset") << true;
        QTest::newRow("names a file") << false;
    }
    void unusable_appdata_stops_the_start() {
        QFETCH(bool, unset);
        WinTestEnvironment env(QStringLiteral("Dravik"), false);
        if (unset) {
            set_environment(L"APPDATA", std::nullopt);
        } else {
            QFile file(env.appdata() + QStringLiteral("\\SampVantorel"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY_THROWS_EXCEPTION(StartupError, init_core_services());
    }

    // Under wine the application gets Qt's FreeType font engine, unless a platform was chosen.
    void application_arguments_under_wine_data() {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QStringList>("expected");
        const QStringList freetype = {QStringLiteral("-platform"), QStringLiteral("windows:fontengine=freetype")};
        QTest::newRow("nothing chosen") << QStringList() << QString() << freetype;
        QTest::newRow("-platform") << QStringList({QStringLiteral("-platform"), QStringLiteral("offscreen")})
                                   << QString()
                                   << QStringList({QStringLiteral("-platform"), QStringLiteral("offscreen")});
        QTest::newRow("--platform") << QStringList({QStringLiteral("--platform"), QStringLiteral("windows")})
                                    << QString()
                                    << QStringList({QStringLiteral("--platform"), QStringLiteral("windows")});
        QTest::newRow("QT_QPA_PLATFORM") << QStringList() << QStringLiteral("windows:fontengine=gdi") << QStringList();
    }
    void application_arguments_under_wine() {
        QFETCH(QStringList, given);
        QFETCH(QString, environment);
        QFETCH(QStringList, expected);
        set_environment(L"QT_QPA_PLATFORM", environment.isEmpty() ? std::nullopt : std::optional<QString>(environment));
        std::vector<QByteArray> storage{QByteArrayLiteral("SampVantorel.exe")};
        for (const QString& argument : given)
            storage.push_back(argument.toUtf8());
        std::vector<char*> argv;
        for (QByteArray& argument : storage)
            argv.push_back(argument.data());
        const std::vector<char*> arguments = application_arguments(int(argv.size()), argv.data());
        set_environment(L"QT_QPA_PLATFORM", std::nullopt);

        QVERIFY(!arguments.empty());
        QVERIFY(arguments.back() == nullptr);
        QStringList result;
        for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
            result << QString::fromUtf8(arguments[i]);
        QCOMPARE(result, QStringList(QStringLiteral("SampVantorel.exe")) + expected);
    }

    // The real program without APPDATA: no main window, the reason in a box titled with the
    // program's name (it has no console), the same line on standard error, and exit status 1 once
    // the box is closed.
    void executable_without_appdata_shows_the_reason() {
        WinTestEnvironment env(QStringLiteral("Dravik"), false);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("APPDATA"));
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(wine_path(VANTOREL_SOURCE_DIR));
        program.start(wine_path(VANTOREL_EXECUTABLE), {});
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
        TitledWindow box{DWORD(program.processId()), QStringLiteral("SampVantorel"), nullptr};
        (void)QTest::qWaitFor(
            [&] {
                EnumWindows(find_titled_window, reinterpret_cast<LPARAM>(&box));
                return box.found != nullptr || program.state() == QProcess::NotRunning;
            },
            60000);
        QVERIFY2(box.found != nullptr,
                 qPrintable(QStringLiteral("no box; windows: ") + window_titles(program.processId())));
        QStringList texts;
        EnumChildWindows(box.found, collect_static_text, reinterpret_cast<LPARAM>(&texts));
        const QString reason = QStringLiteral("APPDATA is not set; cannot locate the configuration folder.");
        QCOMPARE(texts, QStringList{reason});
        QCOMPARE(window_titles(program.processId()), QStringLiteral("SampVantorel"));
        QVERIFY(program.state() == QProcess::Running);

        PostMessageW(box.found, WM_COMMAND, IDOK, 0);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QCOMPARE(unix_lines(program.readAllStandardError()), "SampVantorel: " + reason.toUtf8() + "\n");
        QCOMPARE(unix_lines(program.readAllStandardOutput()), QByteArray());
    }

    // The real program with such a profile: the console line in UTF-8, the folder, its window, and
    // exit status 0 after the window is closed.
    void executable_with_a_romanian_profile() {
        if (!loopback_only_network())
            QSKIP("the executable asks its built-in server host: run it in a loopback-only network");
        WinTestEnvironment env(QStringLiteral("Ștefan 李"), false);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("APPDATA"), env.appdata());
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(wine_path(VANTOREL_SOURCE_DIR));
        program.start(wine_path(VANTOREL_EXECUTABLE), {});
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));

        HWND window = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                window = nullptr;
                EnumWindows(find_program_window, reinterpret_cast<LPARAM>(&window));
                // A stop at start-up shows its text in a box titled with the program's name.
                return window != nullptr || program.state() == QProcess::NotRunning ||
                       window_titles(program.processId())
                           .split(QStringLiteral(", "))
                           .contains(QStringLiteral("SampVantorel"));
            },
            60000);
        if (window == nullptr)
            QFAIL(qPrintable(QStringLiteral("no main window; windows: ") + window_titles(program.processId()) +
                             QStringLiteral("; output: ") + QString::fromUtf8(program.readAllStandardOutput())));
        const QString expected_dir = env.appdata() + QStringLiteral("\\SampVantorel");
        QVERIFY(QTest::qWaitFor([&] { return program.bytesAvailable() > 0 || program.canReadLine(); }, 5000));
        const QByteArray first_line = unix_lines(program.readLine());
        QCOMPARE(first_line, " Config dir: " + expected_dir.toUtf8() + "\n");
        QVERIFY(QFileInfo(expected_dir).isDir());

        PostMessageW(window, WM_CLOSE, 0, 0);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // The start saved the store (the streak's first day) in the registry.
        QVERIFY(registry_value(STORE_KEY, QStringLiteral("accounts_json")).has_value());
    }
};

QTEST_MAIN(TestWinStartup)
#include "test_win_startup.moc"
