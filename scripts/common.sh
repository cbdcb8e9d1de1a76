# Shared by the run and test scripts.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

cmake_launcher_args=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$ROOT"
    export CCACHE_SLOPPINESS=time_macros
    export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/zembla-ccache}"
    cmake_launcher_args=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# configure <build dir> <build type> [extra cmake args...]
configure() {
    local dir="$1" type="$2"
    shift 2
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${cmake_launcher_args[@]}" "$@"
}
