#!/usr/bin/env bash
# Builds everything in Debug (assertions and the leak detector live) and runs
# every test with ctest under a virtual X display.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$ROOT/scripts/setup.sh" test

BUILD="$ROOT/build/debug"
configure "$BUILD" Debug -DZEMBLA_TESTING=ON -DZEMBLA_BUILD_TESTS=ON
cmake --build "$BUILD" -j "$JOBS"

cd "$BUILD"
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    ctest --output-on-failure -j "$JOBS" --timeout 600
