#include "message_windows.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

namespace {
int live_watchers = 0;
} // namespace

ModalWatcher::ModalWatcher(Handler handler) : handler_(std::move(handler)), timer_(std::make_unique<QTimer>()) {
    timer_->setInterval(20);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { poll(); });
    timer_->start();
    ++live_watchers;
}

ModalWatcher::~ModalWatcher() {
    --live_watchers;
}

bool ModalWatcher::any_alive() {
    return live_watchers > 0;
}

void ModalWatcher::close_modal(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        box->accept();
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
        return;
    }
    modal->close();
}

void ModalWatcher::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) {
        last_ = nullptr;
        return;
    }
    if (modal == last_)
        return;
    last_ = modal;
    seen_.append(describe_modal(modal));
    // Act outside the poll so the handler may open further modal loops.
    QWidget* target = modal;
    Handler handler = handler_ ? handler_ : Handler(&ModalWatcher::close_modal);
    QTimer::singleShot(0, target, [target, handler] { handler(target); });
}

QList<TempMessage> open_temp_messages(QWidget* parent) {
    QList<TempMessage> messages;
    for (QDialog* dialog : parent->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        if (!dialog->testAttribute(Qt::WA_DeleteOnClose) || !dialog->isVisible())
            continue;
        const auto labels = dialog->findChildren<QLabel*>();
        if (labels.size() != 1)
            continue;
        messages.append(
            {dialog, dialog->windowTitle(), labels.first()->text(), dialog->property("timeout_ms").toInt()});
    }
    return messages;
}

SeenModal describe_modal(QWidget* modal) {
    SeenModal seen{QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle(), QString()};
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        seen.text = box->text();
    return seen;
}

void fail_on_modal(QWidget* modal, const char* why) {
    const SeenModal seen = describe_modal(modal);
    const QByteArray message = QStringLiteral("%1 modal window %2, title \"%3\", text \"%4\"")
                                   .arg(QString::fromLatin1(why), seen.class_name, seen.title, seen.text)
                                   .toUtf8();
    QTest::qFail(message.constData(), __FILE__, __LINE__);
    QPointer<QWidget> guard(modal);
    QTimer::singleShot(0, modal, [guard] {
        if (guard && guard->isVisible())
            ModalWatcher::close_modal(guard);
    });
}

void install_unexpected_modal_guard() {
    static bool installed = false;
    if (installed || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    installed = true;
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(20);
    auto last = std::make_shared<QPointer<QWidget>>();
    QObject::connect(timer, &QTimer::timeout, [last] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            *last = nullptr;
            return;
        }
        if (modal == *last || ModalWatcher::any_alive())
            return;
        *last = modal;
        fail_on_modal(modal, "unexpected");
    });
    timer->start();
}

// Every test program that is linked with this file fails a test at once on a modal window it did
// not expect.
Q_COREAPP_STARTUP_FUNCTION(install_unexpected_modal_guard)
