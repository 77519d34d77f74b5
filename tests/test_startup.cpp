// Start-up of the core services: the configuration folder, the console line, and the stop with
// exit status 1 before any window when the folder cannot be had. Runs the real program too.
#include "test_support.h"

#include "build_config.h"
#include "utils/startup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestStartup : public QObject {
    Q_OBJECT

    static QString program() { return QStringLiteral(VANTOREL_BINARY_DIR "/SampVantorel"); }

    // Runs the program with the given environment changes until it prints its first line or ends.
    struct Run {
        int exit_code = -1;
        bool still_running = false;
        QString out;
        QString err;
    };
    static Run run_program(const QMap<QString, QString>& env, const QStringList& unset, const QString& cwd) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& name : unset)
            environment.remove(name);
        for (auto it = env.begin(); it != env.end(); ++it)
            environment.insert(it.key(), it.value());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(cwd);
        process.start(program(), {});
        Run run;
        if (!process.waitForFinished(3000)) {
            run.still_running = true;
            process.kill();
            process.waitForFinished();
        } else {
            run.exit_code = process.exitCode();
        }
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

private Q_SLOTS:
    void console_line_and_folder_in_process_data() {
        QTest::addColumn<QString>("appdata_suffix");
        QTest::addColumn<QString>("expected_suffix");
        QTest::newRow("plain") << "/roaming"
                               << "/roaming/SampVantorel";
        QTest::newRow("trailing separator") << "/roaming/"
                                            << "/roaming/SampVantorel";
    }
    void console_line_and_folder_in_process() {
        QFETCH(QString, appdata_suffix);
        QFETCH(QString, expected_suffix);
        QTemporaryDir dir;
        qputenv("APPDATA", (dir.path() + appdata_suffix).toUtf8());
        StdoutCapture capture;
        init_core_services();
        const QString expected = dir.path() + expected_suffix;
        QCOMPARE(capture.text(), QStringLiteral(" Config dir: ") + expected + '\n');
        QCOMPARE(CONFIG_DIR, expected);
        QCOMPARE(FERNET_KEY_FILE, expected + "/fernet.key");
        QCOMPARE(KEYRING_SERVICE, QStringLiteral("SampVantorel"));
        QVERIFY(QDir(expected).exists());
        QVERIFY(!QFile::exists(FERNET_KEY_FILE)); // the key file is made only when a key is needed
        QVERIFY(!WIN32_AVAILABLE);
        QVERIFY(!REGISTRY_AVAILABLE);

        // A second start finds the folder and leaves what it holds alone.
        QFile marker(expected + "/marker");
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        init_core_services();
        QVERIFY(QFile::exists(expected + "/marker"));
    }

    void empty_appdata_gives_a_folder_relative_to_the_working_directory() {
        QTemporaryDir first, second;
        const QString previous = QDir::currentPath();
        qputenv("APPDATA", QByteArray());
        for (const QString& cwd : {first.path(), second.path()}) {
            QDir::setCurrent(cwd);
            StdoutCapture capture;
            init_core_services();
            QCOMPARE(capture.text(), QStringLiteral(" Config dir: SampVantorel\n"));
            QVERIFY(QDir(cwd + "/SampVantorel").exists());
        }
        QDir::setCurrent(previous);
    }

    void program_prints_its_line_and_runs_data() {
        QTest::addColumn<QString>("profile");
        QTest::newRow("plain") << QString();
        // Romanian letters and an emoji, in the C locale the program starts in.
        QTest::newRow("non-ASCII folder") << QStringLiteral("/Jocuri ă Ș 🎮");
    }
    void program_prints_its_line_and_runs() {
        QFETCH(QString, profile);
        QTemporaryDir dir;
        const QString appdata = dir.path() + profile;
        const Run run =
            run_program({{"APPDATA", appdata}, {"XDG_CONFIG_HOME", dir.path() + "/config"}, {"HOME", dir.path()}},
                        {"LANG", "LC_ALL", "LC_CTYPE"}, QStringLiteral(VANTOREL_SOURCE_DIR));
        QVERIFY2(run.still_running, qPrintable(run.err));
        QVERIFY2(run.out.startsWith(QStringLiteral(" Config dir: ") + appdata + "/SampVantorel\n"),
                 qPrintable(run.out));
        QVERIFY(QDir(appdata + "/SampVantorel").exists());
    }

    void program_stops_with_status_1_without_a_folder_data() {
        QTest::addColumn<bool>("unset");
        QTest::newRow("APPDATA unset") << true;
        QTest::newRow("folder cannot be created") << false;
    }
    void program_stops_with_status_1_without_a_folder() {
        QFETCH(bool, unset);
        QTemporaryDir dir;
        QMap<QString, QString> env{{"XDG_CONFIG_HOME", dir.path() + "/config"}, {"HOME", dir.path()}};
        if (!unset) {
            // A file stands where the folder would go.
            QFile blocker(dir.path() + "/SampVantorel");
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            env.insert("APPDATA", dir.path());
        }
        const Run run = run_program(env, unset ? QStringList{"APPDATA"} : QStringList{}, dir.path());
        QVERIFY(!run.still_running);
        QCOMPARE(run.exit_code, 1);
        QVERIFY(!run.err.isEmpty());
        QVERIFY(!run.out.contains("Config dir"));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
