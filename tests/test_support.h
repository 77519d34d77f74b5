#pragma once

#include "message_windows.h"
#include "utils/json_text.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

class QWidget;

// A private world for one test: XDG_CONFIG_HOME, HOME and APPDATA point into a fresh temporary
// folder, the settings store is redirected there, and the core services are initialised, so no
// test reads or writes a real user's store or key.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();

    QString root() const { return dir_.path(); }
    QString config_home() const;   // XDG_CONFIG_HOME
    QString settings_file() const; // the store's file on disk
    QString key_file() const;      // fernet.key
    // Makes a folder under root() holding the named (empty) files; returns its path.
    QString make_folder(const QString& name, const QStringList& files = {}) const;

private:
    QTemporaryDir dir_;
};

// A host name that never resolves and never reaches a name server: its first label is longer than
// the 63 characters DNS allows, so the system's resolver refuses it after reading /etc/hosts.
inline const QString UNRESOLVABLE_HOST = QString(64, QLatin1Char('x')) + QStringLiteral(".invalid");

// The whole content of a file, or nothing when it cannot be read.
QByteArray file_bytes(const QString& path);

// Writes a file (creating its folder), failing the running test when that does not work.
void write_file(const QString& path, const QByteArray& bytes);

// An account record as the settings store holds it. The password goes in as given: a real token
// (encrypt_password), or the text a test needs (a plain password, a damaged token).
Json account_record(const QString& nickname, const QString& folder = QString(),
                    const Json& delay = "Press F9 on dialog login",
                    const QString& password = QStringLiteral("gAAAAAstoredtoken"));

// The account list as the settings store on disk holds it.
Json stored_accounts(const TestEnvironment& env);

// The intervals (ms) of the single-shot timers (QTimer::singleShot) pending in this thread, in no
// particular order. Qt parents each such timer to the thread's event dispatcher.
QList<int> pending_single_shot_intervals();
// The intervals pending now that were not in before (an earlier pending_single_shot_intervals()),
// each as often as it was added.
QList<int> single_shots_added_since(const QList<int>& before);

// The interval (ms) the single-shot timer whose callback runs now was armed with: from the moment
// a single-shot timer of this thread fires until the next one does; -1 before the first. A step
// of the program that a timer runs can so be told by the interval it was armed with, which no
// load on the machine changes.
int firing_single_shot_interval();

// A captured console text as its lines, each whole, without the line ends.
QStringList console_lines(const QString& text);

// Captures what the program writes to standard output (console lines) while alive.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    QString text(); // everything captured so far

private:
    int saved_fd_ = -1;
    QString path_;
    QTemporaryDir dir_;
};
