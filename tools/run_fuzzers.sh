#!/usr/bin/env bash
# Builds the fuzz harnesses with clang and libFuzzer (build/fuzz) and runs each
# one for SECONDS (default 30) on a fresh copy of its seed corpus and its
# regression inputs.
#
#   tools/run_fuzzers.sh [SECONDS] [HARNESS...]
#
# HARNESS names a harness of fuzz/ (rc_file, job_reader, ...); all by default.
# Environment:
#   QX_FUZZ_JOBS        build jobs (default: nproc)
#   QX_FUZZ_KEEP=1      keep the work corpus of an earlier run and grow it
#   QX_FUZZ_ARGS        more libFuzzer options, e.g. "-rss_limit_mb=4096"
# Work corpora, logs and crash inputs end up in build/fuzz/work/<harness>/.
# Exits non-zero when any harness found a crash, a leak, a timeout or a
# failed check; its input is kept and the copy command is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-30}
shift || true
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: $0 [SECONDS] [HARNESS...]" >&2
  exit 2
fi

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# clang and the libFuzzer runtime (Debian 12: libclang-rt-14-dev).
have_libfuzzer() {
  command -v clang++ >/dev/null 2>&1 || return 1
  local dir
  dir=$(clang++ --print-runtime-dir 2>/dev/null) || return 1
  [ -f "$dir/libclang_rt.fuzzer-x86_64.a" ] || ls "$dir"/libclang_rt.fuzzer*.a >/dev/null 2>&1
}
bash tools/install_deps.sh
if ! have_libfuzzer; then
  echo "installing clang and the libFuzzer runtime"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q clang libclang-rt-dev
  have_libfuzzer || { echo "libFuzzer runtime not found after installing clang" >&2; exit 2; }
fi

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for src in fuzz/*_fuzzer.cpp; do
    name=$(basename "$src" _fuzzer.cpp)
    harnesses+=("$name")
  done
fi
for h in "${harnesses[@]}"; do
  [ -f "fuzz/${h}_fuzzer.cpp" ] || { echo "no harness fuzz/${h}_fuzzer.cpp" >&2; exit 2; }
done

build=build/fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_FUZZ=ON -DQX_BUILD_TESTS=OFF \
      -DQX_BUILD_BENCHMARKS=OFF >/dev/null
targets=()
for h in "${harnesses[@]}"; do targets+=("fuzz_$h"); done
cmake --build "$build" --target "${targets[@]}" -j"${QX_FUZZ_JOBS:-$(nproc)}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
failed=()
for h in "${harnesses[@]}"; do
  work="$root/$build/work/$h"
  if [ "${QX_FUZZ_KEEP:-0}" != 1 ]; then rm -rf "$work/corpus"; fi
  mkdir -p "$work/corpus" "$work/artifacts"
  cp -n "fuzz/corpus/$h"/* "$work/corpus/" 2>/dev/null || true
  if [ -d "fuzz/regressions/$h" ]; then
    cp -n "fuzz/regressions/$h"/* "$work/corpus/" 2>/dev/null || true
  fi
  options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
           -artifact_prefix="$work/artifacts/" -close_fd_mask=2)
  if [ -f "fuzz/dict/$h.dict" ]; then options+=(-dict="fuzz/dict/$h.dict"); fi
  case "$h" in
    dither_cache | job_reader) options+=(-max_len=16384) ;;
  esac
  # shellcheck disable=SC2206
  options+=(${QX_FUZZ_ARGS:-})
  echo "=== $h: ${seconds}s, log in $work/fuzz.log"
  status=0
  "$build/fuzz/fuzz_$h" "${options[@]}" "$work/corpus" >"$work/fuzz.log" 2>&1 || status=$?
  grep -aE '^#[0-9]+[[:space:]]+DONE|^stat::number_of_executed_units' "$work/fuzz.log" | tail -2 || true
  echo "corpus: $(find "$work/corpus" -type f | wc -l) inputs"
  if [ "$status" -ne 0 ]; then
    failed+=("$h")
    echo "!!! $h failed (exit $status); the end of its log:"
    tail -n 40 "$work/fuzz.log"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo
  echo "Harnesses with findings: ${failed[*]}"
  echo "Keep each crashing input as a regression input, named after what it shows:"
  for h in "${failed[@]}"; do
    for f in "$root/$build/work/$h/artifacts"/*; do
      [ -f "$f" ] || continue
      echo "  mkdir -p fuzz/regressions/$h && cp '$f' fuzz/regressions/$h/<what-it-shows>"
    done
  done
  echo "then reproduce with: $build/fuzz/fuzz_<harness> <input>, fix, and run ctest -R fuzz_replay."
  exit 1
fi
echo "no findings"
