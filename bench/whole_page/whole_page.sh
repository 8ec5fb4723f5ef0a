#!/usr/bin/env bash
# Whole-program figures on one full A4 page at 600 dpi for the sample printer,
# with a photo page and a text page from qxtestchart:
#
#  filters  rastertoqx on the page as CUPS raster (the whole sheet, 4958 x
#           7016, the picture at the imaging area's corner, compressed as
#           CUPS's renderers write it) against rasterfilter on the same page
#           as PPM (the raster size, 4758 x 6816), in turn, RUNS times each:
#           median wall and cpu seconds, largest peak memory. Both jobs must
#           be the same bytes but for the job time.
#  jobs     (--jobs) every kind of job on four A4 pages (photo, text, text,
#           photo: the backs of a long-edge sheet are a text and a photo
#           page): one-sided, long-edge two-sided, reverse order and 3
#           collated copies, through rastertoqx (CUPS raster; CUPS makes the
#           copies, so the filter prints each page once) and rasterfilter
#           (PPM), RUNS times each: median wall seconds, largest peak
#           resident memory. Then the largest size of TMPDIR (polled) while
#           rasterfilter prints 10 pages 3 times, collated and uncollated.
#           With --baseline, another build runs every job the same way in
#           turn, its jobs must be the same bytes, and the ratios follow.
#  chain    (--chain) each page as a PDF printed with lp through a private
#           cupsd until the job is completed, RUNS times: the time from lp to
#           completion, and each filter's start and exit from cupsd's log;
#           then the render step alone (cupsfilter to CUPS raster) and
#           rastertoqx alone on its raster.
#
# Usage: bench/whole_page/whole_page.sh [--build DIR] [--runs N] [--jobs]
#          [--baseline DIR] [--chain] [--keep]
#   --build DIR     the build folder (default build/release, else build/dev)
#   --baseline DIR  another build folder (an older one, say) for --jobs
# Needs /usr/bin/time, ghostscript, and for --chain the CUPS daemon and
# cups-filters (tools/install_deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
# shellcheck source=tools/cups_lib.sh
source "$root/tools/cups_lib.sh"
# shellcheck source=tools/job_check_lib.sh
source "$root/tools/job_check_lib.sh"
build= runs=5 chain=0 keep=0 jobs=0 baseline=
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --jobs) jobs=1; shift ;;
    --baseline) baseline=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --chain) chain=1; shift ;;
    --keep) keep=1; shift ;;
    *) echo "whole_page: unknown argument $1" >&2; exit 2 ;;
  esac
done
build=$(qx_build_dir "$build" cups/rastertoqx)
rastertoqx=$build/cups/rastertoqx
rasterfilter=$build/filter/rasterfilter
testchart=$build/tools/testchart/qxtestchart
ppd=$build/cups/ppd/QX7E.ppd
for f in "$rastertoqx" "$rasterfilter" "$testchart" "$ppd"; do
  [ -e "$f" ] || { echo "whole_page: $f is missing; build rastertoqx rasterfilter qxtestchart qx_ppds" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "whole_page: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }
printers=$root/printers
export QX_PRINTERS_DIR=$printers

QX_KEEP=$keep
qx_init whole_page
work=$QX_WORK

# The pages: the raster size of A4, and the imaging area's corner on the
# sheet, from the printer's files (points to 600-dpi pixels, rounded).
geometry=$(qx_paper_geometry "$printers/QX7E/inf" A4) || fail "no A4 in the files of $printers/QX7E"
read -r raster_w raster_h paper_w paper_l left bottom right top_pt <<< "$geometry"
left_px=$(( (left * 600 + 36) / 72 ))
top_px=$(( ((paper_l - top_pt) * 600 + 36) / 72 ))
c++ -O2 $(cups-config --cflags) "$root/bench/whole_page/ppm_to_cups_raster.cpp" \
    -o "$work/ppm_to_cups_raster" $(cups-config --libs)
for kind in photo text; do
  "$testchart" --size "${raster_w}x$raster_h" --kind $kind -o "$work/$kind.ppm"
  "$work/ppm_to_cups_raster" "$work/$kind.ppm" "$work/$kind.ras" A4 "$paper_w" "$paper_l" \
      "$left_px" "$top_px"
done

# The two filters as commands: the input file follows.
run_rastertoqx=(env "PPD=$ppd" "$rastertoqx" 1 user title 1 "")
run_rasterfilter=("$rasterfilter" -pi "$printers/QX7E/inf/paperlist" -rc "$printers/QX7E/inf/qxQX7Erc")

# Median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs "$@" once under /usr/bin/time; appends "wall cpu peak_kb" to $timing.
# The wall time is taken to the microsecond around it: a single page takes
# a few hundredths of a second, below what /usr/bin/time resolves.
timed() {
  local t0 t1
  t0=$(date +%s%N)
  /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" > /dev/null 2>> "$work/stderr.txt" ||
    fail "$* failed: $(tail -3 "$work/stderr.txt")"
  t1=$(date +%s%N)
  awk -v t0="$t0" -v t1="$t1" '{ printf "%.6f %.2f %s\n", (t1 - t0) / 1e9, $2 + $3, $4 }' "$work/time.txt" >> "$timing"
}

report() {  # label file
  printf "  %-30s wall %6.3f s  cpu %6.2f s  peak %7.1f MB\n" "$1" \
    "$(cut -d' ' -f1 "$2" | median)" "$(cut -d' ' -f2 "$2" | median)" \
    "$(cut -d' ' -f3 "$2" | sort -g | tail -1 | awk '{ print $1 / 1024 }')"
}

echo "== filters: one A4 page at 600 dpi, median of $runs runs ($build)"
for kind in photo text; do
  "${run_rastertoqx[@]}" "$work/$kind.ras" > "$work/cups.prn" 2> /dev/null
  "${run_rasterfilter[@]}" "$work/$kind.ppm" > "$work/ppm.prn" 2> /dev/null
  cmp -s <(qx_job_stream "$work/cups.prn") <(qx_job_stream "$work/ppm.prn") ||
    fail "$kind: rastertoqx and rasterfilter made different jobs"
  : > "$work/a.txt"
  : > "$work/b.txt"
  for _ in $(seq "$runs"); do
    timing=$work/a.txt timed "${run_rastertoqx[@]}" "$work/$kind.ras"
    timing=$work/b.txt timed "${run_rasterfilter[@]}" "$work/$kind.ppm"
  done
  echo "$kind ($(stat -c %s "$work/cups.prn") bytes of job, the same from both):"
  report "rastertoqx (CUPS raster)" "$work/a.txt"
  report "rasterfilter (PPM)" "$work/b.txt"
  paste -d' ' "$work/a.txt" "$work/b.txt" | awk '{ print $1 / $4 }' | median |
    awk '{ printf "  %-30s %.2f\n", "wall ratio (median of pairs)", $1 }'
done

if [ "$jobs" = 1 ]; then
  builds=(this)
  declare -A qx_filter qx_cups
  qx_filter[this]=$rasterfilter
  qx_cups[this]=$rastertoqx
  if [ -n "$baseline" ]; then
    baseline=$(cd "$baseline" && pwd)
    for f in "$baseline/filter/rasterfilter" "$baseline/cups/rastertoqx"; do
      [ -x "$f" ] || { echo "whole_page: $f is missing in the baseline build" >&2; exit 1; }
    done
    builds=(baseline this)
    qx_filter[baseline]=$baseline/filter/rasterfilter
    qx_cups[baseline]=$baseline/cups/rastertoqx
  fi
  # The pages: photo, text, text, photo, as PPM and as CUPS raster on the sheet.
  cat "$work/photo.ppm" "$work/text.ppm" "$work/text.ppm" "$work/photo.ppm" > "$work/two.ppm"
  "$work/ppm_to_cups_raster" "$work/two.ppm" "$work/two.ras" A4 "$paper_w" "$paper_l" \
      "$left_px" "$top_px"
  rm -f "$work/photo.ras" "$work/text.ras"
  # kind: rc lines for rasterfilter | options for rastertoqx | copies argument
  kinds=(one-sided long-edge reverse collated-3)
  declare -A kind_rc=([one-sided]="" [long-edge]="QXDuplex=DuplexNoTumble"
    [reverse]="QXReverse=ON" [collated-3]="Copies=3 Collate=ON")
  declare -A kind_opt=([one-sided]="" [long-edge]="sides=two-sided-long-edge"
    [reverse]="QXReverse=ON" [collated-3]="Collate=True")
  declare -A kind_copies=([one-sided]=1 [long-edge]=1 [reverse]=1 [collated-3]=3)
  rc_for() {  # kind -> rc file path
    local rc=$work/rc-$1 kv
    cp "$printers/QX7E/inf/qxQX7Erc" "$rc"
    for kv in ${kind_rc[$1]}; do sed -i "s/^${kv%%=*}=.*/$kv/" "$rc"; done
    echo "$rc"
  }
  filter_cmd() {  # build kind -> the command in cmd[]
    cmd=("${qx_filter[$1]}" -pi "$printers/QX7E/inf/paperlist" -rc "$(rc_for "$2")")
  }
  cups_cmd() {  # build kind
    cmd=(env "PPD=$ppd" "${qx_cups[$1]}" 1 user title "${kind_copies[$2]}" "${kind_opt[$2]}")
  }
  echo "== jobs: four A4 pages (photo, text, text, photo), median of $runs runs"
  for kind in "${kinds[@]}"; do
    for front in filter cups; do
      input=$work/two.ppm
      [ "$front" = cups ] && input=$work/two.ras
      for who in "${builds[@]}"; do
        "${front}_cmd" "$who" "$kind"
        "${cmd[@]}" "$input" 2> /dev/null | qx_job_stream > "$work/$who.prn"
      done
      if [ -n "$baseline" ] && ! cmp -s "$work/this.prn" "$work/baseline.prn"; then
        echo "whole_page: $kind ($front): this build and the baseline made different jobs" >&2
        exit 1
      fi
      for who in "${builds[@]}"; do : > "$work/$who.txt"; done
      for _ in $(seq "$runs"); do
        for who in "${builds[@]}"; do
          "${front}_cmd" "$who" "$kind"
          timing=$work/$who.txt timed "${cmd[@]}" "$input"
        done
      done
      name=rasterfilter
      [ "$front" = cups ] && name=rastertoqx
      for who in "${builds[@]}"; do
        report "$kind $name ${who}" "$work/$who.txt"
      done
      if [ -n "$baseline" ]; then
        awk -v w1="$(cut -d' ' -f1 "$work/this.txt" | median)" \
            -v w0="$(cut -d' ' -f1 "$work/baseline.txt" | median)" \
            -v m1="$(cut -d' ' -f3 "$work/this.txt" | sort -g | tail -1)" \
            -v m0="$(cut -d' ' -f3 "$work/baseline.txt" | sort -g | tail -1)" \
            'BEGIN { printf "  %-30s wall %.2f  peak %.3f\n", "ratio this / baseline", w1 / w0, m1 / m0 }'
      fi
    done
  done

  # TMPDIR while rasterfilter prints 10 pages 3 times: its largest size,
  # polled every 20 ms (the spool file of collated copies lives to the end).
  for _ in 1 2 3 4 5; do cat "$work/photo.ppm" "$work/text.ppm"; done > "$work/ten.ppm"
  tmpdir_peak() {  # dir command... -> the largest byte count of the files in dir
    local dir=$1 peak=0 size pid
    shift
    mkdir -p "$dir"
    "$@" > /dev/null 2>> "$work/stderr.txt" &
    pid=$!
    while kill -0 "$pid" 2> /dev/null; do
      size=$(find "$dir" -type f -printf '%s\n' 2> /dev/null | awk '{ s += $1 } END { print s + 0 }')
      [ "$size" -gt "$peak" ] && peak=$size
      sleep 0.02
    done
    wait "$pid" || fail "$* failed: $(tail -3 "$work/stderr.txt")"
    [ -z "$(ls -A "$dir")" ] || fail "a spool file was left in $dir"
    echo "$peak"
  }
  echo "== TMPDIR: rasterfilter, 10 A4 pages, 3 copies, largest size"
  for collate in ON OFF; do
    cp "$printers/QX7E/inf/qxQX7Erc" "$work/rc-ten"
    sed -i "s/^Copies=.*/Copies=3/; s/^Collate=.*/Collate=$collate/" "$work/rc-ten"
    declare -A peak=()
    for who in "${builds[@]}"; do
      peak[$who]=$(TMPDIR=$work/tmp-$who tmpdir_peak "$work/tmp-$who" "${qx_filter[$who]}" \
        -pi "$printers/QX7E/inf/paperlist" -rc "$work/rc-ten" "$work/ten.ppm")
      printf "  Collate=%-3s %-8s %10.2f MB\n" "$collate" "$who" "$(echo "${peak[$who]}" | awk '{ print $1 / 1048576 }')"
    done
    if [ -n "$baseline" ]; then
      awk -v a="${peak[this]}" -v b="${peak[baseline]}" -v c="$collate" \
        'BEGIN { printf "  Collate=%-3s ratio this / baseline %.4f\n", c, (b > 0 ? a / b : 0) }'
    fi
  done
  rm -f "$work/ten.ppm" "$work/two.ppm" "$work/two.ras"
fi

[ "$chain" = 1 ] || exit 0

# The whole chain. PDFs of the two pages: the photo at 300 dpi over the
# imaging area, and real text (Ghostscript's pdfwrite).
qx_need_tools whole_page cupsd lpadmin lp lpstat cupsfilter gs
photo_w=$((raster_w / 2)) photo_h=$((raster_h / 2))
"$testchart" --size "${photo_w}x$photo_h" --kind photo -o "$work/photo300.ppm"
{
  printf '%%!PS\n<< /PageSize [%d %d] >> setpagedevice\n' "$paper_w" "$paper_l"
  printf '%d %d translate %d %d scale\n' "$left" "$bottom" "$((right - left))" "$((top_pt - bottom))"
  printf '%d %d 8 [%d 0 0 -%d 0 %d] currentfile false 3 colorimage\n' \
         "$photo_w" "$photo_h" "$photo_w" "$photo_h" "$photo_h"
  tail -c $((photo_w * photo_h * 3)) "$work/photo300.ppm"
  printf '\nshowpage\n'
} > "$work/photo.ps"
cat > "$work/text.ps" <<PS
%!PS
<< /PageSize [$paper_w $paper_l] >> setpagedevice
/Helvetica-Bold findfont 18 scalefont setfont 40 800 moveto (A page of text) show
/Times-Roman findfont 10 scalefont setfont
0 1 62 { /n exch def 40 770 n 12 mul sub moveto
  (Line ) show n 3 string cvs show
  (: the quick brown fox jumps over the lazy dog; 0123456789, a page of text for timing.) show
} for
showpage
PS
for kind in photo text; do
  gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile="$work/$kind.pdf" "$work/$kind.ps"
done

# A private cupsd (tools/cups_lib.sh), logging with microseconds.
qx_cupsd_setup "$work/cups" --filter "$rastertoqx" --env QX_PRINTERS_DIR="$printers" \
  --conf "LogTimeFormat usecs"
qx_cupsd_start "$work/cups"
lpadmin -p qx -E -v "file:///dev/null" -P "$ppd" 2> "$work/lpadmin.err" ||
  fail "lpadmin: $(cat "$work/lpadmin.err")"

# Seconds since the epoch of a log line's time stamp [dd/Mon/yyyy:hh:mm:ss.uuuuuu +zone].
log_seconds() {
  sed -n 's/^[A-Z] \[\([0-9]*\)\/\([A-Za-z]*\)\/\([0-9]*\):\([0-9:]*\)\.\([0-9]*\) \([-+0-9]*\)\].*/\1 \2 \3 \4 \6 \5/p' |
    while read -r d mon y hms zone usec; do
      echo "$(date -d "$d $mon $y $hms $zone" +%s).$usec"
    done
}

echo "== chain: PDF through cupsd until completed, median of $runs jobs"
for kind in photo text; do
  : > "$work/lp.txt"
  rm -f "$work/filters.txt"
  for _ in $(seq "$runs"); do
    start=$(date +%s.%N)
    id=$(lp -d qx "$work/$kind.pdf" | sed -n 's/^request id is qx-\([0-9]*\).*/\1/p')
    [ -n "$id" ] || fail "lp gave no job id"
    qx_cups_wait_job qx "qx-$id" 300 0.05 || fail "job $id failed or did not end in 300 s"
    end=$(date +%s.%N)
    echo "$start $end" | awk '{ print $2 - $1 }' >> "$work/lp.txt"
    qx_cups_job_log "$id" > "$work/job.log"
    grep -q "\[Job $id\] PID [0-9]* (.*rastertoqx) exited with no errors" "$work/job.log" ||
      fail "job $id: rastertoqx did not finish cleanly"
    # Each filter of the job: its start and exit against the job's first filter start.
    grep -a "\[Job $id\] Started filter \|\[Job $id\] PID [0-9]* (.*) exited" "$work/job.log" |
      while IFS= read -r line; do
        t=$(echo "$line" | log_seconds)
        name=$(echo "$line" | sed -n 's/.*Started filter .*\/\([^ /]*\) (PID.*/\1 start/p; s/.*PID [0-9]* (.*\/\([^ /)]*\)) exited.*/\1 exit/p')
        echo "$t $name"
      done | awk -v job="$id" 'NR == 1 { t0 = $1 } { printf "%s %s %s %.3f\n", job, $2, $3, $1 - t0 }' \
        >> "$work/filters.txt"
  done
  echo "$kind.pdf ($(stat -c %s "$work/$kind.pdf") bytes): lp to completed, median $(median < "$work/lp.txt") s"
  # Median start and exit of each filter, seconds after the first filter started.
  awk '{ print $2, $3 }' "$work/filters.txt" | sort -u | while read -r name event; do
    printf "  %-14s %-5s at %6.2f s\n" "$name" "$event" \
      "$(awk -v n="$name" -v e="$event" '$2 == n && $3 == e { print $4 }' "$work/filters.txt" | median)"
  done | sort -k4 -g
done

echo "== render step alone (cupsfilter to CUPS raster), then rastertoqx alone on that raster"
for kind in photo text; do
  cupsfilter -p "$ppd" -m application/vnd.cups-raster "$work/$kind.pdf" > "$work/$kind-gs.ras" \
    2> "$work/cupsfilter.log"
  : > "$work/a.txt"
  : > "$work/b.txt"
  for _ in $(seq "$runs"); do
    timing=$work/a.txt timed cupsfilter -p "$ppd" -m application/vnd.cups-raster "$work/$kind.pdf"
    timing=$work/b.txt timed "${run_rastertoqx[@]}" "$work/$kind-gs.ras"
  done
  echo "$kind.pdf:"
  report "render to raster" "$work/a.txt"
  report "rastertoqx" "$work/b.txt"
done
