#pragma once

// The program's message windows as the tests see them: the modal boxes and dialogs a test runs
// into, and the self-closing messages. Shared by the Linux tests and the Windows tests under wine.
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// What a modal window showed when the watcher saw it.
struct SeenModal {
    QString class_name;
    QString title;
    QString text;
};

// Watches for application-modal windows (message boxes, dialogs run with exec()) from a timer,
// records their title and text, and hands each to a handler; the default handler closes it.
class ModalWatcher {
public:
    using Handler = std::function<void(QWidget*)>;
    explicit ModalWatcher(Handler handler = {});
    ~ModalWatcher();

    void set_handler(Handler handler) { handler_ = std::move(handler); }
    const QList<SeenModal>& seen() const { return seen_; }
    void clear() { seen_.clear(); }

    // Default handling: a message box is accepted with its default button, any dialog rejected.
    static void close_modal(QWidget* modal);

private:
    void poll();
    Handler handler_;
    QList<SeenModal> seen_;
    QPointer<QWidget> last_; // guarded: a later box may reuse the address of a closed one
    std::unique_ptr<QTimer> timer_;
};

// The self-closing message windows that are children of parent and still open, with the time
// each was to stay open.
struct TempMessage {
    QDialog* dialog;
    QString title;
    QString text;
    int timeout_ms;
};
QList<TempMessage> open_temp_messages(QWidget* parent);
