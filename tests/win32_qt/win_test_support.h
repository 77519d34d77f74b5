#pragma once

// Support of the Windows tests of the whole program, run under wine: a private APPDATA and a clean
// settings store, SA-MP value and credential set per test, the raw registry, the console capture,
// the modal-box watcher, game folders with the helper programs, and the main window pointed at the
// loopback server.
#include "message_windows.h"
#include "ui_main.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

// The registry key of the settings store and the SA-MP client's key, below HKEY_CURRENT_USER.
inline const wchar_t* const STORE_KEY = L"Software\\SampVantorel\\UserData";
inline const wchar_t* const SAMP_KEY = L"Software\\SAMP";

// A private world for one test: APPDATA points at a fresh folder (a profile path of the test's
// choosing below the temporary folder, native separators), and the settings store, the SA-MP
// value and the program's credentials are removed from the registry before and after the test.
// The core services are initialised unless told otherwise.
class WinTestEnvironment {
public:
    explicit WinTestEnvironment(const QString& profile = QStringLiteral("Dravik"), bool init_services = true);
    ~WinTestEnvironment();
    WinTestEnvironment(const WinTestEnvironment&) = delete;
    WinTestEnvironment& operator=(const WinTestEnvironment&) = delete;

    QString root() const;    // the temporary folder, native separators
    QString appdata() const; // root\users\<profile>\AppData\Roaming
    QString key_file() const;
    // A folder below root() (native separators), created with its parents.
    QString make_folder(const QString& relative) const;

private:
    QTemporaryDir dir_;
    QString appdata_;
};

// Removes the settings store, the SA-MP key and both credential names the program reads.
void clear_user_state();

// Sets or removes a variable in the process environment as wide text, for the C run-time's copy
// and the system's alike.
void set_environment(const wchar_t* name, const std::optional<QString>& value);

// One value of a registry key below HKEY_CURRENT_USER: its type and its bytes.
struct RegistryValue {
    DWORD type = REG_NONE;
    QByteArray data;
    // REG_SZ data as text, without the terminating NUL (which must be there, and only once).
    std::optional<QString> text() const;
    std::optional<quint32> dword() const;
};
std::optional<RegistryValue> registry_value(const wchar_t* key, const QString& name);
QStringList registry_value_names(const wchar_t* key);
void write_registry_value(const wchar_t* key, const QString& name, DWORD type, const QByteArray& data);
QByteArray reg_sz(const QString& text);
QByteArray reg_dword(quint32 value);

// Writes a generic credential of the Credential Manager, as the system's tools do: blob in
// UTF-16 unless given as bytes.
void write_credential(const QString& target, const QString& user, const QByteArray& blob);
QByteArray utf16_blob(const QString& text);

// Captures what the program writes to standard output (console lines) while alive, by pointing
// the C run-time's descriptor 1 at a file.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    QByteArray bytes(); // everything captured so far
    QString text() { return QString::fromUtf8(bytes()); }

private:
    int saved_fd_ = -1;
    QString path_;
    QTemporaryDir dir_;
};

// Windows' own text for a system error code, as FormatMessageW gives it (trimmed).
QString system_text(DWORD code);

// The helper programs of these tests (built into helpers\ beside the test programs).
QString helper_program(const QString& file_name);

// A game folder: samp.exe (the recording client), and gta_sa.exe as the game window stand-in, or
// as an empty placeholder, or left out.
enum class GameFile { window, placeholder, none };
QString make_game_folder(const QString& folder, GameFile game);

// What the recording client wrote: its command line, working folder and arguments; nothing while
// it has not run.
struct ClientLaunch {
    QString command_line;
    QString working_folder;
    QStringList arguments;
};
std::optional<ClientLaunch> client_launch(const QString& game_folder);

// The lines the game window stand-in recorded so far.
QStringList game_events(const QString& game_folder);
// The events as the automation must have sent them: "char <code>" for each character, then
// "keydown 13" and "keyup 13" for Enter.
QStringList typed_events(const QString& text, bool with_enter = true);

// Asks every game window stand-in of this test to close, and ends the stubborn ones.
void close_game_windows();

// The main window as the program makes it, pointed at the loopback server whatever host this
// build was given, before any poll can run.
std::unique_ptr<DezeVazavuze> make_window(WindowEnvironment environment = {});
inline const QString LOOPBACK_HOST = QStringLiteral("127.0.0.1");

// Whether the real executable may run: it asks the server host it was built with, so it runs only
// when that host is a loopback address or the test run sits in a network with nothing but loopback
// (tools/test_win32.sh runs the tests so and says so in VANTOREL_LOOPBACK_ONLY_NETWORK=1).
bool loopback_only_network();

// The account record the program stores for a login.
Json account_record(const QString& nickname, const QString& token, const QString& folder, const Json& delay);
