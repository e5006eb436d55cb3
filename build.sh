#!/usr/bin/env bash
# Benchpad's two commands:
#   ./build.sh run    install what is missing, build the program, open its window
#   ./build.sh test   install what is missing, build everything, run every test
#                     (and each fuzz harness for a short while)
#
# Variables (all optional):
#   PROGRAM     the program "run" opens (benchpad33)
#   BUILD       the build folder (build)
#   ASAN_BUILD  the build folder of the sanitizer build (build-asan)
#   JOBS        parallel build and test jobs (the number of processors)
#   FUZZ_BUILD  the build folder of the fuzz harnesses (build-fuzz)
#   FUZZ_SECONDS  how long each fuzz harness runs (20)
set -uo pipefail
cd "$(dirname "$0")"

BUILD=${BUILD:-build}
ASAN_BUILD=${ASAN_BUILD:-build-asan}
FUZZ_BUILD=${FUZZ_BUILD:-build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-20}
JOBS=${JOBS:-$(nproc)}
PROGRAM=${PROGRAM:-benchpad33}

configure() {  # dir [cmake options...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE= "$@" >/dev/null
}

build() {  # dir [targets...]
  local dir=$1
  shift
  local targets=()
  for target in "$@"; do targets+=(--target "$target"); done
  cmake --build "$dir" -j "$JOBS" "${targets[@]}"
}

# --- test: phases, each announced, and one summary at the end -------------------

phase_names=()
phase_results=()
phase_seconds=()
phase_started=$SECONDS

announce() {  # number name
  echo
  echo "=== Phase $1 of 6: $2 ==="
}

# The time since the last phase's record (or the start) is the phase's own.
record() {  # name result
  phase_names+=("$1")
  phase_results+=("$2")
  phase_seconds+=($((SECONDS - phase_started)))
  phase_started=$SECONDS
}

# Runs CTest and records "passed: N tests" or "FAILED: F of N tests".
run_tests() {  # phase-name dir [ctest options...]
  local name=$1 dir=$2
  shift 2
  local log
  log=$(mktemp)
  ctest --test-dir "$dir" --output-on-failure -j "$JOBS" "$@" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  local counts
  counts=$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  rm -f "$log"
  local failed total
  failed=$(awk '{print $1}' <<<"$counts")
  total=$(awk '{print $NF}' <<<"$counts")
  if [[ $status -eq 0 ]]; then
    record "$name" "passed: ${total:-0} tests"
  else
    record "$name" "FAILED: ${failed:-?} of ${total:-?} tests (details above; $dir/Testing/Temporary/LastTest.log)"
  fi
  return "$status"
}

# Runs CTest, then up to TRIES-1 more times the tests that failed, and
# records one line naming every test that needed more than one try.
run_tests_with_retries() {  # phase-name dir tries
  local name=$1 dir=$2 tries=$3
  local reports=$dir/Testing/Tries
  rm -rf "$reports"
  mkdir -p "$reports"
  local files=("$reports/1.xml")
  ctest --test-dir "$dir" --output-on-failure -j "$JOBS" --output-junit "$(realpath "$reports")/1.xml"
  local status=$?
  local try
  for ((try = 2; try <= tries && status != 0; try++)); do
    echo
    echo "--- try $try of the tests that failed ---"
    files+=("$reports/$try.xml")
    ctest --test-dir "$dir" --output-on-failure -j "$JOBS" --rerun-failed \
      --output-junit "$(realpath "$reports")/$try.xml"
    status=$?
  done
  local line
  if line=$(python3 tools/ctest_tries.py "${files[@]}"); then
    record "$name" "$line"
    return 0
  fi
  record "$name" "${line:-FAILED: no results (details above)} ($dir/Testing/Temporary/LastTest.log)"
  return 1
}

summary() {
  echo
  echo "=== Summary ==="
  local failed=0
  for i in "${!phase_names[@]}"; do
    printf '  %-24s %5d s  %s\n' "${phase_names[$i]}" "${phase_seconds[$i]}" "${phase_results[$i]}"
    [[ ${phase_results[$i]} == passed* || ${phase_results[$i]} == ok* ]] || failed=1
  done
  printf '  %-24s %5d s\n' "in all" "$SECONDS"
  if ((failed)); then
    echo "Some phases failed."
  else
    echo "Everything passed. Screenshots of the windows: $BUILD/test-artifacts/"
  fi
  return "$failed"
}

case "${1:-}" in
  run)
    tools/install-deps.sh || exit 1
    echo "Building $PROGRAM in $BUILD/"
    configure "$BUILD" && build "$BUILD" "$PROGRAM" || exit 1
    if [[ -z "${DISPLAY:-}" ]]; then
      echo "No display (\$DISPLAY is empty): opening $PROGRAM on a virtual X server; end it with Ctrl-C."
      exec xvfb-run -a sh -c 'echo "$0 runs on the virtual display $DISPLAY"; exec "$0"' "$BUILD/app/$PROGRAM"
    fi
    echo "Opening $PROGRAM on display $DISPLAY"
    exec "$BUILD/app/$PROGRAM"
    ;;
  test)
    announce 1 "install what is missing"
    if tools/install-deps.sh; then record "dependencies" "ok"; else record "dependencies" "FAILED"; summary; exit 1; fi

    announce 2 "build everything in $BUILD/"
    if configure "$BUILD" && build "$BUILD"; then
      record "build" "ok ($BUILD/)"
      announce 3 "unit and window tests (CTest, every label)"
      # Screenshots of this run only.
      rm -rf "$BUILD/test-artifacts"
      # A test that failed gets two more tries, and the summary names it:
      # one that fails every time fails the phase.
      run_tests_with_retries "unit and window tests" "$BUILD" 3
    else
      record "build" "FAILED"
      record "unit and window tests" "not run: the build failed"
    fi

    # The unit tests once more under AddressSanitizer and
    # UndefinedBehaviorSanitizer, leak checking included.
    announce 4 "sanitizer build in $ASAN_BUILD/"
    if configure "$ASAN_BUILD" -DBP_SANITIZE=ON -DBP_BENCHMARKS=OFF && build "$ASAN_BUILD" unit_tests; then
      record "sanitizer build" "ok ($ASAN_BUILD/)"
      announce 5 "unit tests under the sanitizers"
      run_tests "sanitizer tests" "$ASAN_BUILD" -L unit
    else
      record "sanitizer build" "FAILED"
      record "sanitizer tests" "not run: the sanitizer build failed"
    fi

    # Every fuzz harness for FUZZ_SECONDS under both sanitizers, on its seeds
    # and regression cases (tests/fuzz); they need clang.
    announce 6 "fuzz harnesses in $FUZZ_BUILD/, $FUZZ_SECONDS s each"
    if ! command -v clang++-14 >/dev/null; then
      record "fuzz harnesses" "FAILED: not run, clang++-14 is not installed (tools/install-deps.sh installs it)"
    elif configure "$FUZZ_BUILD" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DBP_FUZZ=ON \
        -DBP_FUZZ_SECONDS="$FUZZ_SECONDS" && build "$FUZZ_BUILD" fuzzers; then
      run_tests "fuzz harnesses" "$FUZZ_BUILD" -L fuzz
    else
      record "fuzz harnesses" "FAILED: the fuzz build failed"
    fi
    summary
    ;;
  *)
    echo "usage: $0 run|test" >&2
    echo "  variables: PROGRAM=$PROGRAM BUILD=$BUILD ASAN_BUILD=$ASAN_BUILD FUZZ_BUILD=$FUZZ_BUILD FUZZ_SECONDS=$FUZZ_SECONDS JOBS=$JOBS" >&2
    exit 2
    ;;
esac
