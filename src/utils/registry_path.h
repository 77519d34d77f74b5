#pragma once

#include <QString>

// Points the SA-MP client at the game in folder: HKCU\Software\SAMP\gta_sa_exe = folder\gta_sa.exe.
// Throws GameNotFoundError ("Nu am găsit gta_sa.exe în " + folder) when nothing of that name exists;
// registry failures are printed as a [WARN] line and go no further. Does nothing at all where the
// registry is unavailable.
void set_samp_gta_path(const QString& folder);
