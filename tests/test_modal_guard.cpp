// The test support's answer to a modal window that a test did not expect: the test fails at once
// and names the window, instead of waiting in the window's exec() until CTest gives up. The cases
// run as test functions of this program started again as a child, whose result and log are read.

#include "dialog_driving.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QTest>

#include <cstring>

namespace {

constexpr const char* CHILD = "--child";

void critical_box() {
    QMessageBox::critical(nullptr, QStringLiteral("Eroare"),
                          QStringLiteral("Nu am găsit samp.exe în folderul:\nC:\\GTA"));
}

} // namespace

// The cases, each a test function of its own as a test would meet them.
class ModalCases : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void box_without_watcher() { critical_box(); }

    void extra_box_before_the_scripted_one() {
        ModalScript script;
        script.then<QFileDialog>([](QFileDialog* picker) { cancel_picker(picker); });
        critical_box();
        QVERIFY(QFileDialog::getExistingDirectory(nullptr, QStringLiteral("Alege")).isEmpty());
    }

    void dialog_no_step_wants() {
        ModalScript script;
        script.then<QMessageBox>([](QMessageBox* box) { box->accept(); });
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Adaugă cont"));
        dialog.exec();
    }

    // The boxes a test expects pass.
    void scripted_box() {
        ModalScript script;
        script.then<QMessageBox>([](QMessageBox* box) { box->accept(); });
        critical_box();
        QCOMPARE(script.unused_steps(), 0);
    }

    void box_under_a_watcher() {
        ModalWatcher watcher;
        critical_box();
        QCOMPARE(watcher.seen().size(), 1);
    }
};

class TestModalGuard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unexpected_window_fails_at_once_data() {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("failure"); // the failure line's message, empty when the case passes
        const QString box = QStringLiteral("modal window QMessageBox, title \"Eroare\", text \"Nu am găsit samp.exe în "
                                           "folderul:\nC:\\GTA\"");
        QTest::newRow("box without watcher") << "box_without_watcher" << QStringLiteral("unexpected ") + box;
        QTest::newRow("extra box before the scripted one")
            << "extra_box_before_the_scripted_one" << QStringLiteral("unscripted ") + box;
        QTest::newRow("dialog no step wants") << "dialog_no_step_wants"
                                              << "unscripted modal window QDialog, title \"Adaugă cont\", text \"\"";
        QTest::newRow("scripted box") << "scripted_box" << QString();
        QTest::newRow("box under a watcher") << "box_under_a_watcher" << QString();
    }
    void unexpected_window_fails_at_once() {
        QFETCH(QString, function);
        QFETCH(QString, failure);
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(CHILD), function});
        // A child that hangs in the window's exec() is the failure this test guards against.
        const bool finished = child.waitForFinished(30000);
        if (!finished) {
            child.kill();
            child.waitForFinished();
        }
        const QString log = QString::fromUtf8(child.readAll());
        QVERIFY2(finished, qPrintable(log));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), failure.isEmpty() ? 0 : 1);
        QStringList failures;
        for (qsizetype at = log.indexOf(QLatin1String("FAIL!  : ")); at >= 0;
             at = log.indexOf(QLatin1String("FAIL!  : "), at + 1)) {
            const qsizetype start = log.indexOf(QLatin1String(") "), at) + 2;
            const qsizetype end = log.indexOf(QLatin1String("\n   Loc: "), start);
            failures << log.mid(start, end - start);
        }
        QCOMPARE(failures, failure.isEmpty() ? QStringList() : QStringList{failure});
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], CHILD) == 0) {
        ModalCases cases;
        char* child_args[] = {argv[0], argv[2]};
        return QTest::qExec(&cases, 2, child_args) == 0 ? 0 : 1;
    }
    TestModalGuard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_modal_guard.moc"
