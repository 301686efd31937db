#!/bin/sh
# vst3-host-test.sh VERSION BUNDLE VST2 HOST...
# The command-line host (HOST..., e.g. wine-run.sh ARCH tardimark-host.exe)
# on Tardimark's VST3 bundle BUNDLE, as a user runs it: the identity and
# VERSION (x.y.z), audio passed through bit for bit, Samples given as the
# text a user reads reaching the host as the latency (announced with a
# restart), and the remembered values shared with the 2.4 build VST2 both
# ways. Prints the host's report when anything is wrong.
set -u
version="$1"
bundle="$2"
vst2="$3"
shift 3

fail() {
    echo "vst3-host-test: $*" >&2
    [ -n "${report:-}" ] && printf '%s\n' "$report" >&2
    exit 1
}

# run PLUGIN [ARGS...]: the host's report in $report (CR LF made LF).
run() {
    report=$("$@" 2>&1)
    status=$?
    report=$(printf '%s\n' "$report" | tr -d '\r')
    [ "$status" = 0 ] || fail "the host exited with $status for $*"
}
expect() {
    printf '%s\n' "$report" | grep -qx "$1" || fail "no line matching: $1"
}

run "$@" --plugin "$bundle" --param Samples=1229
expect "plug-in: .*(VST3, binary .*[/\\]Contents[/\\]x86.*-win[/\\]Tardimark.vst3, entry InitDll)"
expect "class name: *Tardimark"
expect "category: *Audio Module Class"
expect "vendor: *Vantorel"
expect "version: *$version"
expect "controller: *the component itself (one object)"
expect "channels: *2 in, 2 out"
expect "parameters: *3"
expect "bit-exact: *yes (2 of 2 outputs compared with their inputs)"
expect "latency: *1229 samples (25.604 ms at 48000 Hz)"
expect "host's latency: *1229 samples (.*read 1 time more after a restart)"

run "$@" --plugin "$vst2" --param Samples=0.25
run "$@" --plugin "$bundle"
expect "host's latency: *1024 samples (1024 at activation.*"
run "$@" --plugin "$bundle" --param "Samples Or Seconds=Seconds" --param Seconds=0.1
expect "latency: *4800 samples (100.000 ms at 48000 Hz)"
run "$@" --plugin "$vst2"
expect "latency: *4800 samples (100.000 ms at 48000 Hz)"
echo "vst3-host-test: $bundle: Tardimark $version, bit-exact, latency announced, values shared"
