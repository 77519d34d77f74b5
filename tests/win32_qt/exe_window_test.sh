#!/usr/bin/env bash
# The real executable under wine on a private Xvfb display, in a fresh copy of the tests' wine
# prefix: the store is seeded with one account whose password is still plain text, so that the
# first start encrypts it (which makes the key file). Each start waits for the main window, takes a
# screenshot, reads the texts on it back with OCR, closes the window with Alt+F4 and expects exit
# status 0; after the first start the test checks the registry and
# %APPDATA%\SampVantorel\fernet.key.
#
#   exe_window_test.sh <SampVantorel.exe> <wine folder> <screenshot.png> <working folder> <server host> \
#       <fonts> <starts>
#
# <fonts> is "private": wine sees only the fonts of the prefix (fonts.conf of make_wine_prefix.sh
# names no folder of the host); or "host": the prefix as a Linux desktop user has it, wine sees the
# host's fonts (Noto Color Emoji, a bitmap-only font, among them) and the prefix replaces none of
# Windows' fonts, with LANG=C.UTF-8 and the user profile C:\users\Ștefan.
# <starts> starts run one after the other in the same prefix; every one is
# checked, and the screenshot kept (for people to look at) is the first failing start's, else the
# last one's.
#
# The program asks the server host it was built with; it runs only when that is a loopback address
# or the run sits in a loopback-only network (VANTOREL_LOOPBACK_ONLY_NETWORK=1); otherwise the test
# is skipped (exit status 77).
set -euo pipefail
source "$(dirname "$0")/host_fonts.sh"
exe=$1
wine_dir=$2
shot=$3
workdir=$4
host=$5
fonts=$6
starts=$7
case "$fonts" in
private | host) ;;
*)
    echo "fonts must be private or host, not $fonts" >&2
    exit 2
    ;;
esac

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
unset WAYLAND_DISPLAY
# Tesseract's OpenMP threads spin against each other on a loaded machine: one page took minutes.
export OMP_THREAD_LIMIT=1
if [ "$fonts" = private ]; then
    export FONTCONFIG_FILE=$wine_dir/fonts.conf
else
    # A Linux desktop user's fonts (set up below, in the prefix); wine names the profile folder
    # after $USER.
    export LANG=C.UTF-8 USER=Ștefan
fi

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
    if [ "$fonts" = host ]; then
        use_host_fonts wine || true
    fi
    # The wine server and its desktop process end here (saving the registry), so that the program
    # starts on a desktop of the X11 driver.
    wineserver -w
} >>"$work/wine.log" 2>&1

failures=0
fail() {
    echo "FAIL (start $start): $1"
    failures=$((failures + 1))
}

# Ends a start that is still running: its wine server is the private prefix's own.
end_program() {
    wineserver -k >/dev/null 2>&1 || true
    wait "$program_pid" 2>/dev/null || true
}

# One start: the window, its texts, and the exit after Alt+F4. Returns 1 when anything failed.
run_start() {
    local before=$failures started window='' status='' closed_at geometry ocr reading scale level words
    if [ "$fonts" = host ]; then
        # Every start sees the fonts as the first start after wine set up its fonts does.
        forget_wine_font_cache wine >>"$work/wine.log" 2>&1 || true
    fi
    started=$SECONDS
    (cd "$workdir" && exec wine "$exe") >"$work/program.log" 2>&1 &
    program_pid=$!
    while [ $((SECONDS - started)) -lt 120 ]; do
        window=$(xdotool search --onlyvisible --name '^Vantorel ' 2>/dev/null | head -n1 || true)
        [ -n "$window" ] && break
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.2
    done
    if [ -z "$window" ]; then
        head -n 20 "$work/program.log"
        fail "no main window appeared"
        import -window root "$work/shot.png"
        end_program
        return 1
    fi
    echo "start $start: main window after $((SECONDS - started)) s"
    # Let the first paint and the table's deferred sizing happen.
    sleep 3
    import -window root "$work/shot.png"

    if ! geometry=$(xdotool getwindowgeometry --shell "$window" 2>/dev/null); then
        head -n 20 "$work/program.log"
        fail "the main window went away before its texts were read"
        end_program
        return 1
    fi
    eval "$geometry"
    # Three readings: light text on the dark background and the title in the theme colour (45 %, at
    # two scales, as a word next to an icon is sometimes misread at one of them), and white text on
    # the light table header (20 %).
    ocr=
    for reading in "300 45" "400 45" "300 20"; do
        read -r scale level <<<"$reading"
        convert "$work/shot.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -resize "$scale%" -colorspace Gray \
            -negate -threshold "$level%" "$work/ocr.png"
        ocr+=" $(tesseract "$work/ocr.png" - 2>/dev/null | tr -s '[:space:]' ' ')"
    done
    echo "start $start: text read: $ocr"
    for words in "SA:MP Vantorel" "Info" "Settings" "Nickname" "GTA location" "Delay" "Last Connected" \
        "tefan" "Launch all" "Close all" "Add account" "Delete account"; do
        grep -qiF -- "$words" <<<"$ocr" || fail "\"$words\" is not drawn"
    done

    # Closed the way a user does: Alt+F4 on the focused window.
    # There is no window manager: the focus is set directly, and the keys go through XTEST as from a
    # keyboard (events sent to a window would be marked as synthetic).
    xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
    xdotool key alt+F4
    closed_at=$SECONDS
    while [ $((SECONDS - closed_at)) -lt 30 ]; do
        if ! kill -0 "$program_pid" 2>/dev/null; then
            wait "$program_pid" && status=0 || status=$?
            break
        fi
        sleep 0.1
    done
    if [ -z "$status" ]; then
        fail "the program did not end after Alt+F4"
        end_program
    elif [ "$status" != 0 ]; then
        head -n 20 "$work/program.log"
        fail "exit status $status"
    fi
    [ "$failures" = "$before" ]
}

# The first start's store: the configuration is in the registry, with the password now a token,
# and the key file exists.
check_store() {
    local stored value key_files
    stored=$(wine reg query 'HKCU\Software\SampVantorel\UserData' /v accounts_json 2>/dev/null | tr -d '\r' || true)
    if ! grep -q '"password": "gAAAA' <<<"$stored" || grep -q 'parola-in-clar' <<<"$stored"; then
        fail "accounts_json holds no token: $stored"
    fi
    for value in theme_color streak_count last_streak_date; do
        wine reg query 'HKCU\Software\SampVantorel\UserData' /v "$value" >/dev/null 2>&1 ||
            fail "$value is not in the registry"
    done
    key_files=$(find "$prefix/drive_c/users" -path '*/AppData/Roaming/SampVantorel/fernet.key' | wc -l)
    [ "$key_files" = 1 ] || fail "%APPDATA%\\SampVantorel\\fernet.key does not exist"
}

failed_starts=0
kept=
for start in $(seq "$starts"); do
    if ! run_start; then
        failed_starts=$((failed_starts + 1))
        [ -n "$kept" ] || { cp "$work/shot.png" "$shot" && kept=$start; }
    fi
    [ "$start" = 1 ] && check_store
done
[ -n "$kept" ] || cp "$work/shot.png" "$shot"
echo "screenshot: $shot (start ${kept:-$starts})"
echo "$((starts - failed_starts)) of $starts start(s) drew the window and ended cleanly"
[ "$failures" = 0 ] && echo "PASS" || { echo "$failures failure(s)"; exit 1; }
