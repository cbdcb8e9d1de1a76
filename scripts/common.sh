# Shared by the run and test scripts.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

# configure <build dir> <build type> [extra cmake args...]
# ccache is looked for here, when the build is configured, not when this file
# is read: on a fresh machine setup.sh installs it in between, and a build
# configured once without it and once with it would be built twice.
configure() {
    local dir="$1" type="$2"
    shift 2
    local launcher_args=()
    if command -v ccache >/dev/null; then
        export CCACHE_BASEDIR="$ROOT"
        # The builds precompile JUCE's headers (cmake/ZemblaPch.cmake).
        export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/zembla-ccache}"
        launcher_args=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${launcher_args[@]}" "$@"
}
