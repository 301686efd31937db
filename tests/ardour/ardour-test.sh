#!/bin/sh
# Tardimark in Ardour 7, headless, in either plug-in format. Ardour's scanner
# indexes a copy of the built plug-in; a session script
# (tardimark_session.lua) puts a click region and Tardimark on a stereo track,
# checks identity, parameters and the latency Ardour takes in both modes, and
# saves the session at Samples 1229; the remembered values are read back from
# the store; ardour7-export exports the saved session, and the click must
# come out exactly 1229 samples early (Ardour's compensation shifts a track
# earlier by the latency its plug-in declares, and Tardimark passes the audio
# through undelayed). Then a second session changes the remembered values,
# and the first session, exported again, must still come out 1229 early: a
# saved session keeps its own latency.
#
# Usage: ardour-test.sh vst2|vst3 PLUGIN [ARDOUR_LUA [SCANNER [ARDOUR_EXPORT]]]
# PLUGIN is Tardimark.so (vst2) or the Tardimark.vst3 bundle folder (vst3);
# ARDOUR_LUA is ardour7-lua, SCANNER Ardour's ardour-vst-scanner (vst2) or
# ardour-vst3-scanner (vst3), ARDOUR_EXPORT ardour7-export. Any of the tools
# may be empty or "...-NOTFOUND", and is then looked for here. A missing
# Ardour is a failure: this test never skips.
#
# Everything Ardour and the plug-in write goes to a temporary HOME and XDG
# folders, removed at the end; no display, no prompts, bounded time.
set -u

. "$(cd "$(dirname "$0")" && pwd -P)/ardour-kit.sh"

format=${1:-}
plugin=${2:-}
case "$format" in
    vst2) scanner_name=ardour-vst-scanner ;;
    vst3) scanner_name=ardour-vst3-scanner ;;
    *) fail "usage: ardour-test.sh vst2|vst3 PLUGIN [ARDOUR_LUA [SCANNER [ARDOUR_EXPORT]]]" ;;
esac
ardour_lua=$(find_tool "${3:-}" ardour7-lua)
scanner=$(find_tool "${4:-}" $scanner_name /usr/lib/ardour7 /usr/lib/*/ardour7)
ardour_export=$(find_tool "${5:-}" ardour7-export)
need_tool "$ardour_lua" ardour7-lua
need_tool "$scanner" $scanner_name
need_tool "$ardour_export" ardour7-export
[ -e "$plugin" ] || fail "no plug-in at $plugin (build the Tardimark target first)"

isolate

# Ardour searches its plug-in folders recursively, so it gets a folder that
# holds nothing but a copy of the plug-in. The session tools drop a cache
# entry unless it is newer than the binary, counted in whole seconds, and a
# plug-in linked just before the scan would share the cache's second: the
# copy is dated well in the past.
mkdir "$tmp/plugins" || fail "mkdir"
if [ $format = vst2 ]; then
    copy="$tmp/plugins/Tardimark.so"
    export LXVST_PATH="$tmp/plugins"
else
    copy="$tmp/plugins/Tardimark.vst3"
    export VST3_PATH="$tmp/plugins"
fi
cp -R "$plugin" "$copy" && find "$copy" -exec touch -h -t 202001010000 {} + ||
    fail "cannot copy $plugin"

# 1. The scanner loads the plug-in and writes what it found to one cache
# file in $XDG_CACHE_HOME/ardour7/vst/, named after a hash of the path: a
# VST2Cache element around one VST2Info element per plug-in (vst2, suffix
# -x64.v2i), or a VST3Cache element around one VST3Info element per class
# (vst3, suffix .v3i). The session tools only read that cache; they never
# scan.
LD_LIBRARY_PATH="$(dirname "$scanner")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    timeout -k 5 60 "$scanner" -f "$copy" >"$tmp/scan.log" 2>&1 </dev/null
scan_status=$?
if [ $format = vst2 ]; then
    set -- "$XDG_CACHE_HOME"/ardour*/vst/*.v2i
    info=VST2Info
else
    set -- "$XDG_CACHE_HOME"/ardour*/vst/*.v3i
    info=VST3Info
fi
cache=$1
if [ $scan_status -ne 0 ] || [ $# -ne 1 ] || [ ! -f "$cache" ]; then
    cat "$tmp/scan.log"
    fail "scanner exited with $scan_status and left $# cache files"
fi

# attribute NAME: the value of NAME="..." on the plug-in's element.
attribute() {
    sed -n "s/.*<$info.* $1=\"\([^\"]*\)\".*/\1/p" "$cache" | head -n 1
}
expect_attribute() {
    got=$(attribute "$1")
    if [ "$got" = "$2" ]; then
        echo "ok   scanner $1 = $got"
    else
        echo "FAIL scanner $1 = \"$got\", expected \"$2\""
        failed=1
    fi
}
if [ $format = vst2 ]; then
    expect_attribute name Tardimark
    expect_attribute creator Vantorel
    expect_attribute id 1450468461
    expect_attribute category Effect
    expect_attribute is_instrument 0
    expect_attribute n_inputs 2
    expect_attribute n_outputs 2
    expect_attribute can_process_replace 1
else
    expect_attribute uid 2B8218DBBDE0DFD0BF88C6EBBEA040E9
    expect_attribute name Tardimark
    expect_attribute vendor Vantorel
    expect_attribute category "Fx|Tools"
    expect_attribute version 1.0.3
    expect_attribute n_inputs 2
    expect_attribute n_outputs 2
    expect_attribute n_aux_inputs 0
    expect_attribute n_midi_inputs 0
fi
if [ $failed -ne 0 ]; then
    cat "$tmp/scan.log"
    cat "$cache"
    fail "the scanner's record does not match"
fi

# 2. The first session, saved at Samples 1229 in Samples mode.
session="$tmp/first"
run_session "$tmp/first.log" tardimark_session.lua $format first "$session"
click_at=$(sed -n 's/^click at \([0-9]*\)$/\1/p' "$tmp/first.log")
[ -n "$click_at" ] || fail "the session script did not say where the click is"

# 3. The remembered values of the last changes, read after Ardour closed
# the session (the last instance's end is the latest a value is written).
expect_stored Samples "04 00 00 00 00 a0 99 44"          # 1229.0
expect_stored Seconds "04 00 00 00 cd cc cc 3d"          # 0.1
expect_stored SamplesOrSeconds "04 00 00 00 00 00 00 00" # Samples mode

# 4. The export: 3 s, the click 1229 samples early.
export_range "$session/tardimark.ardour"
export_session "$session" tardimark "$tmp/first.wav"
check_export "$tmp/first.wav" "$click_at" -1229 144000

# 5. Another session starts from the remembered values and changes them.
run_session "$tmp/again.log" tardimark_session.lua $format again "$tmp/again"
expect_stored Samples "04 00 00 00 00 80 3b 45"          # 3000.0
expect_stored Seconds "04 00 00 00 cd cc cc 3d"          # 0.1
expect_stored SamplesOrSeconds "04 00 00 00 00 00 80 3f" # Seconds mode

# 6. The saved session still exports with its own latency, not with the
# remembered one (which would be 4800 now).
export_session "$session" tardimark "$tmp/again.wav"
check_export "$tmp/again.wav" "$click_at" -1229 144000
[ $failed -eq 0 ] || fail "some checks failed (FAIL lines above)"
echo "passed"
