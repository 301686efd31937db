#!/bin/sh
# Fails, listing the files, when a C++ source differs from what clang-format
# makes of it with the committed .clang-format. Fix with:
#   git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -eu
cd "$(dirname "$0")/.."
# The style file is read by version 14's rules; a later version may lay
# some constructs out differently, so prefer 14 where it is installed.
format=$(command -v clang-format-14 || command -v clang-format) ||
    { echo "check-format: clang-format is not installed" >&2; exit 1; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    files=$(git ls-files '*.cpp' '*.h')
else
    files=$(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
[ -n "$files" ] || { echo "check-format: no sources found" >&2; exit 1; }
bad=""
for f in $files; do
    "$format" --dry-run --Werror "$f" >/dev/null 2>&1 || bad="$bad $f"
done
if [ -n "$bad" ]; then
    echo "check-format: not formatted with $("$format" --version):" >&2
    for f in $bad; do echo "  $f" >&2; done
    exit 1
fi
echo "check-format: $(echo "$files" | wc -w) files formatted"
