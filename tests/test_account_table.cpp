// The account table: the column texts of a fill, item reuse, the coalesced resize, and moving rows
// by drag and drop together with their records.
#include "save_counter.h"
#include "test_support.h"

#include "account_store.h"
#include "ui_main.h"
#include "utils/widgets.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Counts the queued calls (QTimer::singleShot of 0 ms, queued functors) that reach an object.
struct QueuedCallCounter : QObject {
    explicit QueuedCallCounter(QObject* target) { target->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::MetaCall;
        return false;
    }
    int count = 0;
};

// The accounts of these tests keep their game in one folder.
Json account(const char* nickname, const Json& delay = 20) {
    return account_record(nickname, QStringLiteral("C:\\Games\\GTA"), delay);
}

QStringList column_texts(const QTableWidget* table, int column) {
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts.append(table->item(row, column) ? table->item(row, column)->text() : QStringLiteral("<none>"));
    return texts;
}

QStringList stored_nicknames(const Json& accounts) {
    QStringList names;
    for (const Json& record : accounts)
        names.append(field_text(record, "nickname"));
    return names;
}

// Reaches the table's protected drop handler; never instantiated.
struct DropHandler : AccountTable {
    static void deliver(AccountTable* table, QDropEvent* event) { (table->*(&DropHandler::dropEvent))(event); }
};

// Drops at a point of the table's viewport, as the view hands the drop of its own drag to its
// handler (Qt delivers a drop only to the target of an accepted drag, which needs a running drag);
// returns whether the handler accepted the event.
bool drop_at(AccountTable* table, const QPoint& position) {
    std::unique_ptr<QMimeData> data(table->model()->mimeData(table->selectionModel()->selectedIndexes()));
    QDropEvent event(QPointF(position), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    event.ignore();
    DropHandler::deliver(table, &event);
    return event.isAccepted();
}

QPoint row_point(AccountTable* table, int row, int dy = 0) {
    return table->visualRect(table->model()->index(row, 1)).center() + QPoint(0, dy);
}

} // namespace

class TestAccountTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void delay_display_data() {
        QTest::addColumn<QString>("stored"); // the delay as JSON text; empty: no delay field
        QTest::addColumn<QString>("shown");
        QTest::newRow("60 limited to 50") << "60"
                                          << "50";
        QTest::newRow("3 raised to 5") << "3"
                                       << "5";
        QTest::newRow("12") << "12"
                            << "12";
        QTest::newRow("text 7") << "\"7\""
                                << "7";
        QTest::newRow("text 8 with blanks") << "\" 8 \""
                                            << "8";
        QTest::newRow("text +12") << "\"+12\""
                                  << "12";
        QTest::newRow("text -3") << "\"-3\""
                                 << "5";
        QTest::newRow("huge text number") << "\"99999999999999999999\""
                                          << "50";
        QTest::newRow("huge number") << "18446744073709551615"
                                     << "50";
        QTest::newRow("fraction cut toward zero") << "12.7"
                                                  << "12";
        QTest::newRow("negative fraction") << "-12.7"
                                           << "5";
        QTest::newRow("fraction as text unchanged") << "\"12.5\""
                                                    << "12.5";
        QTest::newRow("F9 marker") << "\"Press F9 on dialog login\""
                                   << "Press F9 on dialog login";
        QTest::newRow("dash text") << "\"-\""
                                   << "-";
        QTest::newRow("word") << "\"abc\""
                              << "abc";
        QTest::newRow("missing") << ""
                                 << "-";
        QTest::newRow("null") << "null"
                              << "-";
        QTest::newRow("empty text") << "\"\""
                                    << "";
    }

    void delay_display() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        TestEnvironment env;
        DezeVazavuze window;
        Json record = account("A");
        if (stored.isEmpty())
            record.erase("delay");
        else
            record["delay"] = Json::parse(stored.toStdString());
        const Json before = record;
        window.config["accounts"] = Json::array({record});
        window.refresh_account_list();
        QCOMPARE(window.account_table->item(0, 3)->text(), shown);
        QVERIFY(window.config["accounts"][0] == before);
    }

    void column_texts_flags_and_alignment() {
        TestEnvironment env;
        DezeVazavuze window;
        window.config["samp_path"] = "D:\\Default GTA";
        window.config["accounts"] =
            Json::array({Json{{"nickname", "Ana"}, {"delay", 7}},
                         Json{{"folder", ""}, {"last_connected", "2025-11-15 10:20:30"}, {"nickname", "Bogdan"}},
                         Json{{"password", "gAAAAAx"}}});
        window.refresh_account_list();
        AccountTable* table = window.account_table;
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(column_texts(table, 0), QStringList({"1", "2", "3"}));
        QCOMPARE(column_texts(table, 1), QStringList({"Ana", "Bogdan", ""}));
        QCOMPARE(column_texts(table, 2), QStringList({"D:\\Default GTA", "", "D:\\Default GTA"}));
        QCOMPARE(column_texts(table, 3), QStringList({"7", "-", "-"}));
        QCOMPARE(column_texts(table, 4), QStringList({"-", "2025-11-15 10:20:30", "-"}));
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 5; ++column) {
                QTableWidgetItem* item = table->item(row, column);
                QCOMPARE(bool(item->flags() & Qt::ItemIsEditable), column >= 1 && column <= 3);
                const Qt::Alignment expected =
                    column == 1 || column == 2 ? Qt::AlignVCenter | Qt::AlignLeft : Qt::Alignment(Qt::AlignCenter);
                QCOMPARE(Qt::Alignment(item->textAlignment()), expected);
            }
        }
    }

    void records_that_are_no_mapping_show_as_empty_rows() {
        TestEnvironment env;
        DezeVazavuze window;
        window.config["accounts"] = Json::array({account("A"), 42, "text", nullptr, account("E")});
        window.refresh_account_list();
        AccountTable* table = window.account_table;
        QCOMPARE(table->rowCount(), 5);
        QCOMPARE(column_texts(table, 0), QStringList({"1", "2", "3", "4", "5"}));
        QCOMPARE(column_texts(table, 1), QStringList({"A", "", "", "", "E"}));
        for (int column = 2; column < 5; ++column)
            QCOMPARE(table->item(2, column)->text(), QString());
        QVERIFY(!window.updating_table);
        QVERIFY(!table->signalsBlocked());
    }

    void a_shrinking_list_reuses_items() {
        TestEnvironment env;
        DezeVazavuze window;
        AccountTable* table = window.account_table;
        window.config["accounts"] = Json::array({account("A"), account("B"), account("C"), account("D"), account("E")});
        window.refresh_account_list();
        QList<QTableWidgetItem*> kept;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 5; ++column)
                kept.append(table->item(row, column));
        // A reused item keeps its own alignment: it is not set up again.
        table->item(0, 1)->setTextAlignment(Qt::AlignRight);

        window.config["accounts"] = Json::array({account("A"), account("B"), account("Z", 60)});
        QSignalSpy changed(table, &QTableWidget::itemChanged);
        window.refresh_account_list();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(table->rowCount(), 3);
        int at = 0;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 5; ++column)
                QCOMPARE(table->item(row, column), kept[at++]);
        QCOMPARE(Qt::Alignment(table->item(0, 1)->textAlignment()), Qt::Alignment(Qt::AlignRight));
        QCOMPARE(column_texts(table, 1), QStringList({"A", "B", "Z"}));
        QCOMPARE(table->item(2, 3)->text(), QStringLiteral("50"));

        window.config["accounts"] = Json::array();
        window.refresh_account_list();
        QCOMPARE(table->rowCount(), 0);
        QCOMPARE(table->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
    }

    void a_refresh_reaches_neither_the_edit_handler_nor_the_deferred_resize() {
        TestEnvironment env;
        DezeVazavuze window;
        QTest::qWait(10);
        SaveCounter saves(env.settings_file());
        window.config["accounts"] = Json::array({account("A"), account("B")});
        QSignalSpy cells(window.account_table, &QTableWidget::cellChanged);
        window.refresh_account_list();
        window.config["accounts"][0]["nickname"] = "A2";
        window.refresh_account_list();
        QCOMPARE(cells.count(), 0);
        QVERIFY(!window._deferred_resize_scheduled);
        QCOMPARE(saves.count(), 0);
        QVERIFY(window.config["accounts"][0]["nickname"] == "A2");
    }

    void three_item_changes_in_one_pass_give_one_resize() {
        TestEnvironment env;
        DezeVazavuze window;
        // The columns size themselves to their contents from the window's first show on.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        AccountTable* table = window.account_table;
        window.config["accounts"] = Json::array({account("A"), account("B"), account("C")});
        window.refresh_account_list();
        QHeaderView* header = table->horizontalHeader();
        QTest::qWait(10);

        // Writes made by code (updating_table set) still emit itemChanged; only the edit handler
        // ignores them. The three changes queue one resize call to the window between them; no
        // server poll runs meanwhile that could queue a call of its own.
        window._poll_timer->stop();
        QueuedCallCounter queued(&window);
        window.updating_table = true;
        for (int row = 0; row < 3; ++row)
            table->item(row, 4)->setText(QStringLiteral("2025-01-0%1 10:00:00").arg(row + 1));
        window.updating_table = false;
        QVERIFY(window._deferred_resize_scheduled);

        // A mode the resize always sets back marks whether a resize ran.
        header->setSectionResizeMode(4, QHeaderView::Interactive);
        QCoreApplication::processEvents();
        QVERIFY(!window._deferred_resize_scheduled);
        QCOMPARE(header->sectionResizeMode(4), QHeaderView::ResizeToContents);
        QCOMPARE(queued.count, 1);

        header->setSectionResizeMode(4, QHeaderView::Interactive);
        QTest::qWait(20);
        QCOMPARE(header->sectionResizeMode(4), QHeaderView::Interactive);

        // A change after that callback schedules a new one.
        queued.count = 0;
        window.updating_table = true;
        table->item(0, 4)->setText(QStringLiteral("2025-02-01 10:00:00"));
        window.updating_table = false;
        QVERIFY(window._deferred_resize_scheduled);
        QTRY_COMPARE(header->sectionResizeMode(4), QHeaderView::ResizeToContents);
        QCOMPARE(queued.count, 1);
    }

    void a_deferred_resize_while_the_table_is_written_does_nothing() {
        TestEnvironment env;
        DezeVazavuze window;
        // The columns size themselves to their contents from the window's first show on.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.config["accounts"] = Json::array({account("A")});
        window.refresh_account_list();
        QHeaderView* header = window.account_table->horizontalHeader();
        window._defer_auto_resize();
        header->setSectionResizeMode(4, QHeaderView::Interactive);
        window.updating_table = true;
        QCoreApplication::processEvents();
        window.updating_table = false;
        QVERIFY(!window._deferred_resize_scheduled);
        QCOMPARE(header->sectionResizeMode(4), QHeaderView::Interactive);
    }

    void drag_moves_row_and_record_data() {
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("target"); // -1: below the last row
        QTest::addColumn<QList<int>>("also_selected");
        QTest::addColumn<QString>("order");
        QTest::newRow("0 onto 2") << 0 << 2 << QList<int>() << "BCAD";
        QTest::newRow("3 onto 1") << 3 << 1 << QList<int>() << "ADBC";
        QTest::newRow("0 onto 1") << 0 << 1 << QList<int>() << "BACD";
        QTest::newRow("1 below the last row") << 1 << -1 << QList<int>() << "ACDB";
        QTest::newRow("2 onto 2") << 2 << 2 << QList<int>() << "ABCD";
        QTest::newRow("rows 0 and 2 by row 2 onto 0") << 2 << 0 << QList<int>{0} << "CABD";
        QTest::newRow("lower half of the target row") << 0 << 3 << QList<int>() << "BCDA";
    }

    void drag_moves_row_and_record() {
        QFETCH(int, source);
        QFETCH(int, target);
        QFETCH(QList<int>, also_selected);
        QFETCH(QString, order);
        TestEnvironment env;
        DezeVazavuze window;
        window.config["accounts"] = Json::array({account("A", 5), account("B", 6), account("C", 7), account("D", 8)});
        window.save_config();
        window.refresh_account_list();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        AccountTable* table = window.account_table;
        QCoreApplication::processEvents();

        table->clearSelection();
        for (int row : also_selected)
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table->setCurrentCell(source, 1, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(table->currentRow(), source);
        QTableWidgetItem* moved_nickname = table->item(source, 1);

        SaveCounter saves(env.settings_file());
        const QPoint point = target < 0 ? row_point(table, 3, table->rowHeight(3) * 2)
                                        : row_point(table, target, source < target ? table->rowHeight(target) / 3 : 0);
        QVERIFY(target >= 0 || !table->indexAt(point).isValid());
        QVERIFY(!drop_at(table, point));

        QStringList expected;
        for (QChar letter : order)
            expected.append(QString(letter));
        QCOMPARE(column_texts(table, 1), expected);
        QCOMPARE(stored_nicknames(window.config["accounts"]), expected);
        QCOMPARE(column_texts(table, 0), QStringList({"1", "2", "3", "4"}));
        QStringList delays;
        for (const QString& name : expected)
            delays.append(QString::number(5 + (name[0].unicode() - 'A')));
        QCOMPARE(column_texts(table, 3), delays);
        QVERIFY(!window.updating_table);

        const bool moves = order != QStringLiteral("ABCD");
        QCOMPARE(saves.count(), moves ? 1 : 0);
        QCOMPARE(stored_nicknames(stored_accounts(env)), expected);
        if (moves) {
            // The moved row's items are the same objects, with their alignment and read-only columns.
            const int at = int(expected.indexOf(moved_nickname->text()));
            QCOMPARE(table->item(at, 1), moved_nickname);
            QCOMPARE(Qt::Alignment(table->item(at, 0)->textAlignment()), Qt::Alignment(Qt::AlignCenter));
            QVERIFY(!(table->item(at, 0)->flags() & Qt::ItemIsEditable));
            QVERIFY(!(table->item(at, 4)->flags() & Qt::ItemIsEditable));
            QVERIFY(table->item(at, 2)->flags() & Qt::ItemIsEditable);
        }

        // Row i is record i: an edit lands in the record shown, and a refresh keeps the order.
        table->model()->setData(table->model()->index(1, 1), QStringLiteral("Edited"));
        QVERIFY(window.config["accounts"][1]["nickname"] == "Edited");
        expected[1] = QStringLiteral("Edited");
        window.refresh_account_list();
        QCOMPARE(column_texts(table, 1), expected);
        QCOMPARE(table->rowCount(), 4);
    }

    void no_reordering_while_a_launch_sequence_runs() {
        TestEnvironment env;
        DezeVazavuze window;
        window.config["accounts"] = Json::array({account("A"), account("B"), account("C")});
        window.refresh_account_list();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        AccountTable* table = window.account_table;
        QTableWidgetItem* first = table->item(0, 1);
        table->setCurrentCell(0, 1);
        window._launch_sequence_active = true;
        SaveCounter saves(env.settings_file());
        QVERIFY(!drop_at(table, row_point(table, 2)));
        QCOMPARE(column_texts(table, 1), QStringList({"A", "B", "C"}));
        QCOMPARE(stored_nicknames(window.config["accounts"]), QStringList({"A", "B", "C"}));
        QCOMPARE(table->item(0, 1), first);
        QCOMPARE(saves.count(), 0);
        const QList<TempMessage> messages = open_temp_messages(&window);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].title, QStringLiteral("Info"));
        QCOMPARE(messages[0].text, QStringLiteral("Procesul de login rulează. Apasă „Cancel process” înainte de a "
                                                  "schimba ordinea conturilor."));
        QCOMPARE(messages[0].timeout_ms, 3000);

        // Once the sequence is over the same drop moves the row.
        window._launch_sequence_active = false;
        QVERIFY(!drop_at(table, row_point(table, 2)));
        QCOMPARE(column_texts(table, 1), QStringList({"B", "C", "A"}));
        QCOMPARE(saves.count(), 1);
    }

    void a_drop_without_a_current_row_changes_nothing() {
        TestEnvironment env;
        DezeVazavuze window;
        window.config["accounts"] = Json::array({account("A"), account("B")});
        window.refresh_account_list();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        AccountTable* table = window.account_table;
        table->setCurrentIndex(QModelIndex());
        QCOMPARE(table->currentRow(), -1);
        SaveCounter saves(env.settings_file());
        drop_at(table, row_point(table, 1));
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(column_texts(table, 1), QStringList({"A", "B"}));
        QCOMPARE(window.config["accounts"].size(), std::size_t(2));
        QCOMPARE(saves.count(), 0);
    }
};

QTEST_MAIN(TestAccountTable)
#include "test_account_table.moc"
