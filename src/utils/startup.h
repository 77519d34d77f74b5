#pragma once

#include <QString>

#include <vector>

// Application-wide values fixed once by init_core_services(), before the QApplication exists.
extern QString APP_NAME;
extern QString CONFIG_DIR;
extern QString FERNET_KEY_FILE;
extern QString KEYRING_SERVICE;
extern bool WIN32_AVAILABLE;
extern bool REGISTRY_AVAILABLE;

// Joins a base folder and a name the way the target system does: a backslash on Windows unless
// the base already ends in a separator; on other systems a slash (a backslash is no separator
// there). An empty base gives the bare name.
QString join_native_path(const QString& base, const QString& name);

// Fixes the values above from APPDATA, creates the configuration folder with its parents, prints
// the " Config dir:" line, asks for system DPI awareness and probes the platform interfaces.
// Throws StartupError when APPDATA is unset or the folder cannot be created.
void init_core_services();

// The argument vector the QApplication is made with, ending in a null entry: the program's own,
// and under wine, unless the command line (-platform) or QT_QPA_PLATFORM chose a platform, the
// windows platform with Qt's FreeType font engine. Qt's GDI engine uses the result of
// GetOutlineTextMetrics without checking the call, and under wine that call fails for the
// bitmap-only colour emoji fonts of Linux desktops: the program would crash at start or draw
// texts blank. On Windows itself the arguments stay the program's own.
std::vector<char*> application_arguments(int argc, char* argv[]);

// Under wine, once the QApplication exists: makes the desktop's colour bitmap fonts (the emoji)
// scalable for Qt's FreeType engine (see register_scalable_colour_fonts). Does nothing elsewhere.
void prepare_fonts_under_wine();
