// Developer tool, not part of the program: saves PNG pictures of the main window (and, as they
// are built, of the dialogs) into a folder, so anyone can look at what the program shows.
//   vantorel_screenshots <output-folder>
// Run it from the project folder so icons/ is found; it uses a throw-away settings store.
#include "test_support.h"

#include "ui_main.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("pictures");
    QDir().mkpath(out);
    TestEnvironment env;
    DezeVazavuze window;
    window.show();
    QApplication::processEvents();
    window.grab().save(out + QStringLiteral("/main_window.png"));
    return 0;
}
