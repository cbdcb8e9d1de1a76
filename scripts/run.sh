#!/usr/bin/env bash
# Builds the plug-in in Release, installs "ZM Zembla.vst3" where Linux hosts
# look for it (~/.vst3) and renders a short demo through the installed bundle.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$ROOT/scripts/setup.sh"

BUILD="$ROOT/build/release"
configure "$BUILD" Release -DZEMBLA_BUILD_TESTS=OFF
cmake --build "$BUILD" --target ZMZembla_VST3 zembla-host -j "$JOBS"

bundle="$(find "$BUILD/ZMZembla_artefacts" -maxdepth 3 -name 'ZM Zembla.vst3' -type d | head -n 1)"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/ZM Zembla.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "installed: $HOME/.vst3/ZM Zembla.vst3"

demo="$ROOT/build/demo"
mkdir -p "$demo"
"$BUILD/tools/zembla-host" "$HOME/.vst3/ZM Zembla.vst3" --info
"$BUILD/tools/zembla-host" "$HOME/.vst3/ZM Zembla.vst3" \
    --signal saw:110 --seconds 8 --rate 48000 --block 256 --bpm 120 --timesig 4/4 \
    --out "$demo/zembla-demo.wav"
echo "demo: $demo/zembla-demo.wav"
