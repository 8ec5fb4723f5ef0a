#!/usr/bin/env bash
# Two printers of one qx-printer-app printing at once must not touch each
# other's jobs: each printer's job is printed alone first, then both are
# sent together for several rounds, and every stream must equal the one
# printed alone (but for the PJL line of the job's time). The two jobs
# differ in all that the screens and the colour conversion depend on:
# normal class in colour against fine class in monochrome with toner save.
#
# Usage: printer_app_two_printers_e2e.sh --app QX_PRINTER_APP --printers DIR
#          --tests IPPTOOL_TEST_DIR [--rounds N] [--keep]
set -euo pipefail
app= printers= tests= rounds=${QX_ROUNDS:-4}
while [ $# -gt 0 ]; do
  case $1 in
    --app) app=$2; shift 2 ;;
    --printers) printers=$2; shift 2 ;;
    --tests) tests=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --keep) QX_KEEP=1; shift ;;
    *) echo "printer_app_two_printers_e2e: unknown argument $1" >&2; exit 2 ;;
  esac
done
# shellcheck source=tools/printer_app_lib.sh
source "$(dirname "$0")/printer_app_lib.sh"
# shellcheck source=tools/job_check_lib.sh
source "$(dirname "$0")/job_check_lib.sh"
QX_TESTS=$tests
qx_init qxtwo
work=$QX_WORK
export QX_PRINTERS_DIR=$work/printers
cp -r "$printers" "$work/printers"
mkdir -p "$work/out/a" "$work/out/b"
qx_start_server "$app" -o output-directory="$work/out"
"$app" add -d qxa -v "file://$work/out/a" -m qx7e || fail "cannot add printer qxa"
"$app" add -d qxb -v "file://$work/out/b" -m qx7e || fail "cannot add printer qxb"
uri_a=$(qx_uri qxa)
uri_b=$(qx_uri qxb)

# Three A4 pages of colour areas, text and a smooth ramp.
cat > "$work/pages.ps" <<'PS'
%!PS
/page {
  /label exch def
  /Helvetica findfont 40 scalefont setfont
  0 1 99 { /i exch def
           i 100 div 1 exch sub 0.3 i 100 div setrgbcolor
           i 5 mul 50 add 300 5 200 rectfill } for
  1 0 0 setrgbcolor 60 560 200 180 rectfill
  0 0 1 setrgbcolor 300 560 200 180 rectfill
  0 setgray 60 420 moveto label show
  showpage
} def
(Page one) page
(Page two) page
(Page three) page
PS
gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sPAPERSIZE=a4 -dFIXEDMEDIA \
  -sOutputFile="$work/pages.pdf" "$work/pages.ps"

# The two jobs: printer, name, then print_job.test's colour, quality and toner save.
print_a() { qx_submit "$uri_a" "$1" "$work/pages.pdf" application/pdf iso_a4_210x297mm one-sided color 4 1 off; }
print_b() { qx_submit "$uri_b" "$1" "$work/pages.pdf" application/pdf iso_a4_210x297mm one-sided monochrome 5 1 on; }

expect_done() {  # uri id name
  local state
  state=$(qx_wait_job "$1" "$2" 120)
  [ "$state" = completed ] || fail "$3: job $2 ended '$state': $(qx_job_attr "$1" "$2" job-state-message)"
}

id=$(print_a alone); [ -n "$id" ] || fail "alone (a): no job id"; expect_done "$uri_a" "$id" "alone (a)"
id=$(print_b alone); [ -n "$id" ] || fail "alone (b): no job id"; expect_done "$uri_b" "$id" "alone (b)"
qx_job_stream "$work/out/a/alone.prn" > "$work/ref-a"
qx_job_stream "$work/out/b/alone.prn" > "$work/ref-b"
grep -aq "ECONOPRINT=ON" "$work/ref-b" || fail "printer qxb's job has no toner save"
cmp -s "$work/ref-a" "$work/ref-b" && fail "the two printers' jobs are the same: nothing tells them apart"

for round in $(seq "$rounds"); do
  print_a "round$round" > "$work/id-a" &
  pid_a=$!
  print_b "round$round" > "$work/id-b" &
  pid_b=$!
  wait "$pid_a" "$pid_b"
  id_a=$(cat "$work/id-a") id_b=$(cat "$work/id-b")
  [ -n "$id_a" ] && [ -n "$id_b" ] || fail "round $round: no job id"
  expect_done "$uri_a" "$id_a" "round $round (a)"
  expect_done "$uri_b" "$id_b" "round $round (b)"
  for p in a b; do
    qx_job_stream "$work/out/$p/round$round.prn" | cmp -s - "$work/ref-$p" ||
      fail "round $round: printer qx$p's stream differs from the same job printed alone"
    rm -f "$work/out/$p/round$round.prn"
  done
done
echo "ok   $rounds rounds of two printers at once, every stream as printed alone"
