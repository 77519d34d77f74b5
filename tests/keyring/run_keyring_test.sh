#!/usr/bin/env bash
# Runs the keyring test against a real Secret Service: a gnome-keyring of its own, in the private
# D-Bus session this script is started in (dbus-run-session), with a throw-away home folder.
# Usage: dbus-run-session -- bash run_keyring_test.sh <test binary> [test arguments...]
set -euo pipefail
test_binary="$1"
shift

work="$(mktemp -d)"
keyring_pid=""
cleanup() {
    if [ -n "$keyring_pid" ]; then
        kill "$keyring_pid" 2>/dev/null || true
        wait "$keyring_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home"
export XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# First: the daemon with the password on stdin creates the default collection, unlocked. It stays
# in the foreground so that this script knows its process and ends it.
printf %s "test" | gnome-keyring-daemon --foreground --unlock --components=secrets >"$work/keyring.log" 2>&1 &
keyring_pid=$!

for _ in $(seq 100); do
    if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; then
        break
    fi
    sleep 0.1
done

# The entry the program reads, as a user would store it.
printf %s "$(python3 -c 'import base64, os; print(base64.urlsafe_b64encode(os.urandom(32)).decode())')" |
    secret-tool store --label="SampVantorel key" service SampVantorel username fernet_key

"$test_binary" "$@"
