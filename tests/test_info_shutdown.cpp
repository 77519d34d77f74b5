// The information box with its help links, the update page, and shutdown: the flags, the poll
// timer, the bounded wait for a status query still running, and nothing opened while closing.
#include "dialog_driving.h"

#include "build_config.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <atomic>

namespace {

// Stands in for the web browser: records the pages the program asks to open.
class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    BrowserStandIn() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~BrowserStandIn() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

// A status query that takes its time: a pool task that sleeps, as a slow reply would keep it.
class SlowQuery : public QRunnable {
public:
    explicit SlowQuery(std::atomic<bool>& finished) : finished_(finished) { setAutoDelete(true); }
    void run() override {
        QThread::msleep(3000);
        finished_ = true;
    }

private:
    std::atomic<bool>& finished_;
};

} // namespace

class TestInfoShutdown : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The box's title, its rich text in order, Ok alone, no icon; both links are followed into
    // the browser from the keyboard, as a user tabbing through the text would.
    void info_box_and_its_links() {
        TestEnvironment env;
        DezeVazavuze window;
        // The themed window carries a style sheet that reaches the box too.
        window.setStyleSheet(QStringLiteral("QWidget { color: #eaeaea; } QPushButton { padding: 10px 20px; }"));
        window.show();
        BrowserStandIn browser;

        ModalScript script;
        QString title, text;
        Qt::TextFormat format = Qt::AutoText;
        Qt::TextInteractionFlags flags;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon = QMessageBox::Warning;
        QString sheet;
        bool external_links = false;
        script.then<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            format = box->textFormat();
            flags = box->textInteractionFlags();
            buttons = box->standardButtons();
            icon = box->icon();
            sheet = box->styleSheet();
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label != nullptr);
            external_links = label->openExternalLinks();
            label->setFocus();
            QTest::keyClick(label, Qt::Key_Tab);
            QTest::keyClick(label, Qt::Key_Return);
            QTest::keyClick(label, Qt::Key_Tab);
            QTest::keyClick(label, Qt::Key_Return);
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        QTest::mouseClick(window.btn_info, Qt::LeftButton);

        QCOMPARE(script.unused_steps(), 0);
        QCOMPARE(title, QStringLiteral("Info – MultiProcess & SAMPFUNCS"));
        QCOMPARE(format, Qt::RichText);
        QCOMPARE(flags, Qt::TextBrowserInteraction);
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(icon, QMessageBox::NoIcon);
        QCOMPARE(sheet, QStringLiteral("QLabel { min-width: 520px; }"));
        QVERIFY(external_links);

        const QString site = QStringLiteral(VANTOREL_HELP_SITE_NAME);
        // The whole text, part after part, with nothing between or around them.
        const QStringList in_order{
            "<div style='font-family: Segoe UI, sans-serif; font-size: 10pt; color: #ffffff;'>",
            "<h3>ℹ️ Conectare conturi multiple</h3>",
            "<p>Pentru a folosi functia <b>„Pornește toate”</b> sau <b>„Pornește selectate”</b> ai nevoie de un mod "
            "care sa permita <b>MultiProcess</b> în GTA SA. Altfel, jocul permite doar un singur proces.</p>",
            "<br>",
            "<h4>🔹 Metoda 1 – <a href=\"" VANTOREL_FIXES_URL
            "\" target=\"_blank\" style=\"color: #61afef;\">Fixes.asi (" +
                site + ")</a></h4>",
            "<p>Permite deschiderea mai multor instanțe de GTA SA/SA:MP, simplu și rapid.</p>",
            "<h4>🔹 Metoda 2 – <a href=\"" VANTOREL_SAMPFUNCS_URL
            "\" target=\"_blank\" style=\"color: #61afef;\">SAMPFUNCS (" +
                site + ")</a></h4>",
            "<ol><li>Intră în folderul <b>SAMPFUNCS</b>.</li>",
            "<li>Deschide <code>.page.sampfuncs-settings</code> și modifică:<br><code>multiprocess=false</code> → "
            "<code>multiprocess=true</code>.</li>",
            "<li>Salvează fișierul.</li></ol>",
            "<p>⚠️ Nu funcționează dacă ai <b>modloader</b> activ. Șterge <code>modloader.asi</code> pentru a "
            "evita "
            "problemele.</p>",
            "<br>",
            "<p><b>⚠️ Folosește doar versiuni sigure, din surse de încredere!</b></p>",
            "</div>"};
        QCOMPARE(text, in_order.join(QString()));

        QCOMPARE(browser.opened,
                 QList<QUrl>({QUrl(QStringLiteral(VANTOREL_FIXES_URL)), QUrl(QStringLiteral(VANTOREL_SAMPFUNCS_URL))}));
    }

    // A browser that cannot be started: the failure line without a level prefix, then the
    // "Eroare" message on the window. This platform plugin opens no URL at all.
    void update_page_that_cannot_be_opened() {
        TestEnvironment env;
        DezeVazavuze window;
        window.show();
        QString printed;
        {
            StdoutCapture capture;
            window.check_update();
            printed = capture.text();
        }
        // The capture also holds the test log's own lines; the program's is the one with the prefix.
        QStringList lines;
        for (const QString& line : printed.split('\n'))
            if (line.contains(QStringLiteral("browser-ului")))
                lines << line;
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith(QStringLiteral("Eroare la deschiderea browser-ului: ")), qPrintable(lines[0]));
        QVERIFY(lines[0].size() > QStringLiteral("Eroare la deschiderea browser-ului: ").size());
        QCOMPARE(take_messages(&window), Messages({{"Eroare", "Nu am putut deschide link-ul de update.", 3000}}));
    }

    void update_page_opened() {
        TestEnvironment env;
        DezeVazavuze window;
        window.show();
        BrowserStandIn browser;
        QString printed;
        {
            StdoutCapture capture;
            window.check_update();
            printed = capture.text();
        }
        QCOMPARE(browser.opened, QList<QUrl>({QUrl(QStringLiteral(VANTOREL_UPDATE_URL))}));
        QCOMPARE(printed, QString());
        QVERIFY(take_messages(&window).isEmpty());
    }

    // Once the window is closing, Info and Settings open nothing.
    void info_and_settings_do_nothing_while_closing() {
        TestEnvironment env;
        DezeVazavuze window;
        window.show();
        ModalWatcher watcher;
        QVERIFY(window.close());
        window.btn_info->click();
        window.btn_settings->click();
        QTest::qWait(150);
        QVERIFY(watcher.seen().isEmpty());
        QVERIFY(window.findChildren<QDialog*>().isEmpty());
    }

    // Closing sets both flags, stops the poll timer and saves nothing.
    void closing_stops_polling_and_saves_nothing() {
        TestEnvironment env;
        store_accounts(Json::array({account_record("Alpha", env.make_folder("gta", {"samp.exe"}))}));
        DezeVazavuze window;
        window.show();
        if (window._poll_timer == nullptr) {
            window._poll_timer = new QTimer(&window);
            window._poll_timer->start(10);
        }
        QVERIFY(window._poll_timer->isActive());
        const FileStamp before = file_stamp(env.settings_file());

        QVERIFY(window.close());

        QVERIFY(window._shutting_down);
        QVERIFY(window.cancel_login_process);
        QVERIFY(!window._poll_timer->isActive());
        QVERIFY(!window.isVisible());
        QCOMPARE(file_stamp(env.settings_file()), before);
    }

    // Closing while a status query is still running waits for it up to a second, then closes
    // with the query still running.
    void closing_during_a_slow_query_waits_at_most_a_second() {
        TestEnvironment env;
        DezeVazavuze window;
        window.show();
        std::atomic<bool> finished{false};
        QThreadPool::globalInstance()->start(new SlowQuery(finished));

        QElapsedTimer clock;
        clock.start();
        QVERIFY(window.close());
        const qint64 waited = clock.elapsed();

        QVERIFY2(!finished, "closing waited for the whole query");
        QVERIFY2(waited >= 900, qPrintable(QString("closing returned after %1 ms").arg(waited)));
        QVERIFY(!window.isVisible());
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(finished);
    }
};

QTEST_MAIN(TestInfoShutdown)
#include "test_info_shutdown.moc"
