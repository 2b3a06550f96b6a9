#!/usr/bin/env bash
# The project's two entry points on a fresh machine:
#   scripts/dev.sh play [args...]  install, build, and run the game's main job
#   scripts/dev.sh test            install, build, and run the whole test suite
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QB_BUILD_DIR:-$root/build}"
jobs="$(nproc)"

"$root/scripts/setup.sh"

configure() {
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

cmd="${1:-play}"
shift || true
case "$cmd" in
  play)
    configure
    cmake --build "$build" --target quarbelt -j "$jobs"
    exec "$build/quarbelt" "$@"
    ;;
  test)
    configure -DQB_BUILD_FUZZ=ON
    cmake --build "$build" -j "$jobs"
    cd "$build"
    ctest --output-on-failure -j "$jobs" --timeout 300 "$@"
    ;;
  *)
    echo "usage: scripts/dev.sh play [args...] | scripts/dev.sh test [ctest args...]" >&2
    exit 2
    ;;
esac
