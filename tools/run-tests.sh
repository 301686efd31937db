#!/bin/sh
# Runs every test: the format check of the C++ sources, the Linux build
# (with Tardimark in Ardour), the sanitizer builds (ASan + UBSan, TSan), the
# 32-bit Windows build under Wine, the 64-bit Windows build under 64-bit Wine
# (which also runs the 32-bit DLL beside its own, so it comes after win32),
# and the fuzz targets for a bounded time; then makes the release archives of
# linux, win32 and win64 (whose contents the package test of each build has
# checked). Installs what is missing first.
set -eu
cd "$(dirname "$0")/.."
sh tools/ci/install-deps.sh all

passed=0
failed=0
run() {
    echo "== $*"
    if "$@"; then passed=$((passed + 1)); else echo "FAILED: $*"; failed=$((failed + 1)); fi
}

run sh tools/check-format.sh
for preset in linux asan tsan win32 win64; do
    if run cmake --preset "$preset"; then
        run cmake --build --preset "$preset" && run ctest --preset "$preset" -j2
    fi
done
run sh fuzz/run.sh 60
for preset in linux win32 win64; do
    run cmake --build --preset "$preset" --target package
done

echo "steps: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
