#include "message_windows.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>

ModalWatcher::ModalWatcher(Handler handler) : handler_(std::move(handler)), timer_(std::make_unique<QTimer>()) {
    timer_->setInterval(20);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { poll(); });
    timer_->start();
}

ModalWatcher::~ModalWatcher() = default;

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
    SeenModal seen{QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle(), QString()};
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        seen.text = box->text();
    seen_.append(seen);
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
