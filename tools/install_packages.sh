#!/usr/bin/env bash
# Installs what tools/packages.txt lists that the machine lacks. Runs no installer at all when
# everything is there, so a user who is not root can build and start the program.
#   --check   only report what is missing (exit status 1 when something is)
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t packages < <(grep -v '^\s*#' tools/packages.txt | grep -v '^\s*$')
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "${1:-}" = "--check" ]; then
    echo "Not installed: ${missing[*]}" >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=()
elif command -v sudo >/dev/null 2>&1; then
    SUDO=(sudo)
else
    echo "These Debian packages are missing; install them as root first:" >&2
    echo "    apt-get install ${missing[*]}" >&2
    exit 1
fi
"${SUDO[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
