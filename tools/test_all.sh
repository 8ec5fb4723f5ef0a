#!/usr/bin/env bash
# Builds the project three times and runs the tests in each: a normal
# build, one with AddressSanitizer and UndefinedBehaviorSanitizer, and one
# with ThreadSanitizer. The end-to-end runs (a real cupsd, the printer
# application as a server; ctest names ending in "_e2e") run once, in the
# AddressSanitizer build, where a fault of ours in a server shows at once;
# the ThreadSanitizer build leaves them out (the servers' own threads are not
# built for it). The package test (tools/package_e2e.sh) follows the
# AddressSanitizer build; it needs root.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_deps.sh
jobs=$(nproc)

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs" -E '_e2e$'

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_SANITIZE=ON \
      -DQX_BUILD_BENCHMARKS=OFF
cmake --build build/sanitize -j"$jobs"
ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j"$jobs"

# The Debian packages, once: built, checked with lintian, installed on this
# machine, printed through the system cupsd, reinstalled and purged.
if [ "$(id -u)" -eq 0 ]; then
  bash tools/package_e2e.sh --jobs "$jobs"
else
  echo "package test skipped: it installs packages, run it as root"
fi

cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_TSAN=ON -DQX_BUILD_BENCHMARKS=OFF
cmake --build build/tsan -j"$jobs"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan --output-on-failure -j"$jobs" -E '_e2e$|EveryColourOfEveryTable'

# Every fuzz harness for a short run under libFuzzer (clang); a crash fails.
bash tools/run_fuzzers.sh "${QX_FUZZ_SECONDS:-30}"
