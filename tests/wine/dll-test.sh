#!/bin/sh
# dll-test.sh OBJDUMP DLL FORMAT
# Checks a Windows plug-in DLL as a host's loader sees it: object format
# FORMAT (pei-i386 or pei-x86-64), imports from system DLLs only (KERNEL32,
# ADVAPI32, msvcrt), and exactly the two entry names VSTPluginMain and main,
# both at one address.
set -u
export LC_ALL=C
objdump="$1"
dll="$2"
format="$3"

fail() {
    echo "dll-test: $dll: $*" >&2
    exit 1
}
. "$(dirname "$0")/pe-checks.sh"

pe_check_format_and_imports "$format"

# The export address table, "[   0] +base[   1] 1370 Export RVA", and the
# name table, "[   0] VSTPluginMain".
addresses=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*\[ *[0-9]*\] +base\[ *[0-9]*\] *\([0-9a-fA-F]*\) Export RVA$/\1/p')
# Two entries read, or the table was not understood: an empty list must not
# pass as "one address".
[ "$(printf '%s\n' "$addresses" | grep -c .)" = 2 ] ||
    fail "cannot read two export addresses from the export table: \"$addresses\""
addresses=$(printf '%s\n' "$addresses" | sort -u)
names=$(pe_export_names)
[ "$names" = "VSTPluginMain main " ] || fail "exports \"$names\" instead of VSTPluginMain and main"
[ "$(printf '%s\n' "$addresses" | wc -l)" = 1 ] || fail "the two exports are at different addresses: $addresses"
echo "dll-test: $format, imports $imports, exports $names at one address"
