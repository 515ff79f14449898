# Shared by the scripts: the checkout, the build folders and the privilege helper.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${QEL_BUILD_DIR:-$ROOT/build}
ASAN_BUILD_DIR=${QEL_ASAN_BUILD_DIR:-$ROOT/build-asan}
DEMO_DIR=${QEL_DEMO_DIR:-$BUILD_DIR/demo}
JOBS=$(nproc 2>/dev/null || echo 2)

configure_and_build() {  # folder, extra cmake arguments..., -- targets...
  local dir=$1; shift
  local args=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do args+=("$1"); shift; done
  [ "${1:-}" = "--" ] && shift
  targets=("$@")
  cmake -S "$ROOT" -B "$dir" -G Ninja "${args[@]}" >/dev/null
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$dir" --parallel "$JOBS" --target "${targets[@]}"
  else
    cmake --build "$dir" --parallel "$JOBS"
  fi
}
