// The daily streak: the date rules at start, the save at every update, and the check at each local
// midnight, with a clock the tests set.
#include "save_counter.h"
#include "test_support.h"

#include "ui_main.h"

#include <QLabel>
#include <QTest>

#include <memory>

namespace {

const QString NONE = QStringLiteral("<none>");

void store_streak(const QString& last_date, int count) {
    QSettings store(QStringLiteral("SampVantorel"), QStringLiteral("UserData"));
    if (last_date != NONE)
        store.setValue(QStringLiteral("last_streak_date"), last_date);
    store.setValue(QStringLiteral("streak_count"), count);
    store.sync();
}

QPair<QString, int> stored_streak(const TestEnvironment& env) {
    QSettings store(env.settings_file(), QSettings::IniFormat);
    return {store.value(QStringLiteral("last_streak_date")).toString(),
            store.value(QStringLiteral("streak_count")).toInt()};
}

QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

// A clock that reads `times[i]` at its i-th reading and the last entry from then on.
struct ScriptedClock {
    explicit ScriptedClock(QList<QDateTime> script) : times(std::move(script)) {}
    QDateTime read() {
        const int i = readings++;
        return times[std::min<int>(i, int(times.size()) - 1)];
    }
    QList<QDateTime> times;
    int readings = 0;
};

WindowEnvironment with_clock(const std::shared_ptr<ScriptedClock>& clock) {
    WindowEnvironment environment;
    environment.clock = [clock] { return clock->read(); };
    return environment;
}

} // namespace

class TestStreak : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void milliseconds_to_midnight_data() {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("half a second before") << QTime(23, 59, 59, 500) << qint64(500);
        QTest::newRow("last millisecond") << QTime(23, 59, 59, 999) << qint64(1);
        QTest::newRow("exactly midnight") << QTime(0, 0, 0, 0) << qint64(86'400'000);
        QTest::newRow("one millisecond after") << QTime(0, 0, 0, 1) << qint64(86'399'999);
        QTest::newRow("noon") << QTime(12, 0) << qint64(43'200'000);
    }

    void milliseconds_to_midnight() {
        QFETCH(QTime, time);
        QFETCH(qint64, ms);
        QCOMPARE(msecs_until_next_midnight(time), ms);
    }

    void streak_at_start_data() {
        QTest::addColumn<QString>("last_date");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("today");
        QTest::addColumn<int>("streak");
        QTest::newRow("first start") << NONE << 0 << "2025-11-15" << 1;
        QTest::newRow("empty date") << "" << 4 << "2025-11-15" << 1;
        QTest::newRow("same day") << "2025-11-15" << 5 << "2025-11-15" << 5;
        QTest::newRow("next day") << "2025-11-14" << 5 << "2025-11-15" << 6;
        QTest::newRow("two days later") << "2025-11-13" << 5 << "2025-11-15" << 1;
        QTest::newRow("years later") << "2019-11-14" << 5 << "2025-11-15" << 1;
        QTest::newRow("clock set back") << "2025-11-16" << 5 << "2025-11-15" << 1;
        QTest::newRow("across the new year") << "2024-12-31" << 9 << "2025-01-01" << 10;
        QTest::newRow("leap day") << "2024-02-28" << 2 << "2024-02-29" << 3;
        QTest::newRow("one-digit month and day") << "2025-3-7" << 2 << "2025-03-08" << 3;
        QTest::newRow("month 13") << "2025-13-01" << 5 << "2025-11-15" << 1;
        QTest::newRow("30 February") << "2025-02-30" << 5 << "2025-03-01" << 1;
        QTest::newRow("a word") << "yesterday" << 5 << "2025-11-15" << 1;
        QTest::newRow("blank before") << " 2025-11-14" << 5 << "2025-11-15" << 1;
        QTest::newRow("time after") << "2025-11-14 10:00" << 5 << "2025-11-15" << 1;
        QTest::newRow("line feed after") << "2025-11-14\n" << 5 << "2025-11-15" << 1;
        QTest::newRow("two-digit year") << "25-11-14" << 5 << "2025-11-15" << 1;
        QTest::newRow("three-digit day") << "2025-11-014" << 5 << "2025-11-15" << 1;
    }

    void streak_at_start() {
        QFETCH(QString, last_date);
        QFETCH(int, count);
        QFETCH(QString, today);
        QFETCH(int, streak);
        TestEnvironment env;
        store_streak(last_date, count);
        auto clock = std::make_shared<ScriptedClock>(
            QList<QDateTime>{QDateTime(QDate::fromString(today, Qt::ISODate), QTime(9, 30))});
        DezeVazavuze window(with_clock(clock));
        QCOMPARE(window.streak_label->text(), QString::number(streak));
        QVERIFY(window.config["last_streak_date"] == today.toStdString());
        QVERIFY(window.config["streak_count"] == streak);
        QCOMPARE(stored_streak(env), qMakePair(today, streak));
    }

    void a_stored_date_that_is_no_text_breaks_the_streak() {
        TestEnvironment env;
        auto clock = std::make_shared<ScriptedClock>(QList<QDateTime>{at("2025-11-15T09:00:00.000")});
        DezeVazavuze window(with_clock(clock));
        window.config["last_streak_date"] = 20251114;
        window.config["streak_count"] = 7;
        window.update_streak();
        QCOMPARE(window.streak_label->text(), QStringLiteral("1"));
        QVERIFY(window.config["last_streak_date"] == "2025-11-15");
    }

    // Every update saves, but a save that would write what the store already holds writes
    // nothing: the same day's check leaves the file as it is.
    void an_update_that_changes_nothing_writes_nothing() {
        TestEnvironment env;
        store_streak(QStringLiteral("2025-11-15"), 3);
        auto clock = std::make_shared<ScriptedClock>(QList<QDateTime>{at("2025-11-15T09:00:00.000")});
        DezeVazavuze window(with_clock(clock));
        const QByteArray after_start = file_bytes(env.settings_file());
        SaveCounter saves(env.settings_file());
        window.update_streak();
        window.update_streak();
        QCOMPARE(saves.count(), 0);
        QCOMPARE(file_bytes(env.settings_file()), after_start);
        QCOMPARE(window.streak_label->text(), QStringLiteral("3"));
        QCOMPARE(stored_streak(env), qMakePair(QStringLiteral("2025-11-15"), 3));
    }

    void running_across_midnight_adds_one() {
        TestEnvironment env;
        store_streak(QStringLiteral("2025-11-14"), 4);
        // Construction reads the clock twice (update, then scheduling): 100 ms before midnight.
        auto clock = std::make_shared<ScriptedClock>(QList<QDateTime>{
            at("2025-11-15T23:59:59.900"), at("2025-11-15T23:59:59.900"), at("2025-11-16T00:00:00.020")});
        DezeVazavuze window(with_clock(clock));
        QCOMPARE(window.streak_label->text(), QStringLiteral("5"));
        QCOMPARE(clock->readings, 2);
        QTRY_COMPARE(window.streak_label->text(), QStringLiteral("6"));
        QCOMPARE(stored_streak(env), qMakePair(QStringLiteral("2025-11-16"), 6));
        // The next check is armed a whole day ahead: nothing more happens soon.
        QTest::qWait(300);
        QCOMPARE(clock->readings, 4);
    }

    void a_check_that_fires_early_keeps_the_count_and_waits_for_midnight() {
        TestEnvironment env;
        store_streak(QStringLiteral("2025-11-14"), 4);
        auto clock = std::make_shared<ScriptedClock>(QList<QDateTime>{
            at("2025-11-15T23:59:59.800"), at("2025-11-15T23:59:59.800"), // start: armed for 200 ms
            at("2025-11-15T23:59:59.900"), at("2025-11-15T23:59:59.900"), // fires early: re-armed, 100 ms
            at("2025-11-16T00:00:00.001")});
        DezeVazavuze window(with_clock(clock));
        QCOMPARE(window.streak_label->text(), QStringLiteral("5"));
        SaveCounter saves(env.settings_file());
        QTRY_VERIFY(clock->readings >= 4);
        QCOMPARE(window.streak_label->text(), QStringLiteral("5"));
        // The early check changes nothing and writes nothing; midnight writes the new day.
        QCOMPARE(saves.count(), 0);
        QTRY_COMPARE(window.streak_label->text(), QStringLiteral("6"));
        QCOMPARE(saves.count(), 1);
        QCOMPARE(stored_streak(env), qMakePair(QStringLiteral("2025-11-16"), 6));
    }

    void no_check_after_the_window_is_gone() {
        TestEnvironment env;
        auto clock = std::make_shared<ScriptedClock>(QList<QDateTime>{at("2025-11-15T23:59:59.950")});
        { DezeVazavuze window(with_clock(clock)); }
        QTest::qWait(200);
        QCOMPARE(clock->readings, 2);
    }
};

QTEST_MAIN(TestStreak)
#include "test_streak.moc"
