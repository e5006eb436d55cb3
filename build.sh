#!/usr/bin/env bash
# Benchpad's two commands:
#   ./build.sh run    install what is missing, build, open the test window
#   ./build.sh test   install what is missing, build everything, run every test
#                     (and each fuzz harness for FUZZ_SECONDS, default 20)
set -euo pipefail
cd "$(dirname "$0")"

BUILD=${BUILD:-build}
ASAN_BUILD=${ASAN_BUILD:-build-asan}
FUZZ_BUILD=${FUZZ_BUILD:-build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-20}
JOBS=$(nproc)
PROGRAM=${PROGRAM:-benchpad33}

configure_and_build() {  # dir [cmake options...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE= "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS" ${TARGET:+--target "$TARGET"}
}

case "${1:-}" in
  run)
    tools/install-deps.sh
    configure_and_build "$BUILD"
    if [[ -z "${DISPLAY:-}" ]]; then
      echo "No display: opening $PROGRAM on a virtual X server (xvfb-run); end it with Ctrl-C."
      exec xvfb-run -a "$BUILD/app/$PROGRAM"
    fi
    exec "$BUILD/app/$PROGRAM"
    ;;
  test)
    tools/install-deps.sh
    configure_and_build "$BUILD"
    ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"
    # The unit tests once more under AddressSanitizer, leak checking included.
    TARGET=unit_tests configure_and_build "$ASAN_BUILD" -DBP_SANITIZE=ON -DBP_BENCHMARKS=OFF
    ctest --test-dir "$ASAN_BUILD" --output-on-failure -j "$JOBS" -L unit
    # Every fuzz harness for FUZZ_SECONDS under both sanitizers, on its seeds
    # and regression cases (tests/fuzz); they need clang.
    if command -v clang++-14 >/dev/null; then
      TARGET=fuzzers configure_and_build "$FUZZ_BUILD" -DCMAKE_C_COMPILER=clang-14 \
        -DCMAKE_CXX_COMPILER=clang++-14 -DBP_FUZZ=ON -DBP_FUZZ_SECONDS="$FUZZ_SECONDS"
      ctest --test-dir "$FUZZ_BUILD" --output-on-failure -j "$JOBS" -L fuzz
    else
      echo "clang++-14 not found: fuzz harnesses not run" >&2
    fi
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
