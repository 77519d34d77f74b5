#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it from the project folder (where icons/ is).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_packages.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target SampVantorel
if [ -z "${APPDATA:-}" ]; then
    # The program keeps its configuration under APPDATA, as on Windows.
    export APPDATA="${XDG_CONFIG_HOME:-$HOME/.config}"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting SampVantorel offscreen (nothing will be visible)."
    export QT_QPA_PLATFORM=offscreen
fi
exec ./build/SampVantorel "$@"
