# Sourced by the Windows test scripts: a wine prefix with the fonts a Linux desktop user's has,
# the host's DejaVu and Noto Color Emoji (a desktop has usually no other emoji font; Symbola,
# which the tests' packages bring, stays hidden), in place of the tests' own fonts.

# use_host_fonts <wine>: the fontconfig file of $WINEPREFIX/fonts.conf, exported; the prefix's
# replacements of Windows' fonts and the fonts it installs removed; wine's font cache forgotten.
use_host_fonts() {
    local wine=$1 name
    cat >"$WINEPREFIX/fonts.conf" <<XML
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <dir>/usr/share/fonts/truetype/noto</dir>
  <cachedir>$WINEPREFIX/fontconfig-cache</cachedir>
</fontconfig>
XML
    export FONTCONFIG_FILE=$WINEPREFIX/fonts.conf
    "$wine" reg delete 'HKCU\Software\Wine\Fonts\Replacements' /f
    for name in "DejaVu Sans" "DejaVu Sans Bold" "DejaVu Sans Mono" "Symbola"; do
        "$wine" reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' /v "$name (TrueType)" /f
    done
    rm -f "$WINEPREFIX"/drive_c/windows/Fonts/{DejaVu,Symbola}*.ttf
    forget_wine_font_cache "$wine"
}

# forget_wine_font_cache <wine>: wine keeps the fonts it found in a cache, and a process that loads
# them from there lists no bitmap-only font (such as Noto Color Emoji) among the system's fonts.
# Without the cache and wine's record of the host fonts it listed, the next program sees the fonts
# as a desktop's program does at its first start after wine set up its fonts, Noto Color Emoji
# among them.
forget_wine_font_cache() {
    "$1" reg delete 'HKCU\Software\Wine\Fonts\Cache' /f
    "$1" reg delete 'HKCU\Software\Wine\Fonts\External Fonts' /f
}
