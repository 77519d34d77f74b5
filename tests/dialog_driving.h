#pragma once

// Helpers for tests that drive the account and settings dialogs as a user would: a script of
// handlers for the modal windows as they come up, Qt's own folder picker, the context menu, the
// self-closing messages, and a stamp of the settings store's file to tell whether it was written.

#include "style_sheet.h"
#include "test_support.h"

#include "account_store.h"
#include "ui_main.h"
#include "utils/errors.h"
#include "utils/json_text.h"
#include "utils/key_store.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <sys/stat.h>

#include <functional>
#include <optional>

// Accounts put into the settings store before a window is built.
inline void store_accounts(const Json& accounts, const QString& samp_path = QString()) {
    QSettings store(QStringLiteral("SampVantorel"), QStringLiteral("UserData"));
    store.setValue(QStringLiteral("accounts_json"), QString::fromStdString(accounts.dump()));
    store.setValue(QStringLiteral("samp_path"), samp_path);
    store.sync();
}

inline QStringList nicknames(const Json& config) {
    QStringList names;
    for (const Json& record : config["accounts"])
        names << field_text(record, "nickname");
    return names;
}

// What identifies one write of the store's file: QSettings replaces the file on every sync
// that has something to write, so a new inode or time means it was written again.
struct FileStamp {
    bool exists = false;
    ino_t inode = 0;
    qint64 mtime_ns = 0;
    QByteArray bytes;
    bool operator==(const FileStamp&) const = default;
};

inline FileStamp file_stamp(const QString& path) {
    FileStamp stamp;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.inode = info.st_ino;
    stamp.mtime_ns = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        stamp.bytes = file.readAll();
    return stamp;
}

// A self-closing message as a test sees it: its title, its text and how long it stays open.
struct ShownMessage {
    QString title;
    QString text;
    int timeout_ms = 0;
    bool operator==(const ShownMessage&) const = default;
};
using Messages = QList<ShownMessage>;

inline char* toString(const ShownMessage& message) {
    return QTest::toString(QStringLiteral("%1 / %2 (%3 ms)").arg(message.title, message.text).arg(message.timeout_ms));
}

// The self-closing messages open on parent, closed once read.
inline Messages take_messages(QWidget* parent) {
    Messages taken;
    for (const TempMessage& message : open_temp_messages(parent)) {
        taken.append({message.title, message.text, message.timeout_ms});
        message.dialog->close();
    }
    return taken;
}

// Types text into a widget key by key, letters outside ASCII included (QTest::keyClicks only
// knows ASCII).
inline void type_text(QWidget* widget, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString key_text = text.mid(i, length);
        i += length - 1;
        if (key_text.size() == 1 && key_text[0].unicode() < 0x7f) {
            QTest::keyClick(widget, key_text[0].toLatin1());
            continue;
        }
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, key_text, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, key_text, Qt::NoModifier);
    }
}

// Handles the modal windows of one test as they come up: each step is used once, for the first
// window of its type that appears after the steps before it. A window no step wants fails the test
// at once, named by its title and text, and is closed (message boxes accepted, dialogs rejected);
// after close_others(), such windows are closed without failing. A dialog that comes back to the
// front after a nested picker has closed is not handled a second time.
class ModalScript {
public:
    ModalScript() : watcher_([this](QWidget* modal) { dispatch(modal); }) {}

    template <typename T> void then(std::function<void(T*)> step) {
        steps_.append({[](QWidget* w) { return qobject_cast<T*>(w) != nullptr; },
                       [step](QWidget* w) { step(qobject_cast<T*>(w)); }, false});
    }

    // Windows that no step wants are expected too, and are closed.
    void close_others() { close_others_ = true; }

    const QList<SeenModal>& seen() const { return watcher_.seen(); }
    int unused_steps() const {
        return int(std::count_if(steps_.begin(), steps_.end(), [](const Step& s) { return !s.used; }));
    }

private:
    struct Step {
        std::function<bool(QWidget*)> matches;
        std::function<void(QWidget*)> run;
        bool used;
    };

    void dispatch(QWidget* modal) {
        if (handled_.contains(modal))
            return;
        handled_.append(modal);
        QObject::connect(modal, &QObject::destroyed, [this, modal] { handled_.removeAll(modal); });
        QPointer<QWidget> guard(modal);
        bool wanted = false;
        for (Step& step : steps_) {
            if (step.used || !step.matches(modal))
                continue;
            step.used = true;
            wanted = true;
            step.run(modal);
            break;
        }
        if (!wanted && !close_others_)
            fail_on_modal(modal, "unscripted");
        // A step that failed half-way must not leave the test hanging in the dialog's exec().
        if (guard && guard->isVisible())
            ModalWatcher::close_modal(guard);
    }

    QList<Step> steps_;
    QList<QWidget*> handled_;
    bool close_others_ = false;
    ModalWatcher watcher_;
};

// Qt's own folder picker (the widget-based QFileDialog): go to a folder and press its accept
// button, or cancel it.
inline void pick_folder(QFileDialog* picker, const QString& folder) {
    picker->setDirectory(folder);
    auto* box = picker->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QAbstractButton* choose = box ? box->button(QDialogButtonBox::Open) : nullptr;
    if (choose == nullptr && box != nullptr)
        choose = box->buttons().value(0);
    QVERIFY2(choose != nullptr, "the folder picker has no accept button");
    QTest::mouseClick(choose, Qt::LeftButton);
}

inline void cancel_picker(QFileDialog* picker) {
    auto* box = picker->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(box != nullptr);
    QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
}

// What the context menu showed when it was opened.
struct MenuSeen {
    bool shown = false;
    QStringList entries;
    QString style_sheet;
    QWidget* parent = nullptr;
    QList<int> selected_rows;
    int current_row = -1;
};

// Right-clicks a row of the account table (the event a right mouse press produces) and, once the
// menu is up, clicks the entry with the given text or, with an empty text, presses Escape.
inline MenuSeen right_click_row(DezeVazavuze& window, int row, const QString& entry, int column = 1) {
    MenuSeen seen;
    AccountTable* table = window.account_table;
    QPoint pos = table->rowCount() > row ? table->visualRect(table->model()->index(row, column)).center()
                                         : QPoint(5, table->viewport()->height() - 3);
    auto* finder = new QTimer;
    finder->setInterval(20);
    QObject::connect(finder, &QTimer::timeout, [&seen, entry, finder, table] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !menu->isVisible())
            return;
        finder->stop();
        seen.shown = true;
        seen.style_sheet = menu->styleSheet();
        seen.parent = menu->parentWidget();
        for (QModelIndex index : table->selectionModel()->selectedRows())
            seen.selected_rows << index.row();
        std::sort(seen.selected_rows.begin(), seen.selected_rows.end());
        seen.current_row = table->currentRow();
        QAction* target = nullptr;
        for (QAction* action : menu->actions()) {
            seen.entries << action->text();
            if (action->text() == entry)
                target = action;
        }
        if (target != nullptr)
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(target).center());
        else
            QTest::keyClick(menu, Qt::Key_Escape);
    });
    finder->start();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, table->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(table->viewport(), &event);
    // Without a menu the request returns at once; give a menu that would come late the chance.
    QTest::qWait(100);
    finder->stop();
    delete finder;
    return seen;
}

inline const QString CONNECT_ENTRY = QStringLiteral("🔑 Conectează-te pe acest cont");
inline const QString PASSWORD_ENTRY = QStringLiteral("🔒 Schimbă parola acestui cont (in aplicatie)");
inline const QString FOLDER_ENTRY = QStringLiteral("📂 Schimbă folder GTA pentru acest cont");
inline const QString DELETE_ENTRY = QStringLiteral("🗑️ Șterge acest cont");

// What a widget fixes of its look, in one line: class, text (or placeholder and echo mode, or group
// title), font (only one set on the widget itself), style sheet, tool tip and cursor.
inline QString widget_details(QWidget* widget) {
    QStringList parts{QString::fromLatin1(widget->metaObject()->className())};
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        parts << QStringLiteral("text ") + label->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        parts << QStringLiteral("text ") + button->text();
        if (button->isCheckable())
            parts << (button->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked"));
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        parts << QStringLiteral("placeholder ") + edit->placeholderText()
              << (edit->echoMode() == QLineEdit::Password ? QStringLiteral("password echo")
                                                          : QStringLiteral("normal echo"));
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        parts << QStringLiteral("title ") + box->title();
    }
    if (widget->testAttribute(Qt::WA_SetFont)) {
        const QFont font = widget->font();
        parts << QStringLiteral("font %1 %2%3")
                     .arg(font.family())
                     .arg(font.pointSize())
                     .arg(font.bold() ? QStringLiteral(" bold") : QString());
    }
    if (!widget->styleSheet().isEmpty())
        parts << QStringLiteral("sheet ") + canonical_sheet(widget->styleSheet());
    if (!widget->toolTip().isEmpty())
        parts << QStringLiteral("tip ") + widget->toolTip();
    if (qobject_cast<QAbstractButton*>(widget) != nullptr && widget->testAttribute(Qt::WA_SetCursor))
        parts << (widget->cursor().shape() == Qt::PointingHandCursor ? QStringLiteral("hand cursor")
                                                                     : QStringLiteral("other cursor"));
    return parts.join(QStringLiteral(" | "));
}

// A layout's content top to bottom (or left to right): a line per widget, "stretch" or "spacing N"
// per spacer, and nested layouts and the layouts of group boxes and plain container widgets
// between "[" and "]".
inline QStringList layout_details(QLayout* layout) {
    QStringList lines;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QSpacerItem* spacer = item->spacerItem()) {
            const QSize hint = spacer->sizeHint();
            lines << (hint == QSize(0, 0) ? QStringLiteral("stretch")
                                          : QStringLiteral("spacing %1").arg(std::max(hint.width(), hint.height())));
        } else if (QLayout* inner = item->layout()) {
            lines << QStringLiteral("[") << layout_details(inner) << QStringLiteral("]");
        } else if (QWidget* widget = item->widget()) {
            const bool container = widget->layout() != nullptr && qobject_cast<QDialogButtonBox*>(widget) == nullptr;
            if (!container || qobject_cast<QGroupBox*>(widget) != nullptr)
                lines << widget_details(widget);
            if (container)
                lines << QStringLiteral("[") << layout_details(widget->layout()) << QStringLiteral("]");
        }
    }
    return lines;
}
