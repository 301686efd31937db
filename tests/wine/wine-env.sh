# Sourced by the Wine scripts with the prefix's architecture in $arch
# (win32 or win64): sets WINE to the loader that serves that prefix and the
# environment every Wine process of the tests shares.
#
# A win32 prefix is served by the 32-bit loader. A win64 prefix is served by
# the 64-bit loader, which runs 64-bit programs natively and starts the
# 32-bit loader itself for a 32-bit program. Debian's "wine" script always
# prefers the 32-bit loader, which then hands 64-bit programs on: on a kernel
# that runs i386 programs under qemu that would put every 64-bit test behind
# an emulated start, so the 64-bit loader is named directly.
case "$arch" in
    win32) WINE=wine ;;
    win64) WINE="${WINE64:-/usr/lib/wine/wine64}"
           [ -x "$WINE" ] || WINE=$(command -v wine64 || echo wine64) ;;
    *) echo "unknown Wine architecture \"$arch\" (win32 or win64)" >&2; exit 2 ;;
esac
export WINEARCH="$arch"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"

# Where the loader does not start, the message says what to do.
wine_missing() {
    case "$arch" in
        win32) echo "Wine's 32-bit loader does not start (run tools/ci/setup-wine.sh as root)" ;;
        win64) echo "Wine's 64-bit loader $WINE does not start (run tools/ci/setup-wine.sh as root)" ;;
    esac
}
