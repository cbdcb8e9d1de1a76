#!/usr/bin/env bash
# Builds the plug-in in Release, installs "ZM Zembla.vst3" where Linux hosts
# look for it (~/.vst3) and renders a short drum loop through the installed
# bundle twice: as the plug-in starts (no step set, so nothing glitches) and
# with a glitching setting.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Installed first, so that the build below is configured once, with ccache.
"$ROOT/scripts/setup.sh"

BUILD="$ROOT/build/release"
configure "$BUILD" Release -DZEMBLA_BUILD_TESTS=OFF
cmake --build "$BUILD" --target ZMZembla_VST3 zembla-host -j "$JOBS"

bundle="$(find "$BUILD/ZMZembla_artefacts" -maxdepth 3 -name 'ZM Zembla.vst3' -type d | head -n 1)"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/ZM Zembla.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "installed: $HOME/.vst3/ZM Zembla.vst3"

host="$BUILD/tools/zembla-host"
installed="$HOME/.vst3/ZM Zembla.vst3"
demo="$ROOT/build/demo"
mkdir -p "$demo"
"$host" "$installed" --info

render=(--signal drums --seconds 8 --rate 48000 --block 256 --bpm 120 --timesig 4/4)

# As it stands: every step's chance is 0, so the drums pass unchanged.
"$host" "$installed" "${render[@]}" --out "$demo/zembla-plain.wav"

# Glitching: the steps are state keys ("prob0" to "prob15", each a chance
# from 0 to 1); the rest are host parameters set from their text.
steps=(prob0=1 prob3=0.5 prob4=1 prob6=0.75 prob8=1 prob10=0.5 prob11=1 prob12=1 prob14=0.6 prob15=0.4)
parameters=("Length=1/16" "Repeats=4" "Decay=1.5 dB" "Reverse Chance=40 %" "Pitch Chance=35 %" "Pitch Shift=7 semis" "Pitch Ramp=60 %")
set_args=()
for step in "${steps[@]}"; do set_args+=(--state-set "$step"); done
for parameter in "${parameters[@]}"; do set_args+=(--set "$parameter"); done
"$host" "$installed" "${render[@]}" "${set_args[@]}" --out "$demo/zembla-glitch.wav"

echo
echo "signal:   a drum loop (kick, snare, hats), 8 s at 120 bpm in 4/4, 48 kHz stereo"
echo "plain:    $demo/zembla-plain.wav  (as the plug-in starts: no step set)"
echo "glitch:   $demo/zembla-glitch.wav"
echo "  steps:      ${steps[*]}"
printf '  parameters: '; printf '"%s" ' "${parameters[@]}"; echo
