# Shared by the Ardour tests (ardour-test.sh, ardour-vst3-test.sh); sourced,
# not run. Finds Ardour's tools, isolates everything Ardour and the plug-in
# write in a temporary HOME and XDG folders (removed at the end), runs
# session scripts and exports with time limits, and reads the store back.
# Every function that finds a fault calls fail, which ends the test: a
# missing Ardour is a failure with what to install, never a skip.

kit_dir=$(cd "$(dirname "$0")" && pwd -P)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# find_tool GIVEN NAME FOLDERS...: GIVEN if it is a path (CMake passes
# "...-NOTFOUND" or nothing when it found none), else NAME on the PATH, else
# the first executable NAME in FOLDERS. Prints the path or nothing.
find_tool() {
    given=$1 name=$2
    shift 2
    case "$given" in
        "" | *-NOTFOUND) ;;
        *) echo "$given"; return ;;
    esac
    if command -v "$name" 2>/dev/null; then return; fi
    for folder in "$@"; do
        if [ -x "$folder/$name" ]; then echo "$folder/$name"; return; fi
    done
}

# need_tool PATH NAME: fails unless PATH is an executable.
need_tool() {
    [ -n "$1" ] && [ -x "$1" ] || fail "$2 not found: install Ardour 7 (Debian package ardour)"
}

# isolate: a temporary folder $tmp, and HOME, XDG folders, the plug-in
# search paths and the locale set for Ardour alone. Installs the test click
# generator into the isolated user's Lua script folder.
isolate() {
    command -v timeout >/dev/null || fail "timeout (coreutils) not found"
    tmp=$(mktemp -d "${TMPDIR:-/tmp}/tardimark-ardour.XXXXXX") || fail "no temporary folder"
    tmp=$(cd "$tmp" && pwd -P)
    trap 'rm -rf "$tmp"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    export HOME="$tmp/home"
    export XDG_CONFIG_HOME="$tmp/config"
    export XDG_DATA_HOME="$tmp/data"
    export XDG_CACHE_HOME="$tmp/cache"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME/ardour7/scripts" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" ||
        fail "mkdir"
    unset DISPLAY WAYLAND_DISPLAY VST_PATH LXVST_PATH VST3_PATH
    export LC_ALL=C
    cp "$kit_dir/click_generator.lua" "$XDG_CONFIG_HOME/ardour7/scripts/" ||
        fail "cannot install the click generator"
}

failed=0

# run_session LOG SCRIPT ARGS...: runs a session script (in this folder) in
# ardour7-lua and shows its checks. A failed check sets failed=1, and the
# test goes on to show what else holds; a script that did not run to its
# end fails the test at once.
run_session() {
    log=$1 script=$2
    shift 2
    timeout -k 10 180 "$ardour_lua" -- "$kit_dir/$script" "$@" >"$log" 2>&1 </dev/null
    status=$?
    grep -E '^(ok|FAIL) ' "$log"
    if [ $status -ne 0 ] || ! grep -q '^done: [0-9]* failed$' "$log"; then
        echo "--- ardour7-lua $script output (exit status $status):"
        cat "$log"
        fail "$script did not run to its end"
    fi
    if grep -q '^FAIL ' "$log" || ! grep -q '^done: 0 failed$' "$log"; then failed=1; fi
}

# export_range SESSION_FILE: makes the range the session scripts added
# (named "tardimark export") the session range, which ardour7-export
# exports. Ardour's Lua interface adds range markers but cannot set the
# session range; the saved session is edited instead.
export_range() {
    sed -i 's/\(<Location [^>]*name="\)tardimark export\("[^>]* flags="\)IsRangeMarker"/\1session\2IsSessionRange"/' \
        "$1" || fail "cannot edit $1"
    grep -q 'name="session"[^>]* flags="IsSessionRange"' "$1" || fail "no export range in $1"
}

# export_session SESSION_FOLDER NAME OUT.wav: ardour7-export, 32-bit float.
# ardour7-export 7.3 now and then stalls at its start (its main thread and
# its butler wait for each other, with no plug-in code running; more often
# on a loaded machine) or aborts on its own (a double free while exporting),
# with and without plug-ins. A stalled export never finishes, and a normal
# one takes a few seconds: each attempt has a time limit of 40 s, and a
# failed attempt is retried, up to five attempts; every retry is reported.
export_session() {
    attempt=1
    while :; do
        rm -f "$3"
        timeout -k 5 40 "$ardour_export" -b float -o "$3" "$1" "$2" >"$tmp/export.log" 2>&1 </dev/null
        status=$?
        [ $status -eq 0 ] && [ -s "$3" ] && return
        if [ $status -eq 124 ]; then what="stalled (no end within 40 s)"; else what="exit status $status"; fi
        echo "note ardour7-export attempt $attempt: $what"
        if [ $attempt -ge 5 ]; then
            cat "$tmp/export.log"
            fail "ardour7-export failed $attempt times"
        fi
        attempt=$((attempt + 1))
    done
}

# check_export OUT.wav CLICK_AT OFFSET FRAMES: the export holds the click,
# and nothing else, OFFSET samples from its place on the timeline; failed=1
# if not.
check_export() {
    run_session "$tmp/click.log" export_click.lua "$@"
    grep '^exported click at' "$tmp/click.log"
}

# expect_stored NAME "BYTES": the remembered value of NAME in the store file,
# as the type code and the float's four bytes, little endian. A name's record
# header is one 64-byte block (tag "VREC", then at byte 24 the name,
# NUL-padded) and its slot the next block (data size, type code, data); the
# last record of the name holds its value. Sets failed=1 on a mismatch.
expect_stored() {
    store="$XDG_CONFIG_HOME/Vantorel/com.vantorel.Tardimark/.values"
    name_hex=$(printf %s "$1" | od -An -v -tx1 | tr -s ' \n' '  ' | sed 's/^ //; s/ $//')
    got=$(od -An -v -tx1 -w64 "$store" 2>/dev/null | awk -v name="$name_hex" '
        BEGIN { n = split(name, want, " ") }
        slot { value = $5 " " $6 " " $7 " " $8 " " $9 " " $10 " " $11 " " $12; slot = 0; next }
        $1 == "56" && $2 == "52" && $3 == "45" && $4 == "43" && $(25 + n) == "00" {
            match_ = 1
            for (i = 1; i <= n; i++) if ($(24 + i) != want[i]) match_ = 0
            slot = match_
        }
        END { print value }')
    if [ "$got" = "$2" ]; then
        echo "ok   stored $1 = $got"
    else
        echo "FAIL stored $1 = \"$got\", expected \"$2\""
        failed=1
    fi
}
