#!/bin/sh
# shared-registry-test.sh OBJDUMP WIN32_BUILD WIN64_BUILD
# A 32-bit and a 64-bit Tardimark on one machine remember the same settings:
# in the win64 prefix WINEPREFIX (made by the fixture "wine"), each build's
# command-line host sets Samples through its own Tardimark.dll, and the other
# build's next instance starts from that value. Both registry views show it
# at HKCU\Software\Vantorel\com.vantorel.Tardimark as the float's bit
# pattern.
set -u
objdump="$1"
w32="$2"
w64="$3"
here=$(cd "$(dirname "$0")" && pwd)
arch=win64
. "$here/wine-env.sh"
key='HKCU\Software\Vantorel\com.vantorel.Tardimark'

fail() {
    echo "shared-registry-test: $*" >&2
    [ -n "${report:-}" ] && printf '%s\n' "$report" >&2
    exit 1
}

for f in "$w32/tardimark-host.exe" "$w32/Tardimark.dll"; do
    [ -f "$f" ] || fail "no $f: build the win32 preset first (cmake --build --preset win32)"
done
sh "$here/dll-test.sh" "$objdump" "$w32/Tardimark.dll" pei-i386 >/dev/null || fail "no 32-bit DLL in $w32"
sh "$here/dll-test.sh" "$objdump" "$w64/Tardimark.dll" pei-x86-64 >/dev/null || fail "no 64-bit DLL in $w64"

# host BUILD [ARGS...]: that build's host on its own Tardimark.dll.
host() {
    build="$1"
    shift
    report=$(sh "$here/wine-run.sh" win64 "$build/tardimark-host.exe" "$@" 2>&1) ||
        fail "$build/tardimark-host.exe $* failed"
    report=$(printf '%s\n' "$report" | tr -d '\r')
}
# shows SAMPLES: the last host run started with Samples at SAMPLES and
# reported that latency.
shows() {
    printf '%s\n' "$report" | grep -Eq "^ +0  Samples +$1 " ||
        fail "Samples does not show $1"
    printf '%s\n' "$report" | grep -Eq "^latency: +$1 samples" ||
        fail "the latency is not $1 samples"
}
# stored BITS REG: the registry program REG finds Samples as REG_DWORD BITS.
stored() {
    out=$("$WINE" "$2" query "$key" /v Samples 2>&1 | tr -d '\r')
    printf '%s\n' "$out" | grep -Eq "Samples +REG_DWORD +$1" ||
        fail "$2 finds Samples as \"$(printf '%s\n' "$out" | grep Samples)\", not REG_DWORD $1"
}

"$WINE" reg delete 'HKCU\Software\Vantorel' /f >/dev/null 2>&1

host "$w32" --param Samples=0.25       # 1024 samples, written by the 32-bit DLL
stored 0x44800000 'C:\windows\system32\reg.exe'
stored 0x44800000 'C:\windows\syswow64\reg.exe'
host "$w64"
shows 1024

host "$w64" --param Samples=0.75       # 3072 samples, written by the 64-bit DLL
stored 0x45400000 'C:\windows\syswow64\reg.exe'
host "$w32"
shows 3072
echo "shared-registry-test: the 32-bit and the 64-bit DLL read what the other wrote"
