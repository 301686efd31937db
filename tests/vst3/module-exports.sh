#!/bin/sh
# module-exports.sh TOOL MODULE LAYOUT [FORMAT]
# Checks the VST3 module as a host's loader sees it. Its path must end in
# LAYOUT (the bundle's folders and the module's name). Linux (TOOL is nm):
# the defined dynamic symbols are exactly GetPluginFactory, ModuleEntry and
# ModuleExit. Windows (TOOL is objdump, FORMAT pei-i386 or pei-x86-64): the
# object format, imports from KERNEL32, ADVAPI32 and msvcrt only, and
# exactly the names ExitDll, GetPluginFactory and InitDll, undecorated.
set -u
export LC_ALL=C
tool="$1"
module="$2"
layout="$3"
format="${4:-}"

fail() {
    echo "module-exports: $module: $*" >&2
    exit 1
}
. "$(dirname "$0")/../wine/pe-checks.sh"

case "$module" in
    */"$layout") ;;
    *) fail "not at .../$layout" ;;
esac
[ -f "$module" ] || fail "missing"

if [ -z "$format" ]; then
    names=$("$tool" -D --defined-only "$module" | awk '{ print $3 }' | sort | tr '\n' ' ') ||
        fail "$tool cannot read it"
    [ "$names" = "GetPluginFactory ModuleEntry ModuleExit " ] ||
        fail "exports \"$names\" instead of GetPluginFactory, ModuleEntry and ModuleExit"
    echo "module-exports: exports $names"
    exit 0
fi

objdump="$tool"
dll="$module"
pe_check_format_and_imports "$format"
names=$(pe_export_names)
[ "$names" = "ExitDll GetPluginFactory InitDll " ] ||
    fail "exports \"$names\" instead of ExitDll, GetPluginFactory and InitDll"
echo "module-exports: $format, imports $imports, exports $names"
