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
// records their title and text, and hands each to a handler; the default handler closes it. A
// test that has a watcher expects modal windows and checks what it saw; without one, every modal
// window fails the test (see install_unexpected_modal_guard).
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
    // True while some watcher exists.
    static bool any_alive();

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

// What a modal window shows, for a failure message: its class, title and text.
SeenModal describe_modal(QWidget* modal);

// Fails the running test with a message naming the modal window, and closes the window (later,
// from the event loop) so that the test goes on instead of waiting in the window's exec().
void fail_on_modal(QWidget* modal, const char* why);

// From the start of the application on, a modal window that comes up while no ModalWatcher exists
// fails the running test at once, naming its title and text, and is closed. Called once by the
// test support; does nothing without a QApplication.
void install_unexpected_modal_guard();
