#!/bin/sh
# package-test.sh WORK CPACK CONFIG ARCHIVE PLUGIN BUNDLE OBJDUMP HOST...
# Makes the release archive ARCHIVE with CPACK from the build's CPack
# CONFIG, unpacks it into an empty folder under WORK as a user would, and
# checks it: one top-level folder holding the plug-in file PLUGIN, the VST3
# bundle whose one file is BUNDLE (its path from the top-level folder), the
# read-me and nothing but a licence besides; both binaries stripped of debug
# information (OBJDUMP); and each, loaded from there by the host (HOST...),
# showing the identity and the version the archive is named with and
# passing audio through bit for bit.
set -u
work="$1"
cpack="$2"
config="$3"
archive="$4"
plugin="$5"
bundle="$6"
objdump="$7"
shift 7
bundle_folder="${bundle%%/*}"
here=$(cd "$(dirname "$0")" && pwd)

fail() {
    echo "package-test: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work/out" "$work/unpacked" "$work/config"
log="$work/cpack.log"
"$cpack" --config "$config" -B "$work/out" >"$log" 2>&1 || {
    cat "$log" >&2
    fail "cpack failed"
}
[ -f "$work/out/$archive" ] || {
    cat "$log" >&2
    fail "cpack made no $archive"
}
echo "package-test: $archive, $(wc -c <"$work/out/$archive") bytes"

cd "$work/unpacked" || fail "no folder $work/unpacked"
cmake -E tar xf "$work/out/$archive" || fail "cannot unpack $archive"
top="${archive%.zip}"
top="${top%.tar.gz}"
[ "$(ls -A)" = "$top" ] || fail "the archive holds $(ls -A | tr '\n' ' ')instead of one folder $top"
for f in $(ls -A "$top"); do
    case "$f" in
        "$plugin" | "$bundle_folder" | README.txt | LICENSE | LICENSE.txt | LICENCE | COPYING) ;;
        *) fail "unexpected file in the archive: $f" ;;
    esac
done
[ -f "$top/$plugin" ] || fail "no $plugin in the archive"
[ -f "$top/README.txt" ] || fail "no README.txt in the archive"
[ "$(cd "$top" && find "$bundle_folder" -type f)" = "$bundle" ] ||
    fail "the bundle holds $(cd "$top" && find "$bundle_folder" -type f | tr '\n' ' ')instead of $bundle"

version=$(printf '%s\n' "$top" | sed -n 's/^Tardimark-\([0-9]*\.[0-9]*\.[0-9]*\)-.*/\1/p')
[ -n "$version" ] || fail "no version in the archive name $archive"
grep -q "^Tardimark $version " "$top/README.txt" || fail "README.txt does not name Tardimark $version"

for binary in "$plugin" "$bundle"; do
    sections=$("$objdump" -h "$top/$binary") || fail "$objdump cannot read $binary"
    if printf '%s\n' "$sections" | grep -q ' \.debug'; then
        fail "$binary in the archive carries debug information"
    fi
done

# The host may read the remembered settings: on Linux from a folder of this
# test's own.
export XDG_CONFIG_HOME="$work/config"
sh "$here/check-host-run.sh" "$version" "$top/$plugin" "$@" &&
    sh "$here/check-host-run.sh" "$version" "$top/$bundle_folder" "$@"
