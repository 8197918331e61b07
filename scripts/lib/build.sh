# Configures and builds into build/ (or $BRINDLET_BUILD_DIR). Sourced.

brindlet_build() {
  local root build_dir type
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  build_dir=${BRINDLET_BUILD_DIR:-$root/build}
  type=${BRINDLET_BUILD_TYPE:-RelWithDebInfo}
  local generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE="$type" >&2 || return 1
  fi
  cmake --build "$build_dir" -j "$(nproc)" >&2
}
