#!/bin/sh
# check-host-run.sh VERSION PLUGIN HOST...
# Loads PLUGIN (a VST 2.4 binary, or a VST3 bundle NAME.vst3) with the
# command-line host (HOST..., e.g. the host program or wine-run.sh ARCH
# tardimark-host.exe) and checks what a user of the release sees: the
# product's identity, its version matching VERSION (x.y.z), and one second
# of audio passed through bit for bit. Prints the host's report when
# anything is wrong.
set -u
version="$1"
plugin="$2"
shift 2

fail() {
    echo "check-host-run: $*" >&2
    [ -n "${report:-}" ] && printf '%s\n' "$report" >&2
    exit 1
}

IFS=. read -r major minor patch <<END
$version
END
vendor=$(( (major << 16) | (minor << 8) | patch ))
vendor_hex=$(printf '%X' "$vendor")

report=$("$@" --plugin "$plugin" 2>&1)
status=$?
report=$(printf '%s\n' "$report" | tr -d '\r')  # a Windows host ends its lines with CR LF
[ "$status" = 0 ] || fail "the host exited with $status for $plugin"

expect() {
    printf '%s\n' "$report" | grep -qx "$1" || fail "no line matching: $1"
}
case "$plugin" in
    *.vst3)
        expect "plug-in: .*$(basename "$plugin") (VST3, binary .*)"
        expect "class name: *Tardimark"
        expect "category: *Audio Module Class"
        expect "class ID: *2B8218DBBDE0DFD0BF88C6EBBEA040E9"
        expect "vendor: *Vantorel"
        expect "version: *$version"
        expect "channels: *2 in, 2 out"
        expect "parameters: *3"
        expect "bit-exact: *yes (2 of 2 outputs compared with their inputs)"
        echo "check-host-run: $plugin: Tardimark $version, bit-exact"
        exit 0
        ;;
esac
expect "plug-in: .*$(basename "$plugin") (entry VSTPluginMain)"
expect "effect name: *Tardimark"
expect "vendor: *Vantorel"
expect "product: *Tardimark"
expect "vendor version: *$vendor (0x$vendor_hex)"
expect "category: *1 (effect)"
expect "unique ID: *'Vtdm' (0x5674646D)"
expect "channels: *2 in, 2 out"
expect "programs: *8"
expect "parameters: *3"
expect "bit-exact: *yes (2 of 2 outputs compared with their inputs)"
echo "check-host-run: $plugin: Tardimark $version, bit-exact"
