#include "platform/failure_box.h"
#include "ui_main.h"
#include "utils/errors.h"
#include "utils/startup.h"

#include <QApplication>

#include <cstdio>
#include <vector>

namespace {

// A stop before the window: the line on standard error, and on Windows, where the executable has
// no console, the same text in a critical message box.
int stop_at_start(const VantorelError& error) {
    std::fprintf(stderr, "SampVantorel: %s\n", error.what());
    platform::show_failure_box("SampVantorel", error.what());
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    try {
        init_core_services();
    } catch (const StartupError& error) {
        return stop_at_start(error);
    }
    std::vector<char*> arguments = application_arguments(argc, argv);
    int argument_count = int(arguments.size()) - 1;
    QApplication app(argument_count, arguments.data());
    prepare_fonts_under_wine();
    std::optional<DezeVazavuze> window;
    try {
        window.emplace();
    } catch (const VantorelError& error) {
        // Loading the store could not encrypt a plain password (no usable key): no window is shown.
        return stop_at_start(error);
    }
    window->show();
    return app.exec();
}
