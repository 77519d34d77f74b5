#include "utils/startup.h"

#include "platform/desktop.h"
#include "utils/errors.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

QString APP_NAME;
QString CONFIG_DIR;
QString FERNET_KEY_FILE;
QString KEYRING_SERVICE;
bool WIN32_AVAILABLE = false;
bool REGISTRY_AVAILABLE = false;

QString join_native_path(const QString& base, const QString& name) {
    if (base.isEmpty())
        return name;
#ifdef _WIN32
    if (base.endsWith('\\') || base.endsWith('/'))
        return base + name;
    return base + '\\' + name;
#else
    if (base.endsWith('/'))
        return base + name;
    return base + '/' + name;
#endif
}

void init_core_services() {
    APP_NAME = QStringLiteral("SampVantorel");

    // Read straight from the C environment: QApplication does not exist yet.
    const char* appdata = std::getenv("APPDATA");
    if (appdata == nullptr)
        throw StartupError("APPDATA is not set; cannot locate the configuration folder.");
    CONFIG_DIR = join_native_path(QString::fromLocal8Bit(appdata), APP_NAME);

    std::error_code error;
    const std::filesystem::path config_path(CONFIG_DIR.toStdWString());
    std::filesystem::create_directories(config_path, error);
    if (error || !std::filesystem::is_directory(config_path))
        throw StartupError("Cannot create the configuration folder " + CONFIG_DIR.toStdString() + ": " +
                           (error ? error.message() : std::string("a file of that name exists")));

    FERNET_KEY_FILE = join_native_path(CONFIG_DIR, QStringLiteral("fernet.key"));
    KEYRING_SERVICE = APP_NAME;

    const QByteArray line = " Config dir: " + CONFIG_DIR.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fflush(stdout);

    platform::request_system_dpi_awareness();
    WIN32_AVAILABLE = platform::system_desktop().available();
    REGISTRY_AVAILABLE = platform::registry_interface_available();
}
