#!/usr/bin/env bash
# rasterfilter on whole A4 pages at 600 dpi (4758 x 6816) against cat of the
# same page, in the same run: the sample pages photo, text and chart from
# qxtestchart, in the normal and the fine class, with each thread count
# asked for. Runs alternate (cat, rasterfilter, cat, ...) so that a drift of
# the machine's speed touches both; each figure is the median of the runs,
# the ratio the median of the pairs' ratios. Peak memory is the largest
# resident size of rasterfilter over the runs.
#
# Usage: bench/whole_page/pages_vs_cat.sh [--build DIR] [--runs N]
#          [--threads "1 2 4"] [--kinds "photo text chart"] [--baseline BIN]
#          [--sink pipe|null]
#   --build DIR     the build folder (default build/release, else build/dev)
#   --sink          where each command's output goes: into a pipe that the
#                   next stage reads, as in a print chain (default), or
#                   straight to /dev/null (which makes cat nearly free)
#   --threads LIST  thread counts (QX_THREADS); default "1 N", N the online CPUs
#   --baseline BIN  another rasterfilter (an older build, say) timed the same
#                   way, with its ratio to this one
# Needs /usr/bin/time (apt-get install time).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
# shellcheck source=tools/e2e_lib.sh
source "$root/tools/e2e_lib.sh"
build= runs=5 threads= kinds="photo text chart" baseline= sink=pipe
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --kinds) kinds=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    --sink) sink=$2; shift 2 ;;
    *) echo "pages_vs_cat: unknown argument $1" >&2; exit 2 ;;
  esac
done
build=$(qx_build_dir "$build" filter/rasterfilter)
filter=$build/filter/rasterfilter
chart=$build/tools/testchart/qxtestchart
for f in "$filter" "$chart" /usr/bin/time; do
  [ -x "$f" ] || { echo "pages_vs_cat: $f is missing (build rasterfilter qxtestchart)" >&2; exit 1; }
done
[ -n "$threads" ] || threads="1 $(nproc)"
printers=$root/printers
export QX_PRINTERS_DIR=$printers
list=$printers/QX7E/inf/paperlist

qx_init pages_vs_cat
work=$QX_WORK
read -r width height < <(awk '$1 == "A4:" { print $2, $3 }' "$list")
for kind in $kinds; do
  "$chart" --size "${width}x$height" --kind "$kind" -o "$work/$kind.ppm"
done
for class in Normal Fine; do
  sed "s/^QXResolution=.*/QXResolution=$class/" "$printers/QX7E/inf/qxQX7Erc" > "$work/$class.rc"
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

case $sink in pipe | null) ;; *) echo "pages_vs_cat: --sink is pipe or null" >&2; exit 2 ;; esac

# wall "$@": runs the command once, its output into the sink; prints its
# wall seconds (the reader of the pipe included) and peak resident kilobytes.
wall() {
  local t0=$EPOCHREALTIME
  if [ "$sink" = pipe ]; then
    { /usr/bin/time -f "%M" -o "$work/peak" "$@" 2> "$work/err" && echo 0 > "$work/status" ||
        echo 1 > "$work/status"; } | cat > /dev/null
  else
    /usr/bin/time -f "%M" -o "$work/peak" "$@" > /dev/null 2> "$work/err" &&
      echo 0 > "$work/status" || echo 1 > "$work/status"
  fi
  local t1=$EPOCHREALTIME
  [ "$(cat "$work/status")" = 0 ] ||
    fail "$* failed: $(tail -3 "$work/err")"
  echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }') $(cat "$work/peak")"
}

echo "== whole A4 pages (${width} x ${height}), median of $runs runs, output to $sink, $(nproc) CPUs ($build)"
printf "%-6s %-6s %-8s %9s %9s %8s %9s" page class threads "cat s" "filter s" "÷ cat" "peak MB"
[ -n "$baseline" ] && printf " %11s %9s" "baseline s" "speed-up"
echo
for kind in $kinds; do
  for class in Normal Fine; do
    for n in $threads; do
      : > "$work/runs"
      for _ in $(seq "$runs"); do
        c=$(wall cat "$work/$kind.ppm")
        f=$(QX_THREADS=$n wall "$filter" -pi "$list" -rc "$work/$class.rc" "$work/$kind.ppm")
        b="0 0"
        [ -n "$baseline" ] && b=$(wall "$baseline" -pi "$list" -rc "$work/$class.rc" "$work/$kind.ppm")
        echo "${c%% *} $f $b" >> "$work/runs"
      done
      printf "%-6s %-6s %-8s %9.3f %9.3f %8.2f %9.1f" "$kind" "$class" "$n" \
        "$(cut -d' ' -f1 "$work/runs" | median)" "$(cut -d' ' -f2 "$work/runs" | median)" \
        "$(awk '{ print $2 / $1 }' "$work/runs" | median)" \
        "$(cut -d' ' -f3 "$work/runs" | sort -g | tail -1 | awk '{ print $1 / 1024 }')"
      if [ -n "$baseline" ]; then
        printf " %11.3f %9.2f" "$(cut -d' ' -f4 "$work/runs" | median)" \
          "$(awk '{ print $4 / $2 }' "$work/runs" | median)"
      fi
      echo
    done
  done
done
