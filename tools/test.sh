#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds diskinst with warnings as errors and runs the whole test suite, then
# builds it again with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the suite once more.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# The whole run has a home folder of its own; at the end the user's own
# diskinst and DOSBox folders must be as they were before it.
source tools/private_home.sh
private_home_begin

# Every source file and script carries the licence's SPDX line.
python3 tools/spdx.py --check
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDISKINST_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
summary=$(mktemp)
trap 'rm -f "$summary"; private_home_end' EXIT
(cd build && ctest --output-on-failure -j"$jobs") | tee -a "$summary"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DDISKINST_WERROR=ON \
  -DDISKINST_SANITIZE=ON -DDISKINST_BENCH=OFF >/dev/null
cmake --build build-sanitize -j"$jobs"
(cd build-sanitize && ctest --output-on-failure -j"$jobs") | tee -a "$summary"

# Both programs end to end under valgrind, DOS programs in the DOS machine too (about a minute).
if command -v valgrind >/dev/null 2>&1; then
  tools/valgrind.sh build-valgrind
fi

# Short runs of every libFuzzer target (clang), each from its seed corpus.
if command -v clang++ >/dev/null 2>&1 && ls fuzz/*_fuzzer.cc >/dev/null 2>&1; then
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DDISKINST_FUZZ=ON -DDISKINST_TESTS=OFF -DDISKINST_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j"$jobs"
  fuzz_seconds=${FUZZ_SECONDS:-10}
  fuzz_failed=0
  for src in fuzz/*_fuzzer.cc; do
    name=$(basename "$src" .cc)
    work=$(mktemp -d)
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/" 2>/dev/null || true
    if (cd "$work" && "$OLDPWD/build-fuzz/fuzz/$name" -max_total_time="$fuzz_seconds" -timeout=10 \
          -print_final_stats=1 "$work" >"$work.log" 2>&1); then
      echo "fuzz $name: $(grep -E 'stat::number_of_executed_units' "$work.log" | awk '{print $2}') runs, no crash"
    else
      echo "fuzz $name: FAILED"; tail -40 "$work.log"; fuzz_failed=1
    fi
    rm -rf "$work" "$work.log"
  done
  [ "$fuzz_failed" -eq 0 ] || exit 1
fi

# The README's captures are what the programs write now (an interactive
# install in a private tmux server among them).
tools/captures.sh --check >/dev/null || { echo "tools/test.sh: run tools/captures.sh" >&2; exit 1; }
private_home_verify || { echo "tools/test.sh: a test wrote into the user's own folders" >&2; exit 1; }

# One closing line for both test runs (the plain build and the sanitizer build).
awk '/tests passed, .* tests failed out of/ { total += $NF; failed += $4 }
     /\(Skipped\)$/ { skipped++ }
     END { printf "tests: %d passed, %d failed, %d skipped\n", total - failed - skipped, failed, skipped }' "$summary"
