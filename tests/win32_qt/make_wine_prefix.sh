#!/usr/bin/env bash
# Makes the wine prefix that every Windows test of the whole program copies for its own run
# (wine_test_run.sh, exe_window_test.sh): Windows 10, no crash dialog, wine's null graphics driver
# (windows, focus, messages and minimising without any display), and fonts as a Windows machine has
# its own. The host's fonts stay hidden behind a fontconfig file of the tests' own that names no
# folder, so that every machine draws with the same fonts. The Qt test programs need that too: they
# run with Qt's GDI font engine, which fails on a host's bitmap-only colour-emoji font under wine
# (the program itself takes Qt's FreeType engine there, and exe_window_test.sh also starts it with
# the host's fonts visible). The prefix's Fonts folder gets Debian's DejaVu (for the Segoe UI, Arial,
# Roboto and Tahoma that the program and Qt ask for) and Symbola, a vector font with emoji glyphs
# (for Segoe UI Emoji).
#
#   make_wine_prefix.sh <folder>    the prefix goes to <folder>/template, fonts.conf beside it
set -euo pipefail
wine_dir=$1
template=$wine_dir/template
mkdir -p "$wine_dir"
wine_dir=$(cd "$wine_dir" && pwd)
template=$wine_dir/template

cat >"$wine_dir/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<!-- No font folder of the host: wine sees the prefix's Fonts folder and its own fonts only. -->
<fontconfig>
  <cachedir>$wine_dir/fontconfig-cache</cachedir>
</fontconfig>
CONF

export WINEPREFIX=$template WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export FONTCONFIG_FILE=$wine_dir/fonts.conf
unset DISPLAY WAYLAND_DISPLAY

fonts=(
    /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
    /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
    /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
    /usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf
)
font_names=("DejaVu Sans" "DejaVu Sans Bold" "DejaVu Sans Mono" "Symbola")
for font in "${fonts[@]}"; do
    [ -f "$font" ] || {
        echo "missing font $font (packages fonts-dejavu-core, fonts-symbola)" >&2
        exit 1
    }
done

wineserver -k >/dev/null 2>&1 || true
rm -rf "$template"
log=$wine_dir/prefix-setup.log
{
    wineboot --init
    wineserver -w
    mkdir -p "$template/drive_c/windows/Fonts"
    cp "${fonts[@]}" "$template/drive_c/windows/Fonts/"
    # Registered as Windows registers an installed font: Qt's FreeType engine, which the program
    # uses under wine, finds font files through this key only.
    for i in "${!fonts[@]}"; do
        wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' /v "${font_names[i]} (TrueType)" \
            /t REG_SZ /d "$(basename "${fonts[i]}")" /f
    done
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null /f
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
    for family in "Segoe UI" "Arial" "Roboto" "Tahoma"; do
        wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$family" /t REG_SZ /d "DejaVu Sans" /f
    done
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Segoe UI Emoji" /t REG_SZ /d "Symbola" /f
    wine winecfg -v win10
    wineserver -w
} >"$log" 2>&1 || {
    cat "$log"
    echo "the wine prefix could not be made" >&2
    exit 1
}
touch "$template/.ready"
echo "wine prefix ready: $template"
