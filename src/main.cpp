#include "ui_main.h"
#include "utils/errors.h"
#include "utils/startup.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    try {
        init_core_services();
    } catch (const StartupError& error) {
        std::fprintf(stderr, "SampVantorel: %s\n", error.what());
        return 1;
    }
    QApplication app(argc, argv);
    std::optional<DezeVazavuze> window;
    try {
        window.emplace();
    } catch (const VantorelError& error) {
        // Loading the store could not encrypt a plain password (no usable key): nothing is shown.
        std::fprintf(stderr, "SampVantorel: %s\n", error.what());
        return 1;
    }
    window->show();
    return app.exec();
}
