#include "utils/registry_path.h"

#include "platform/desktop.h"
#include "platform/platform_error.h"
#include "utils/console.h"
#include "utils/errors.h"
#include "utils/startup.h"

#include <QFileInfo>

void set_samp_gta_path(const QString& folder) {
    if (!REGISTRY_AVAILABLE)
        return;
    const QString exe_path = join_native_path(folder, QStringLiteral("gta_sa.exe"));
    if (!QFileInfo::exists(exe_path))
        throw GameNotFoundError(QStringLiteral("Nu am găsit gta_sa.exe în %1").arg(folder).toStdString());
    try {
        platform::write_samp_gta_path(exe_path.toStdString());
        console_line(QStringLiteral("[INFO] Am setat gta_sa_exe la ") + exe_path);
    } catch (const platform::PlatformError& error) {
        console_line(QStringLiteral("[WARN] Nu am putut seta registry SAMP: [WinError %1] %2")
                         .arg(error.code())
                         .arg(QString::fromStdString(error.what())));
    }
}
