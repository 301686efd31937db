# Checks of a Windows DLL as a host's loader sees it, shared by the tests
# of the plug-in's DLLs; sourced. The caller sets `objdump` (the build's
# objdump) and `dll`, and defines fail MESSAGE (which exits).

# The object format is FORMAT (pei-i386 or pei-x86-64); then `headers`
# holds the DLL's private headers, and `imports` the DLLs it imports from,
# upper-case, each of them KERNEL32, ADVAPI32 or msvcrt.
pe_check_format_and_imports() {
    "$objdump" -f "$dll" | grep -q "file format $1\$" ||
        fail "not $1: $("$objdump" -f "$dll" | grep 'file format')"
    headers=$("$objdump" -p "$dll") || fail "$objdump cannot read it"
    imports=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'a-z' 'A-Z' | sort | tr '\n' ' ')
    [ -n "$imports" ] || fail "no import table"
    for name in $imports; do
        case "$name" in
            KERNEL32.DLL | ADVAPI32.DLL | MSVCRT.DLL) ;;
            *) fail "imports $name (only KERNEL32, ADVAPI32 and msvcrt are allowed)" ;;
        esac
    done
}

# The exported names from `headers`' name table ("[   0] VSTPluginMain"),
# sorted, each followed by a space.
pe_export_names() {
    printf '%s\n' "$headers" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' | sort | tr '\n' ' '
}
