#!/usr/bin/env bash
# The project's two entry points on a fresh machine:
#   scripts/dev.sh play [args...]  install, build, and run the game's main job
#                                  (a whole headless match; args go to the executable)
#   scripts/dev.sh test            install, build, and run the whole test suite,
#                                  then again under the address, leak and
#                                  undefined-behaviour sanitizers
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QB_BUILD_DIR:-$root/build}"
asan_build="${QB_ASAN_BUILD_DIR:-$root/build-asan}"
jobs="$(nproc)"

"$root/scripts/setup.sh"

# configure <folder> [cmake args...]
configure() {
  local dir="$1"
  shift
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

cmd="${1:-play}"
shift || true
case "$cmd" in
  play)
    configure "$build"
    cmake --build "$build" --target quarbelt -j "$jobs"
    # No arguments: the game's main job, a whole headless match.
    if [ "$#" -eq 0 ]; then set -- play; fi
    exec "$build/quarbelt" "$@"
    ;;
  test)
    configure "$build" -DQB_BUILD_FUZZ=ON
    cmake --build "$build" -j "$jobs"
    (cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 300 "$@")
    # The whole suite again with every sanitizer report fatal, leaks at exit
    # included (the fuzz targets carry their own sanitizers).
    configure "$asan_build" -DQB_SANITIZE=ON -DQB_BUILD_BENCH=OFF -DQB_BUILD_FUZZ=OFF
    cmake --build "$asan_build" -j "$jobs"
    cd "$asan_build"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_string_checks=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --output-on-failure -j "$jobs" --timeout 300 "$@"
    ;;
  *)
    echo "usage: scripts/dev.sh play [args...] | scripts/dev.sh test [ctest args...]" >&2
    exit 2
    ;;
esac
