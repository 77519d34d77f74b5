// The rules that read the local date or time (the streak's day and its midnight, the last login,
// the name of a kept unreadable list), each run under zones whose date differs from UTC's for part
// of the day: a rule that read UTC instead would give another day or hour in at least one row.
#include "dialog_driving.h"
#include "launch_fixture.h"

#include "utils/startup.h"

#include <QDir>
#include <QLabel>
#include <QTest>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

// Sets the process's time zone for the rest of a test function, then restores it.
class ZoneScope {
public:
    explicit ZoneScope(const QByteArray& zone) : saved_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ZoneScope() {
        if (had_)
            qputenv("TZ", saved_);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray saved_;
    bool had_;
};

// The zones of every test here. Between them, at every hour of the day some row's local date
// differs from UTC's: Kiritimati (UTC+14) from 10:00 to 24:00 UTC, Pago Pago (UTC-11) from 00:00
// to 11:00, Los Angeles (UTC-8 or -7) from 00:00 to 07:00 or 08:00.
const QList<QByteArray> ZONES = {"Pacific/Kiritimati", "Pacific/Pago_Pago", "America/Los_Angeles", "UTC"};

QDateTime local(const QString& iso) {
    return QDateTime::fromString(iso, Qt::ISODateWithMs);
}

void store_streak(const QString& date, int count) {
    QSettings store(QStringLiteral("SampVantorel"), QStringLiteral("UserData"));
    store.setValue(QStringLiteral("last_streak_date"), date);
    store.setValue(QStringLiteral("streak_count"), count);
    store.sync();
}

WindowEnvironment reading(const std::shared_ptr<QDateTime>& clock) {
    WindowEnvironment environment;
    environment.clock = [clock] { return *clock; };
    return environment;
}

} // namespace

class TestLocalTime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The streak counts local days: at each of these local times, yesterday's local date is one
    // day back, though UTC's date is another day in every zone but UTC.
    void streak_counts_local_days_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("yesterday");
        QTest::newRow("Kiritimati, morning") << ZONES[0] << "2025-11-15T09:30:00.000"
                                             << "2025-11-14";
        QTest::newRow("Pago Pago, evening") << ZONES[1] << "2025-11-15T20:00:00.000"
                                            << "2025-11-14";
        QTest::newRow("Los Angeles, late evening") << ZONES[2] << "2025-11-15T23:30:00.000"
                                                   << "2025-11-14";
        QTest::newRow("Los Angeles, new year's eve") << ZONES[2] << "2025-12-31T17:00:00.000"
                                                     << "2025-12-30";
        QTest::newRow("UTC, noon") << ZONES[3] << "2025-11-15T12:00:00.000"
                                   << "2025-11-14";
    }
    void streak_counts_local_days() {
        QFETCH(QByteArray, zone);
        QFETCH(QString, now);
        QFETCH(QString, yesterday);
        ZoneScope scope(zone);
        TestEnvironment env;
        store_streak(yesterday, 5);
        DezeVazavuze window(reading(std::make_shared<QDateTime>(local(now))));
        QCOMPARE(window.streak_label->text(), QStringLiteral("6"));
        QVERIFY(window.config["last_streak_date"] == now.left(10).toStdString());
    }

    // The check is armed for the local midnight: 100 ms ahead at 23:59:59.900 local time.
    void midnight_is_local_midnight_data() {
        QTest::addColumn<QByteArray>("zone");
        for (const QByteArray& zone : ZONES)
            QTest::newRow(zone.constData()) << zone;
    }
    void midnight_is_local_midnight() {
        QFETCH(QByteArray, zone);
        ZoneScope scope(zone);
        TestEnvironment env;
        const QList<int> before = pending_single_shot_intervals();
        DezeVazavuze window(reading(std::make_shared<QDateTime>(local(QStringLiteral("2025-11-15T23:59:59.900")))));
        QVERIFY(single_shots_added_since(before).contains(100));
    }

    // The window's own clock (no clock handed in) is the local one.
    void real_clock_gives_the_local_date_data() { midnight_is_local_midnight_data(); }
    void real_clock_gives_the_local_date() {
        QFETCH(QByteArray, zone);
        ZoneScope scope(zone);
        TestEnvironment env;
        const QString before = QDate::currentDate().toString(Qt::ISODate);
        DezeVazavuze window;
        const QString after = QDate::currentDate().toString(Qt::ISODate);
        const QString stored = QString::fromStdString(window.config["last_streak_date"].get<std::string>());
        // Only a run across a local midnight sees two dates.
        QVERIFY2(stored == before || stored == after, qPrintable(stored + " / " + before));
    }

    // The last login is local time, both when the client starts (delay mode) and when the login
    // has been typed.
    void last_login_is_local_time_data() { midnight_is_local_midnight_data(); }
    void last_login_is_local_time() {
        QFETCH(QByteArray, zone);
        ZoneScope scope(zone);
        TestEnvironment env;
        LaunchWindow w;
        w.clock_now = local(QStringLiteral("2024-05-06T23:08:09.000"));
        const QString folder = make_game_folder(env, QStringLiteral("game"));
        w.set_accounts(Json::array({account_record("Dravik", folder, 1, encrypt_password(QStringLiteral("pw")))}));
        w.set_option("auto_sleep", false);
        w.desktop.front_window = 11;
        w.select_rows({0});
        w.click_launch();
        QCOMPARE(w.last_connected(0), QStringLiteral("2024-05-06 23:08:09"));
        w.clock_now = local(QStringLiteral("2024-05-07T00:00:01.000"));
        QTRY_COMPARE_WITH_TIMEOUT(w.last_connected(0), QStringLiteral("2024-05-07 00:00:01"), 5000);
        QCOMPARE(w.window->account_table->item(0, 4)->text(), QStringLiteral("2024-05-07 00:00:01"));
    }

    // An unreadable stored list is kept under a name of the local date and time.
    void kept_list_is_named_by_local_time_data() { midnight_is_local_midnight_data(); }
    void kept_list_is_named_by_local_time() {
        QFETCH(QByteArray, zone);
        ZoneScope scope(zone);
        TestEnvironment env;
        {
            QSettings store(QStringLiteral("SampVantorel"), QStringLiteral("UserData"));
            store.setValue(QStringLiteral("accounts_json"), QStringLiteral("[{nickname: a}]"));
        }
        ModalWatcher watcher; // the warning about the kept list
        DezeVazavuze window(reading(std::make_shared<QDateTime>(local(QStringLiteral("2025-03-14T23:26:53.000")))));
        QCOMPARE(QDir(CONFIG_DIR).entryList({QStringLiteral("accounts_unreadable-*")}, QDir::Files),
                 QStringList{QStringLiteral("accounts_unreadable-20250314-232653.json")});
        QCOMPARE(watcher.seen().size(), 1);
    }
};

QTEST_MAIN(TestLocalTime)
#include "test_local_time.moc"
