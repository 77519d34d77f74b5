#!/usr/bin/env bash
# Checks that a Windows executable imports only DLLs that every Windows 10 and 11 has, so that the
# one file runs without any run-time of the toolchain. Prints the imports; fails on any other.
#   bash tools/check_windows_imports.sh dist/SampVantorel.exe
set -euo pipefail
exe=${1:?usage: $0 program.exe}

allowed=(
    advapi32.dll authz.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll d2d1.dll d3d11.dll
    d3d9.dll dnsapi.dll dwmapi.dll dwrite.dll dxgi.dll gdi32.dll imm32.dll iphlpapi.dll kernel32.dll
    mpr.dll msvcrt.dll netapi32.dll ntdll.dll ole32.dll oleaut32.dll psapi.dll setupapi.dll
    shcore.dll shell32.dll shlwapi.dll user32.dll userenv.dll uxtheme.dll version.dll winmm.dll
    wtsapi32.dll ws2_32.dll
)

mapfile -t imports < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
if [ ${#imports[@]} -eq 0 ]; then
    echo "$exe: no imports found" >&2
    exit 1
fi
bad=()
for dll in "${imports[@]}"; do
    # API sets (api-ms-win-*, such as the WinRT string functions) are part of Windows 8 and later.
    case "$dll" in
    api-ms-win-*) continue ;;
    esac
    case " ${allowed[*]} " in
    *" $dll "*) ;;
    *) bad+=("$dll") ;;
    esac
done
echo "$(basename "$exe") imports: ${imports[*]}"
if [ ${#bad[@]} -gt 0 ]; then
    echo "$(basename "$exe") needs DLLs that Windows does not have: ${bad[*]}" >&2
    exit 1
fi
