#!/usr/bin/env bash
# rasterfilter's copies and spool file through the real program:
#  - collated copies: the whole sequence n times, a two-sided copy starting
#    on a sheet of its own;
#  - a spool file that cannot be made or written: every page once, one
#    "ERROR: " line, status 1, a complete job;
#  - no spool file left in TMPDIR after any of these, nor after SIGTERM;
#  - a page that ends early: completed with white, one warning.
#   copies_and_spool_cases.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/scratch_printer.sh"
"$chart" --size "${w}x${h}" --kind chart,text,photo -o "$work/pages.ppm"

# rc NAME=VALUE... : an rc file with the settings replaced
rc() {
  sed 's/^QXResolution=.*/QXResolution=Normal/' "$src/printers/QX7E/inf/qxQX7Erc" > "$work/rc"
  local kv
  for kv in "$@"; do sed -i "s/^${kv%%=*}=.*/$kv/" "$work/rc"; done
}

# run TMPDIR INPUT : runs the filter; sets status, the job in job.prn, the
# messages in err, the preview summary in summary
run() {
  status=0
  TMPDIR=$1 "$filter" -pi "$list" -rc "$work/rc" "$2" > "$work/job.prn" 2> "$work/err" || status=$?
  "$jobview" --no-png "$work/job.prn" > "$work/summary" 2>&1 || fail "$case: job not valid: $(cat "$work/summary")"
}
pages() { grep -c '^page [0-9]' "$work/summary" || true; }
coverage() { grep 'ink coverage' "$work/summary" | sed -n "${1}p"; }
tmp_empty() { [ -z "$(ls -A "$1")" ] || fail "$case: spool files left in TMPDIR: $(ls -A "$1")"; }

mkdir -p "$work/tmp"

case="collated simplex"
rc Copies=2 Collate=ON
run "$work/tmp" "$work/pages.ppm"
[ $status -eq 0 ] || fail "$case: status $status"
[ "$(pages)" -eq 6 ] || fail "$case: $(pages) pages, expected 6"
for p in 1 2 3; do
  [ "$(coverage $p)" = "$(coverage $((p + 3)))" ] || fail "$case: page $((p + 3)) is not page $p again"
done
tmp_empty "$work/tmp"

case="collated two-sided, odd page count"
rc Copies=2 Collate=ON QXDuplex=DuplexNoTumble
run "$work/tmp" "$work/pages.ppm"
[ "$(pages)" -eq 7 ] || fail "$case: $(pages) sides, expected 3 + a blank back + 3"
grep -A1 '^page 4:' "$work/summary" | grep -q 'no image' || fail "$case: side 4 is not blank"
[ "$(coverage 1)" = "$(coverage 4)" ] || fail "$case: the second copy does not start with page 1"
tmp_empty "$work/tmp"

for mode in OFF ON; do
  case="Collate=$mode, TMPDIR missing"
  rc Copies=3 Collate=$mode
  run "$work/no-such-dir" "$work/pages.ppm"
  [ $status -eq 1 ] || fail "$case: status $status, expected 1"
  [ "$(pages)" -eq 3 ] || fail "$case: $(pages) pages, expected every page once"
  [ "$(grep -c '^ERROR: ' "$work/err")" -eq 1 ] || fail "$case: not one ERROR line: $(cat "$work/err")"
  if grep -q 'ready to print' "$work/err"; then fail "$case: reported success"; fi
done

case="spool file that cannot be written"
rc Copies=2 Collate=OFF
# A file size limit makes the spool write fail (the signal it raises is
# ignored, so the write reports EFBIG); standard output is a pipe.
set +e
( trap '' XFSZ; ulimit -f 8; TMPDIR="$work/tmp" exec "$filter" -pi "$list" -rc "$work/rc" \
    "$work/pages.ppm" 2> "$work/err" ) | cat > "$work/job.prn"
status=${PIPESTATUS[0]}
set -e
"$jobview" --no-png "$work/job.prn" > "$work/summary" 2>&1 || fail "$case: job not valid"
[ $status -eq 1 ] || fail "$case: status $status, expected 1"
[ "$(pages)" -eq 3 ] || fail "$case: $(pages) pages, expected every page once"
[ "$(grep -c '^ERROR: ' "$work/err")" -eq 1 ] || fail "$case: not one ERROR line: $(cat "$work/err")"
tmp_empty "$work/tmp"

case="page that ends early"
rc Copies=1
{ printf 'P6\n%d %d\n255\n' "$w" "$h"; head -c $((w * 3 * h)) /dev/zero; } > "$work/black.ppm"
run "$work/tmp" "$work/black.ppm"
kFull=$(coverage 1 | sed -E 's/.*K ([0-9.]+)%.*/\1/')
head -c $(( $(stat -c %s "$work/black.ppm") - w * 3 * (h - h / 2) )) "$work/black.ppm" > "$work/half.ppm"
run "$work/tmp" "$work/half.ppm"
[ $status -eq 0 ] || fail "$case: status $status"
grep -q "^WARNING: Page 1 ended early: $((h - h / 2)) of its $h lines were missing and print white" \
  "$work/err" || fail "$case: no warning: $(cat "$work/err")"
k=$(coverage 1 | sed -E 's/.*K ([0-9.]+)%.*/\1/')
awk -v k="$k" -v f="$kFull" 'BEGIN { exit !(k > 0.45 * f && k < 0.55 * f) }' ||
  fail "$case: K coverage $k% against $kFull% for the whole black page, expected about half"

case="SIGTERM during a page with copies"
rc Copies=2 Collate=OFF
mkfifo "$work/fifo"
TMPDIR="$work/tmp" "$filter" -pi "$list" -rc "$work/rc" "$work/fifo" > "$work/job.prn" 2> "$work/err" &
pid=$!
exec 3> "$work/fifo"
head -c $(( $(stat -c %s "$work/pages.ppm") / 6 )) "$work/pages.ppm" >&3
# Wait until the handler is armed (SIGTERM caught) while the page is read.
for _ in $(seq 1 200); do
  mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
  (( (16#$mask >> 14) & 1 )) && break
  sleep 0.05
done
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
exec 3>&-
[ $status -eq 0 ] || fail "$case: status $status"
tail -c 18 "$work/job.prn" | od -An -c | tr -d ' \n' | grep -q '033%-12345X033%-12345X' ||
  fail "$case: the job does not end with its trailer"
# The page was being streamed: it is cut between two tokens, where the 5768
# zero bytes of padding read as white space, then the trailer follows.
[ "$(tail -c $((5768 + 20)) "$work/job.prn" | head -c 5768 | tr -d '\0' | wc -c)" -eq 0 ] ||
  fail "$case: no padding before the trailer"
tmp_empty "$work/tmp"

if [ $failures -ne 0 ]; then exit 1; fi
echo "copies and spool cases: all passed"
