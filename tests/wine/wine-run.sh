#!/bin/sh
# wine-run.sh ARCH EXE [ARGS...]
# Runs a Windows program under Wine in a prefix of architecture ARCH (win32
# or win64, the build's toolchain names it) and exits with the program's
# exit code. The prefix is the build's own throw-away one beside the
# executables unless WINEPREFIX is set; it must have been made by
# wine-fixture.sh start (the CTest fixture "wine"), whose wineserver then
# serves every test of the run. A win64 prefix runs 32-bit programs too.
#
# When Wine itself cannot run, this fails with a message instead of leaving
# it to whatever exit code Wine's launcher happens to return, so a test
# never passes without having run.
set -u
arch="$1"
exe="$2"
shift
: "${WINEPREFIX:=$(cd "$(dirname "$exe")" && pwd)/wineprefix}"
export WINEPREFIX
. "$(dirname "$0")/wine-env.sh"

fail() {
    echo "wine-run: $*" >&2
    exit 1
}

# The 32-bit loader is an i386 program: it starts only where the kernel runs
# i386 programs or qemu is registered for them (tools/ci/setup-wine.sh).
"$WINE" --version >/dev/null 2>&1 || fail "$(wine_missing)"
# The registry files appear only when the server saves them, some time
# after the prefix is made: the system folder is what tells it is ready.
[ -d "$WINEPREFIX/drive_c/windows/system32" ] ||
    fail "no Wine prefix at $WINEPREFIX (the test needs FIXTURES_REQUIRED wine)"
[ -f "$exe" ] || fail "no such executable: $exe"

"$WINE" "$@"
