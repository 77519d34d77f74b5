#!/usr/bin/env bash
# The real executable under wine on a private Xvfb display, in a fresh copy of the tests' wine
# prefix: the store is seeded with one account whose password is still plain text, so that the
# start encrypts it (which makes the key file). The test waits for the main window, takes a
# screenshot (kept for people to look at), reads the texts on it back with OCR, checks the
# registry and %APPDATA%\SampVantorel\fernet.key, closes the window with Alt+F4 and expects exit
# status 0.
#
#   exe_window_test.sh <SampVantorel.exe> <wine folder> <screenshot.png> <working folder> <server host>
#
# The program asks the server host it was built with; it runs only when that is a loopback address
# or the run sits in a loopback-only network (VANTOREL_LOOPBACK_ONLY_NETWORK=1); otherwise the test
# is skipped (exit status 77).
set -euo pipefail
exe=$1
wine_dir=$2
shot=$3
workdir=$4
host=$5

case "$host" in
127.* | localhost) ;;
*)
    if [ "${VANTOREL_LOOPBACK_ONLY_NETWORK:-}" != 1 ]; then
        echo "SKIP: the program would ask $host; run in a loopback-only network"
        exit 77
    fi
    ;;
esac
for tool in Xvfb xdotool import convert tesseract; do
    command -v "$tool" >/dev/null || {
        echo "missing $tool (packages xvfb, xdotool, imagemagick, tesseract-ocr)" >&2
        exit 1
    }
done
[ -f "$wine_dir/template/.ready" ] || {
    echo "no wine prefix in $wine_dir/template (the test win32_qt_prefix makes it)" >&2
    exit 1
}

work=$(mktemp -d "$wine_dir/run-exe.XXXXXX")
prefix=$work/prefix
cp -a "$wine_dir/template/." "$prefix/"
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
export FONTCONFIG_FILE=$wine_dir/fonts.conf
unset WAYLAND_DISPLAY

xvfb_pid=
program_pid=
finish() {
    wineserver -k >/dev/null 2>&1 || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap finish EXIT

# A display of its own: Xvfb picks a free number and writes it to the file.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || {
    cat "$work/xvfb.log"
    echo "Xvfb did not start" >&2
    exit 1
}
export DISPLAY=:$(head -n1 "$work/display")
echo "display $DISPLAY"

# This run draws: the prefix's null driver gives way to the X11 one. One account, password in
# plain text; the nickname is "Ștefan".
cat >"$work/seed.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\SampVantorel\UserData]
"accounts_json"="[{\"nickname\": \"\\u0218tefan\", \"password\": \"parola-in-clar\", \"folder\": \"C:\\\\Games\\\\GTA San Andreas\", \"delay\": 20, \"last_connected\": \"-\"}]"
REG
{
    wine reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f
    wine regedit /S "$(winepath -w "$work/seed.reg")"
    # The wine server and its desktop process end here (saving the registry), so that the program
    # starts on a desktop of the X11 driver.
    wineserver -w
} >>"$work/wine.log" 2>&1

started=$SECONDS
(cd "$workdir" && exec wine "$exe") >"$work/program.log" 2>&1 &
program_pid=$!

window=
while [ $((SECONDS - started)) -lt 120 ]; do
    window=$(xdotool search --onlyvisible --name '^Vantorel ' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.2
done
if [ -z "$window" ]; then
    cat "$work/program.log"
    echo "FAIL: no main window appeared" >&2
    exit 1
fi
echo "main window after $((SECONDS - started)) s"
# Let the first paint and the table's deferred sizing happen.
sleep 3
import -window root "$shot"
echo "screenshot: $shot"

eval "$(xdotool getwindowgeometry --shell "$window")"
# Two readings: light text on the dark background and the title in the theme colour (45 %), and
# white text on the light table header (20 %).
ocr=
for level in 45 20; do
    convert "$shot" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -resize 300% -colorspace Gray -negate \
        -threshold "$level%" "$work/ocr-$level.png"
    ocr+=" $(tesseract "$work/ocr-$level.png" - 2>/dev/null | tr -s '[:space:]' ' ')"
done
echo "text read: $ocr"
failures=0
for words in "SA:MP Vantorel" "Info" "Settings" "Nickname" "GTA location" "Delay" "Last Connected" \
    "tefan" "Launch all" "Close all" "Add account" "Delete account"; do
    if ! grep -qiF -- "$words" <<<"$ocr"; then
        echo "FAIL: \"$words\" is not drawn"
        failures=$((failures + 1))
    fi
done

# The configuration is in the registry, with the password now a token, and the key file exists.
stored=$(wine reg query 'HKCU\Software\SampVantorel\UserData' /v accounts_json 2>/dev/null | tr -d '\r' || true)
if ! grep -q '"password": "gAAAA' <<<"$stored" || grep -q 'parola-in-clar' <<<"$stored"; then
    echo "FAIL: accounts_json holds no token: $stored"
    failures=$((failures + 1))
fi
for value in theme_color streak_count last_streak_date; do
    wine reg query 'HKCU\Software\SampVantorel\UserData' /v "$value" >/dev/null 2>&1 || {
        echo "FAIL: $value is not in the registry"
        failures=$((failures + 1))
    }
done
key_files=$(find "$prefix/drive_c/users" -path '*/AppData/Roaming/SampVantorel/fernet.key' | wc -l)
if [ "$key_files" != 1 ]; then
    echo "FAIL: %APPDATA%\\SampVantorel\\fernet.key does not exist"
    failures=$((failures + 1))
fi

# Closed the way a user does: Alt+F4 on the focused window.
# There is no window manager: the focus is set directly, and the keys go through XTEST as from a
# keyboard (events sent to a window would be marked as synthetic).
xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
xdotool key alt+F4
status=
closed_at=$SECONDS
while [ $((SECONDS - closed_at)) -lt 30 ]; do
    if ! kill -0 "$program_pid" 2>/dev/null; then
        wait "$program_pid" && status=0 || status=$?
        break
    fi
    sleep 0.1
done
if [ -z "$status" ]; then
    echo "FAIL: the program did not end after Alt+F4"
    failures=$((failures + 1))
elif [ "$status" != 0 ]; then
    cat "$work/program.log"
    echo "FAIL: exit status $status"
    failures=$((failures + 1))
fi
[ "$failures" = 0 ] && echo "PASS" || { echo "$failures failure(s)"; exit 1; }
