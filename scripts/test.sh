#!/usr/bin/env bash
# Builds everything in Debug (assertions and the leak detector live) and runs
# every test with ctest, each test process on an X display of its own; then
# builds everything again with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test in that build (each test program
# as a few processes rather than one per test; halting on the first report) and runs each fuzz target for a bounded time (FUZZ_SECONDS): 10 s each, or 30 s each when the last commit
# changed the fuzz targets or the code they reach, so that new code gets a
# longer look on every change without a separate job (seven targets: three and
# a half minutes, within CI's hour).
#
# ZEMBLA_TEST_BUILDS=debug runs the ordinary build only (a quick local check).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$ROOT/scripts/sanitizer-env.sh"

"$ROOT/scripts/setup.sh" test

echo "== format"
"$ROOT/scripts/check-format.sh"

BUILD="$ROOT/build/debug"
# The unit program runs in shards here too (see tests/CMakeLists.txt): a
# process per test costs this build more than its tests do.
configure "$BUILD" Debug -DZEMBLA_TESTING=ON -DZEMBLA_BUILD_TESTS=ON -DZEMBLA_TEST_SHARDS=8
cmake --build "$BUILD" -j "$JOBS"

run_tests() {
    # Each test process starts an X server of its own (tests/support/TestMain.cpp).
    (cd "$1" && ctest --output-on-failure -j "$JOBS" --timeout 900)
}

echo "== tests: Debug"
run_tests "$BUILD"

if [[ "${ZEMBLA_TEST_BUILDS:-all}" == "debug" ]]; then
    exit 0
fi

echo "== tests: AddressSanitizer + UndefinedBehaviorSanitizer"
configure_sanitize_build
cmake --build "$SANITIZE_BUILD" -j "$JOBS"
run_tests "$SANITIZE_BUILD"

echo "== fuzz targets"
fuzz_seconds=10
fuzzed_code=(fuzz src/core src/online src/shared src/parameters src/effect)

if git -C "$ROOT" rev-parse -q --verify HEAD~1 > /dev/null \
   && ! git -C "$ROOT" diff --quiet HEAD~1 HEAD -- "${fuzzed_code[@]}"; then
    fuzz_seconds=30
fi

FUZZ_SECONDS="${FUZZ_SECONDS:-$fuzz_seconds}" "$ROOT/scripts/fuzz.sh"
