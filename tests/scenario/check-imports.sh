#!/bin/bash
# check-imports.sh win64|win32 gui|console launcher.exe: fails when the
# executable imports a DLL outside the Windows system set (a MinGW runtime
# DLL, for instance), or its PE header names another subsystem or machine.
set -euo pipefail
arch=$1 subsystem=$2 exe=$3
case "$arch" in
    win64) objdump=x86_64-w64-mingw32-objdump machine=8664 magic=020b ;;
    *) objdump=i686-w64-mingw32-objdump machine=014c magic=010b ;;
esac
case "$subsystem" in gui) subsystem_value=2 ;; console) subsystem_value=3 ;; *) echo "unknown subsystem $subsystem"; exit 2 ;; esac
[ -f "$exe" ] || { echo "missing $exe"; exit 1; }
headers=$($objdump -p "$exe")
system='^(kernel32|user32|advapi32|shell32|ole32|oleaut32|gdi32|comctl32|comdlg32|shlwapi|version|ws2_32|msvcrt|ntdll|userenv|secur32|netapi32|wtsapi32|crypt32|rpcrt4|winhttp|wininet|bcrypt|api-ms-win-[a-z0-9-]+)\.dll$'
status=0
while read -r dll; do
    name=$(echo "$dll" | tr 'A-Z' 'a-z')
    if [[ "$name" =~ $system ]]; then echo "system import: $dll"; else echo "NOT a system DLL: $dll"; status=1; fi
done < <(echo "$headers" | awk '/DLL Name:/ {print $3}')

# The header's own bytes, not a tool's reading of them: e_lfanew at 60, the
# machine right after "PE\0\0", the optional header's magic at 24 and its
# subsystem at 68 from the signature, all little-endian.
le16() { od -An -t x1 -j "$1" -N 2 "$exe" | awk '{print $2 $1}'; }
le32() { od -An -t u4 -j "$1" -N 4 "$exe" | tr -d ' '; }
pe=$(le32 60)
found_machine=$(le16 $((pe + 4))) found_magic=$(le16 $((pe + 24))) found_subsystem=$((16#$(le16 $((pe + 24 + 68)))))
echo "machine $found_machine, optional header magic $found_magic, subsystem $found_subsystem"
[ "$found_machine" = "$machine" ] && [ "$found_magic" = "$magic" ] || { echo "not a $arch image"; status=1; }
[ "$found_subsystem" = "$subsystem_value" ] || { echo "subsystem $found_subsystem, expected $subsystem_value ($subsystem)"; status=1; }
exit $status
