#include "win_test_support.h"

#include "build_config.h"
#include "utils/startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include <wincred.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

// Every test program fails a test at once on a modal window it did not expect.
Q_COREAPP_STARTUP_FUNCTION(install_unexpected_modal_guard)

namespace {

std::wstring wide(const QString& text) {
    return text.toStdWString();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Environment and user state
// ---------------------------------------------------------------------------------------------

void set_environment(const wchar_t* name, const std::optional<QString>& value) {
    // An empty value removes the variable from the C run-time's copies; the system's copy is
    // removed separately.
    const std::wstring text = value ? wide(*value) : std::wstring();
    _wputenv_s(name, text.c_str());
    SetEnvironmentVariableW(name, value ? text.c_str() : nullptr);
}

void clear_user_state() {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\SampVantorel");
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\SampVantorel");
    RegDeleteTreeW(HKEY_CURRENT_USER, SAMP_KEY);
    RegDeleteKeyW(HKEY_CURRENT_USER, SAMP_KEY);
    CredDeleteW(L"SampVantorel", CRED_TYPE_GENERIC, 0);
    CredDeleteW(L"fernet_key@SampVantorel", CRED_TYPE_GENERIC, 0);
}

WinTestEnvironment::WinTestEnvironment(const QString& profile, bool init_services) {
    Q_ASSERT(dir_.isValid());
    appdata_ = make_folder(QStringLiteral("users\\") + profile + QStringLiteral("\\AppData\\Roaming"));
    clear_user_state();
    set_environment(L"APPDATA", appdata_);
    if (init_services)
        init_core_services();
}

WinTestEnvironment::~WinTestEnvironment() {
    clear_user_state();
}

QString system_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text = QString::fromWCharArray(buffer, int(length)).trimmed();
    LocalFree(buffer);
    return text;
}

QString WinTestEnvironment::root() const {
    return QDir::toNativeSeparators(dir_.path());
}

QString WinTestEnvironment::appdata() const {
    return appdata_;
}

QString WinTestEnvironment::key_file() const {
    return appdata_ + QStringLiteral("\\SampVantorel\\fernet.key");
}

QString WinTestEnvironment::make_folder(const QString& relative) const {
    const QString path = root() + QLatin1Char('\\') + relative;
    QDir().mkpath(path);
    return path;
}

// ---------------------------------------------------------------------------------------------
// Registry and credentials
// ---------------------------------------------------------------------------------------------

std::optional<QString> RegistryValue::text() const {
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || data.size() % 2 != 0 || data.size() < 2)
        return std::nullopt;
    const auto* units = reinterpret_cast<const char16_t*>(data.constData());
    const qsizetype count = data.size() / 2;
    if (units[count - 1] != u'\0')
        return std::nullopt;
    const QString text = QString::fromUtf16(units, count - 1);
    if (text.contains(QChar::Null))
        return std::nullopt;
    return text;
}

std::optional<quint32> RegistryValue::dword() const {
    if (type != REG_DWORD || data.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    std::memcpy(&value, data.constData(), 4);
    return value;
}

std::optional<RegistryValue> registry_value(const wchar_t* key, const QString& name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return std::nullopt;
    const std::wstring value_name = wide(name);
    RegistryValue value;
    DWORD size = 0;
    LONG status = RegQueryValueExW(handle, value_name.c_str(), nullptr, &value.type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        value.data.resize(qsizetype(size));
        status = RegQueryValueExW(handle, value_name.c_str(), nullptr, &value.type,
                                  reinterpret_cast<BYTE*>(value.data.data()), &size);
        value.data.resize(qsizetype(size));
    }
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

QStringList registry_value_names(const wchar_t* key) {
    QStringList names;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD length = DWORD(std::size(name));
        if (RegEnumValueW(handle, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names << QString::fromWCharArray(name, int(length));
    }
    RegCloseKey(handle);
    names.sort();
    return names;
}

void write_registry_value(const wchar_t* key, const QString& name, DWORD type, const QByteArray& data) {
    HKEY handle = nullptr;
    QCOMPARE(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr),
             LONG(ERROR_SUCCESS));
    const std::wstring value_name = wide(name);
    const LONG status = RegSetValueExW(handle, value_name.c_str(), 0, type,
                                       reinterpret_cast<const BYTE*>(data.constData()), DWORD(data.size()));
    RegCloseKey(handle);
    QCOMPARE(status, LONG(ERROR_SUCCESS));
}

QByteArray reg_sz(const QString& text) {
    QByteArray data(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    data.append(2, '\0');
    return data;
}

QByteArray reg_dword(quint32 value) {
    return QByteArray(reinterpret_cast<const char*>(&value), 4);
}

QByteArray utf16_blob(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

void write_credential(const QString& target, const QString& user, const QByteArray& blob) {
    const std::wstring target_name = wide(target);
    const std::wstring user_name = wide(user);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = const_cast<wchar_t*>(target_name.c_str());
    credential.UserName = const_cast<wchar_t*>(user_name.c_str());
    credential.CredentialBlobSize = DWORD(blob.size());
    credential.CredentialBlob = reinterpret_cast<BYTE*>(const_cast<char*>(blob.constData()));
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    QVERIFY2(CredWriteW(&credential, 0), qPrintable(QStringLiteral("CredWriteW failed: %1").arg(GetLastError())));
}

// ---------------------------------------------------------------------------------------------
// Console capture
// ---------------------------------------------------------------------------------------------

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    path_ = dir_.path() + QStringLiteral("/stdout.txt");
    saved_fd_ = _dup(1);
    const int fd = _wopen(wide(path_).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    _dup2(fd, 1);
    _close(fd);
}

StdoutCapture::~StdoutCapture() {
    std::fflush(stdout);
    _dup2(saved_fd_, 1);
    _close(saved_fd_);
    // What was captured goes to the test log as well, so that failures stay readable.
    const QByteArray captured = bytes();
    std::fwrite(captured.constData(), 1, std::size_t(captured.size()), stdout);
    std::fflush(stdout);
}

QByteArray StdoutCapture::bytes() {
    std::fflush(stdout);
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// ---------------------------------------------------------------------------------------------
// Game folders and the helper programs
// ---------------------------------------------------------------------------------------------

QString helper_program(const QString& file_name) {
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QStringLiteral("/helpers/") + file_name);
}

QString make_game_folder(const QString& folder, GameFile game) {
    QDir().mkpath(folder);
    const QString client = folder + QStringLiteral("\\samp.exe");
    QFile::remove(client);
    if (!QFile::copy(helper_program(QStringLiteral("samp.exe")), client))
        qWarning("cannot copy the recording client to %s", qPrintable(client));
    const QString game_path = folder + QStringLiteral("\\gta_sa.exe");
    if (game == GameFile::window) {
        if (!QFile::copy(helper_program(QStringLiteral("gta_sa.exe")), game_path))
            qWarning("cannot copy the game stand-in to %s", qPrintable(game_path));
    } else if (game == GameFile::placeholder) {
        QFile placeholder(game_path);
        placeholder.open(QIODevice::WriteOnly);
    }
    return folder;
}

std::optional<ClientLaunch> client_launch(const QString& game_folder) {
    QFile file(game_folder + QStringLiteral("\\launch.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> parts = file.readAll().split('\0');
    // Every field ends in a NUL, so the split leaves one empty part at the end.
    if (parts.size() < 3)
        return std::nullopt;
    ClientLaunch launch;
    launch.command_line = QString::fromUtf8(parts[0]);
    launch.working_folder = QString::fromUtf8(parts[1]);
    for (qsizetype i = 2; i + 1 < parts.size(); ++i)
        launch.arguments << QString::fromUtf8(parts[i]);
    return launch;
}

QStringList game_events(const QString& game_folder) {
    QFile file(game_folder + QStringLiteral("\\events.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList typed_events(const QString& text, bool with_enter) {
    QStringList events;
    for (const char32_t code_point : text.toUcs4())
        events << QStringLiteral("char %1").arg(quint32(code_point));
    if (with_enter)
        events << QStringLiteral("keydown 13") << QStringLiteral("keyup 13");
    return events;
}

namespace {

BOOL CALLBACK collect_game_window(HWND window, LPARAM list) {
    wchar_t class_name[64];
    if (GetClassNameW(window, class_name, 64) > 0 && std::wstring(class_name) == L"VantorelGameStandIn")
        reinterpret_cast<QList<HWND>*>(list)->append(window);
    return TRUE;
}

QList<HWND> game_windows() {
    QList<HWND> windows;
    EnumWindows(collect_game_window, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

} // namespace

void close_game_windows() {
    // Every stand-in runs in this test's own wine prefix: none belongs to anybody else.
    for (HWND window : game_windows())
        PostMessageW(window, WM_CLOSE, 0, 0);
    (void)QTest::qWaitFor([] { return game_windows().isEmpty(); }, 3000);
    for (HWND window : game_windows()) {
        DWORD process_id = 0;
        GetWindowThreadProcessId(window, &process_id);
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process_id)) {
            TerminateProcess(process, 9);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The window and its records
// ---------------------------------------------------------------------------------------------

std::unique_ptr<DezeVazavuze> make_window(WindowEnvironment environment) {
    auto window = std::make_unique<DezeVazavuze>(std::move(environment));
    // The first poll runs from the event loop, 1.5 s after the constructor: by then it asks the
    // loopback address only.
    window->server_host = LOOPBACK_HOST;
    window->_base_status_text = LOOPBACK_HOST + QStringLiteral(":") + QString::number(window->server_port);
    return window;
}

bool loopback_only_network() {
    const QString host = QStringLiteral(VANTOREL_SERVER_HOST);
    return host.startsWith(QStringLiteral("127.")) || host == QStringLiteral("localhost") ||
           qEnvironmentVariable("VANTOREL_LOOPBACK_ONLY_NETWORK") == QStringLiteral("1");
}

Json account_record(const QString& nickname, const QString& token, const QString& folder, const Json& delay) {
    Json record = Json::object();
    record["nickname"] = nickname.toStdString();
    record["password"] = token.toStdString();
    record["folder"] = folder.toStdString();
    record["delay"] = delay;
    record["last_connected"] = "-";
    return record;
}
