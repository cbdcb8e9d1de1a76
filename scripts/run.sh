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

# The demo's settings, shared with the end-to-end test that renders it
# (one host-tool option a line; see the file).
render=() glitch=() steps=() parameters=()
declare -A setting=()
while read -r option value; do
    case "$option" in
        "" | "#"*) ;;
        state-set) glitch+=(--state-set "$value"); steps+=("$value") ;;
        set) glitch+=(--set "$value"); parameters+=("$value") ;;
        *) render+=("--$option" "$value"); setting[$option]="$value" ;;
    esac
done < "$ROOT/scripts/demo.txt"

# As it stands: every step's chance is 0, so the drums pass unchanged.
"$host" "$installed" "${render[@]}" --out "$demo/zembla-plain.wav"

# Glitching: the steps are state keys ("prob0" to "prob15", each a chance
# from 0 to 1); the rest are host parameters set from their text.
"$host" "$installed" "${render[@]}" "${glitch[@]}" --out "$demo/zembla-glitch.wav"

echo
echo "signal:   ${setting[signal]}, ${setting[seconds]} s at ${setting[bpm]} bpm in ${setting[timesig]}, ${setting[rate]} Hz stereo, blocks of ${setting[block]} samples"
echo "plain:    $demo/zembla-plain.wav  (as the plug-in starts: no step set)"
echo "glitch:   $demo/zembla-glitch.wav"
echo "  steps:      ${steps[*]}"
printf '  parameters: '; printf '"%s" ' "${parameters[@]}"; echo
