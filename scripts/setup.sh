#!/usr/bin/env bash
# Installs what the build needs from Debian's packages. Run as root on a fresh
# Debian 12 machine; "test" adds what the test programs need.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config ccache
          juce-modules-source nettle-dev libgtest-dev libgmock-dev libbenchmark-dev)

if [[ "${1:-}" == "test" ]]; then
    # Mesa's software OpenGL (llvmpipe) and its GLX let the editor's OpenGL
    # run under Xvfb.
    # libxtst-dev: the end-to-end tests move the display's real pointer.
    packages+=(xvfb libxtst-dev libgl1-mesa-dri libglx-mesa0 libcpp-httplib-dev libssl-dev python3 clang libclang-rt-14-dev lld clang-format)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
