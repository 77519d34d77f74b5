#include "utils/startup.h"

#include "platform/desktop.h"
#include "platform/wine.h"
#include "utils/errors.h"
#include "utils/font_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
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

    // Qt reads the environment as wide text on Windows, so a profile folder outside the ANSI code
    // page keeps its name; elsewhere it is UTF-8. No QApplication is needed for this.
    if (!qEnvironmentVariableIsSet("APPDATA"))
        throw StartupError("APPDATA is not set; cannot locate the configuration folder.");
    CONFIG_DIR = join_native_path(qEnvironmentVariable("APPDATA"), APP_NAME);

    // The path goes over as UTF-8, which std::filesystem converts the same way on every system;
    // a wide string would pass through the C locale, which knows no letters beyond ASCII before
    // the application sets it up.
    const QByteArray utf8 = CONFIG_DIR.toUtf8();
    const std::filesystem::path config_path(std::u8string(utf8.begin(), utf8.end()));
    std::error_code error;
    std::filesystem::create_directories(config_path, error);
    if (error || !std::filesystem::is_directory(config_path, error))
        throw StartupError("Cannot create the configuration folder " + utf8.toStdString() + ": " +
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

std::vector<char*> application_arguments(int argc, char* argv[]) {
    std::vector<char*> arguments(argv, argv + argc);
    const bool platform_chosen =
        qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ||
        std::any_of(arguments.begin(), arguments.end(), [](const char* argument) {
            return std::strcmp(argument, "-platform") == 0 || std::strcmp(argument, "--platform") == 0;
        });
    if (platform::running_under_wine() && !platform_chosen) {
        static char platform_option[] = "-platform";
        static char freetype_fonts[] = "windows:fontengine=freetype";
        arguments.push_back(platform_option);
        arguments.push_back(freetype_fonts);
    }
    arguments.push_back(nullptr);
    return arguments;
}

void prepare_fonts_under_wine() {
    if (!platform::running_under_wine())
        return;
    register_scalable_colour_fonts(system_font_list(),
                                   join_native_path(qEnvironmentVariable("windir"), QStringLiteral("Fonts")));
}
