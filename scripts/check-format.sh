#!/usr/bin/env bash
# Fails when a C++ file of the project differs from what clang-format makes of
# it with the committed .clang-format (JUCE's style). Lists the files; with
# --fix, formats them in place instead.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

cd "$ROOT"
fix=0
[[ "${1:-}" == "--fix" ]] && fix=1

mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' \
                                    'fuzz/*.cpp' 'fuzz/*.h' 'bench/*.cpp' 'bench/*.h')

if ((fix)); then
    clang-format -i --style=file "${files[@]}"
    exit 0
fi

# One clang-format for all the files: a process per file costs a minute of
# CPU time, nearly all of it starting up. It names each place that differs.
if ! report="$(clang-format --style=file --dry-run --Werror "${files[@]}" 2>&1)"; then
    printf 'Not formatted (scripts/check-format.sh --fix formats them):\n'
    grep -o '^[^:[:space:]]*:[0-9]*:[0-9]*: error' <<< "$report" | cut -d: -f1 | sort -u | sed 's/^/  /'
    exit 1
fi
