#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan; the same build as the
# sanitizer tests) and runs each one from its committed corpus for a bounded
# time: FUZZ_SECONDS per target (default 30).
# A long run: FUZZ_SECONDS=3600 scripts/fuzz.sh, or one target with
# FUZZ_TARGETS="state_blob_fuzzer".
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$ROOT/scripts/sanitizer-env.sh"

"$ROOT/scripts/setup.sh" test

BUILD="$SANITIZE_BUILD"
# The sanitizer build that scripts/test.sh makes already holds the fuzz
# targets: it is configured only when it does not exist yet, since
# configuring it again rewrites generated headers and recompiles the library.
# The number of steps left shows what the run still compiles.
if [[ ! -f "$BUILD/build.ninja" ]]; then
    configure_sanitize_build > /dev/null
fi
echo "== fuzz targets: $(ninja -C "$BUILD" -n zembla_fuzzers | grep -c '^\[' || true) build steps"
cmake --build "$BUILD" --target zembla_fuzzers -j "$JOBS"

seconds="${FUZZ_SECONDS:-30}"
targets="${FUZZ_TARGETS:-$(cd "$ROOT/fuzz" && ls *_fuzzer.cpp 2>/dev/null | sed 's/\.cpp$//')}"

failed=0
for target in $targets; do
    # In memory where it can be: the program flushes every file it writes to
    # the disk, which on a busy machine costs milliseconds per input.
    sandbox_parent=/tmp
    [[ -d /dev/shm && -w /dev/shm ]] && sandbox_parent=/dev/shm
    sandbox="$(mktemp -d "$sandbox_parent/zembla-fuzz-XXXXXX")"
    # New inputs gather in the build tree, so a later run goes on from them.
    work="$BUILD/corpus/$target"
    mkdir -p "$sandbox/home" "$work" "$BUILD/artifacts/$target"
    seeds="$ROOT/fuzz/corpus/$target"
    mkdir -p "$seeds"
    # libFuzzer options of the target's own, one a line with its reason in a
    # comment above it.
    options=()
    if [[ -f "$ROOT/fuzz/$target.options" ]]; then
        mapfile -t options < <(grep -v -E '^[[:space:]]*(#|$)' "$ROOT/fuzz/$target.options")
    fi

    echo "== $target: ${seconds}s"
    # No display: JUCE falls back to ":0" when DISPLAY is unset, and an X
    # server there may belong to a test run that ends mid-run (Xlib then
    # exits the process); a display number that cannot exist keeps the
    # targets headless.
    if ! DISPLAY=":65535" HOME="$sandbox/home" XDG_CONFIG_HOME="$sandbox/home/.config" XDG_DATA_HOME="$sandbox/home/.local/share" \
         ZEMBLA_FUZZ_SANDBOX="$sandbox" \
         "$BUILD/fuzz/$target" "$work" "$seeds" \
            -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=65536 \
            -artifact_prefix="$BUILD/artifacts/$target/" -print_final_stats=1 "${options[@]}" 2>&1 | tail -n 25; then
        echo "!! $target found a fault; the input is in $BUILD/artifacts/$target/"
        failed=1
    fi
    rm -rf "$sandbox"
done

exit "$failed"
