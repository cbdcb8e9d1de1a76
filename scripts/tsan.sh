#!/usr/bin/env bash
# Builds the unit tests with ThreadSanitizer and runs the tests that exercise
# threads: the web client's worker, cache and downloads, the load/save thread,
# the lock-free FIFO, the MIDI-learn hand-off, the shared object, parameters
# written from the audio thread, the shared transport, and the audio thread
# against the message thread in the processors, the message-thread hub and the
# notifications it carries, blocks that run while a state rewrites the
# parameters, the effect's editor reading the processor while it plays, and
# the media library's reader and scanner against the message thread.
# Too long for CI next to the other two builds; run it by hand: scripts/tsan.sh [extra ctest -R pattern]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$ROOT/scripts/sanitizer-env.sh"

"$ROOT/scripts/setup.sh" test

BUILD="$ROOT/build/tsan"
configure "$BUILD" Debug -DZEMBLA_TESTING=ON -DZEMBLA_BUILD_TESTS=ON -DZEMBLA_TSAN=ON
cmake --build "$BUILD" --target zembla_tests -j "$JOBS"

pattern="${1:-^(AudioThreadRules\.TheOpenEditor|(CustomPlayHead|Downloads|DownloadProgress|AdaptorFrame|Reports|SampleFifo|MidiLearner|MidiParam|InternalPlugin|PlugLoadSave|HostState|StutterEngine|ZozeruProcessor|ChanceSequence|FilterDesignExchange|MySharedData|MidiMonitorRing|FFTProcessor|AutoFilterProcessor|WaveGenProcessor|ParameterAutomator|DisplayWindow|MessageThreadHub|InternalPluginState|ZemblaUI|ChanceSequenceUI|StutterViewer|Library|LibraryThreads|ValueTreeComparator)\.)}"
cd "$BUILD"
ctest --output-on-failure -j "$JOBS" --timeout 900 -R "$pattern"
