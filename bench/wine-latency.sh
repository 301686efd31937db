#!/bin/sh
# wine-latency.sh win32|win64 [[LABEL=]DLL...]
# The setParameter latency table of a Windows build under Wine (the preset
# of that name, built with its benchmarks), idle and while a second process
# writes 200 MB files with O_DSYNC in a loop: each DLL named (the build's own
# when none is) in turn, in a prefix of its own beside the build's, its rows
# labelled LABEL (the DLL's folder when none is given). Three runs of each;
# microseconds. For instance, another build's DLL before this one's:
#   sh bench/wine-latency.sh win64 before=../other/build/win64/Tardimark.dll \
#       after=build/win64/Tardimark.dll
set -eu
arch="$1"
shift
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/$arch"
[ -x "$build/tardimark_wine_latency.exe" ] || {
    echo "build $arch first: cmake --build --preset $arch --target tardimark_wine_latency" >&2
    exit 1
}
[ $# -gt 0 ] || set -- "$build/Tardimark.dll"
prefix="$build/bench-wineprefix"
sh "$root/tests/wine/wine-fixture.sh" start "$prefix" "$arch" >/dev/null
export WINEPREFIX="$prefix"

load=""
# The load: a loop of dd runs, each writing 200 MB with O_DSYNC; the loop
# and the dd it runs are ended by their process ids.
start_load() {
    (while :; do
        dd if=/dev/zero of="$build/disk-load.bin" bs=1M count=200 oflag=dsync 2>/dev/null &
        echo $! >"$build/disk-load.pid"
        wait $!
    done) &
    load=$!
    sleep 0.5
}
stop_load() {
    [ -z "$load" ] || kill "$load" 2>/dev/null || true
    [ -f "$build/disk-load.pid" ] && kill "$(cat "$build/disk-load.pid")" 2>/dev/null || true
    [ -z "$load" ] || wait "$load" 2>/dev/null || true
    load=""
    rm -f "$build/disk-load.bin" "$build/disk-load.pid"
}
trap 'stop_load; sh "$root/tests/wine/wine-fixture.sh" stop "$prefix" "$arch"' EXIT

printf '%-34s %-22s %10s %10s %10s %10s\n' "run" "call" "median us" "p99 us" "p99.9 us" "max us"
for named in "$@"; do
    case "$named" in
        *=*) label="${named%%=*}" dll="${named#*=}" ;;
        *) label="$(basename "$(dirname "$named")")" dll="$named" ;;
    esac
    for run in 1 2 3; do
        sh "$root/tests/wine/wine-run.sh" "$arch" "$build/tardimark_wine_latency.exe" \
            "$(winepath -w "$dll" 2>/dev/null || echo "$dll")" \
            "$label $arch idle $run"
        start_load
        sh "$root/tests/wine/wine-run.sh" "$arch" "$build/tardimark_wine_latency.exe" \
            "$(winepath -w "$dll" 2>/dev/null || echo "$dll")" \
            "$label $arch load $run"
        stop_load
    done
done
