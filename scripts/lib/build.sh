# Configures and builds into build/ (or $BRINDLET_BUILD_DIR). Sourced.
#
#   brindlet_build             every target (the server, the tests, the tools)
#   brindlet_build brindlet    only the named targets
#
# The build type is $BRINDLET_BUILD_TYPE (RelWithDebInfo). A folder configured
# before with another build type is configured again with the one asked for.
# $BRINDLET_JOBS caps the parallel jobs (default: one per core).
# $BRINDLET_CMAKE_DEFINES (blank-separated -DNAME=VALUE) is applied to the
# folder's configuration before it builds.

# The CMAKE_BUILD_TYPE recorded in a build folder's cache; empty when none.
_brindlet_cached_build_type() {
  local cache=$1/CMakeCache.txt
  [ -f "$cache" ] || return 0
  sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache"
}

brindlet_build() {
  local root build_dir type
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  build_dir=${BRINDLET_BUILD_DIR:-$root/build}
  type=${BRINDLET_BUILD_TYPE:-RelWithDebInfo}
  local defines=()
  read -r -a defines <<<"${BRINDLET_CMAKE_DEFINES:-}"
  if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    local generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    cmake -S "$root" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE="$type" "${defines[@]}" >&2 || return 1
  elif [ "$(_brindlet_cached_build_type "$build_dir")" != "$type" ] || [ ${#defines[@]} -gt 0 ]; then
    local cached
    cached=$(_brindlet_cached_build_type "$build_dir")
    if [ "$cached" != "$type" ]; then echo "build type of $build_dir: $cached -> $type" >&2; fi
    cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="$type" "${defines[@]}" >&2 || return 1
  fi
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  cmake --build "$build_dir" -j "${BRINDLET_JOBS:-$(nproc)}" "${targets[@]}" >&2
}
