#!/usr/bin/env bash
# The filter's share of the PDF -> printer chain on one A4 page at 600 dpi for
# the sample printer: Ghostscript renders a PDF to the printer's raster and
# pipes it into the filter, against the same render alone to /dev/null, in
# turn, RUNS times each. The share is (chain - render) / chain of the median
# wall times: what the filter adds to the time the user waits. The render
# piped into cat shows what the pipe alone adds (about 100 MB go through it),
# which no filter at the end of a pipe can save.
#
#  rasterfilter  gs -sDEVICE=ppmraw -r600, the imaging area (4758 x 6816),
#                piped into rasterfilter
#  rastertoqx    gs -sDEVICE=cups (8-bit RGB, the whole sheet), piped into
#                rastertoqx with the printer's PPD, as CUPS runs it
#
# The documents, made here with Ghostscript from PostScript (no downloads):
#  photo  a photograph from qxtestchart at 300 dpi over the imaging area
#  text   a page of text, 72 lines of Times-Roman
#  mixed  text above and below a photograph of a third of the page and a
#         bar chart of filled rectangles in colour
#
# Usage: bench/whole_page/filter_share.sh [--build DIR] [--baseline DIR] [--runs N] [--keep]
#   --build DIR     the build folder (default build/release, else build/dev)
#   --baseline DIR  an older build folder whose filters are timed beside, in
#                   the same runs (the render alone is the same for both)
# Needs ghostscript (tools/install_deps.sh installs it).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
# shellcheck source=tools/e2e_lib.sh
source "$root/tools/e2e_lib.sh"
# shellcheck source=tools/job_check_lib.sh
source "$root/tools/job_check_lib.sh"
build= baseline= runs=5 keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "filter_share: unknown argument $1" >&2; exit 2 ;;
  esac
done
build=$(qx_build_dir "$build" filter/rasterfilter)
[ -z "$baseline" ] || baseline=$(cd "$baseline" && pwd)
testchart=$build/tools/testchart/qxtestchart
for dir in "$build" $baseline; do
  for f in "$dir/filter/rasterfilter" "$dir/cups/rastertoqx" "$dir/cups/ppd/QX7E.ppd"; do
    [ -e "$f" ] || { echo "filter_share: $f is missing; build rasterfilter rastertoqx qx_ppds" >&2; exit 1; }
  done
done
[ -x "$testchart" ] || { echo "filter_share: $testchart is missing; build qxtestchart" >&2; exit 1; }
command -v gs > /dev/null || { echo "filter_share: gs is missing (apt-get install ghostscript)" >&2; exit 1; }
printers=$root/printers
export QX_PRINTERS_DIR=$printers

QX_KEEP=$keep
qx_init filter_share
work=$QX_WORK

# A4 from the printer's files: the sheet in points, the imaging area's
# corner, the raster size in pixels.
geometry=$(qx_paper_geometry "$printers/QX7E/inf" A4) || fail "no A4 in the files of $printers/QX7E"
read -r raster_w raster_h paper_w paper_l left bottom right top_pt <<< "$geometry"

# PostScript of an RGB image from a PPM of W x H pixels, drawn into the box
# x y w h (points).
ps_image() {  # ppm W H x y w h
  printf 'gsave %d %d translate %d %d scale\n' "$4" "$5" "$6" "$7"
  printf '%d %d 8 [%d 0 0 -%d 0 %d] currentfile false 3 colorimage\n' "$2" "$3" "$2" "$3" "$3"
  tail -c $(($2 * $3 * 3)) "$1"
  printf '\ngrestore\n'
}
ps_text_lines() {  # first-line-y count
  printf '/Times-Roman findfont 10 scalefont setfont\n'
  printf '0 1 %d { /n exch def 40 %d n 11 mul sub moveto\n' "$(($2 - 1))" "$1"
  printf '  (Line ) show n 3 string cvs show\n'
  printf '  (: the quick brown fox jumps over the lazy dog; 0123456789, a page of text for timing.) show\n'
  printf '} for\n'
}
photo_w=$((raster_w / 2)) photo_h=$((raster_h / 2))
"$testchart" --size "${photo_w}x$photo_h" --kind photo -o "$work/photo300.ppm"
small_w=$((raster_w / 2)) small_h=$((raster_h / 6))
"$testchart" --size "${small_w}x$small_h" --kind photo --seed 7 -o "$work/small300.ppm"
{
  printf '%%!PS\n<< /PageSize [%d %d] >> setpagedevice\n' "$paper_w" "$paper_l"
  ps_image "$work/photo300.ppm" "$photo_w" "$photo_h" "$left" "$bottom" \
           "$((right - left))" "$((top_pt - bottom))"
  printf 'showpage\n'
} > "$work/photo.ps"
{
  printf '%%!PS\n<< /PageSize [%d %d] >> setpagedevice\n' "$paper_w" "$paper_l"
  printf '/Helvetica-Bold findfont 18 scalefont setfont 40 800 moveto (A page of text) show\n'
  ps_text_lines 780 72
  printf 'showpage\n'
} > "$work/text.ps"
{
  printf '%%!PS\n<< /PageSize [%d %d] >> setpagedevice\n' "$paper_w" "$paper_l"
  printf '/Helvetica-Bold findfont 18 scalefont setfont 40 800 moveto (A mixed page) show\n'
  ps_text_lines 780 20
  ps_image "$work/small300.ppm" "$small_w" "$small_h" 40 300 "$((paper_w - 80))" 250
  # A bar chart: twelve bars in colour on a grey ground.
  printf '0.9 setgray 40 140 %d 150 rectfill\n' "$((paper_w - 80))"
  printf '0 1 11 { /n exch def n 12 div 0.8 1 n 12 div sub sethsbcolor\n'
  printf '  50 n 42 mul add 150 30 n 1 add 11 mul rectfill } for\n'
  ps_text_lines 125 8
  printf 'showpage\n'
} > "$work/mixed.ps"
kinds="photo text mixed"
for kind in $kinds; do
  gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile="$work/$kind.pdf" "$work/$kind.ps"
done

# The renders, with the PDF last: the printer's raster (the imaging area,
# its corner at the device's origin) as PPM, and the sheet as CUPS raster.
render_ppm=(gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r600 "-g${raster_w}x$raster_h"
            -dFIXEDMEDIA -sOutputFile=- -c "<< /Install { -$left -$bottom translate } >> setpagedevice" -f)
render_cups=(gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=cups -dcupsColorSpace=1 -dcupsBitsPerColor=8
             -dcupsColorOrder=0 -r600 -sOutputFile=-)
rasterfilter_of() { echo "$1/filter/rasterfilter -pi $printers/QX7E/inf/paperlist -rc $printers/QX7E/inf/qxQX7Erc"; }
rastertoqx_of() { echo "env PPD=$1/cups/ppd/QX7E.ppd $1/cups/rastertoqx 1 user title 1 ''"; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs the shell command line $2 once; appends its wall seconds to file $1.
timed() {
  local t0 t1
  t0=$(date +%s%N)
  bash -o pipefail -c "$2" > /dev/null 2>> "$work/stderr.txt" ||
    fail "$2 failed: $(tail -3 "$work/stderr.txt")"
  t1=$(date +%s%N)
  echo "$t0 $t1" | awk '{ printf "%.4f\n", ($2 - $1) / 1e9 }' >> "$1"
}

q() { printf '%q ' "$@"; }

echo "== the filter's share of the PDF -> printer chain: A4, 600 dpi, median of $runs runs"
echo "   ($build${baseline:+, baseline $baseline})"
for kind in $kinds; do
  pdf=$work/$kind.pdf
  ppm="$(q "${render_ppm[@]}")$(q "$pdf")"
  cups="$(q "${render_cups[@]}")$(q "$pdf")"
  # Rows: label::command line, each render alone before its chains.
  rows=("render to PPM::$ppm"
        "render | cat (the pipe alone)::$ppm | cat"
        "render | rasterfilter::$ppm | $(rasterfilter_of "$build")")
  [ -z "$baseline" ] || rows+=("render | rasterfilter (baseline)::$ppm | $(rasterfilter_of "$baseline")")
  rows+=("render to CUPS raster::$cups"
         "render | cat (the pipe alone)::$cups | cat"
         "render | rastertoqx::$cups | $(rastertoqx_of "$build")")
  [ -z "$baseline" ] || rows+=("render | rastertoqx (baseline)::$cups | $(rastertoqx_of "$baseline")")
  for i in "${!rows[@]}"; do : > "$work/t$i.txt"; done
  for _ in $(seq "$runs"); do
    for i in "${!rows[@]}"; do timed "$work/t$i.txt" "${rows[$i]#*::}"; done
  done
  echo "$kind.pdf ($(stat -c %s "$pdf") bytes):"
  render=
  for i in "${!rows[@]}"; do
    label=${rows[$i]%%::*}
    t=$(median < "$work/t$i.txt")
    case $label in
      render\ to*) render=$t; printf "  %-36s %6.3f s\n" "$label" "$t" ;;
      *) printf "  %-36s %6.3f s  filter share %5.1f %%\n" "$label" "$t" \
           "$(echo "$t $render" | awk '{ print 100 * ($1 - $2) / $1 }')" ;;
    esac
  done
done
