#!/usr/bin/env bash
# rasterfilter's copies and spool file through the real program:
#  - collated copies: the whole sequence n times, a two-sided copy starting
#    on a sheet of its own;
#  - a spool file that cannot be made or written: every page once, one
#    "ERROR: " line, status 1, a complete job;
#  - no spool file left in TMPDIR after any of these, nor after SIGTERM
#    during a page read (sent top down or bottom up) or a later copy;
#  - a page that ends early: completed with white, one warning, also when
#    it is sent bottom to top and in its later copies.
# Each case runs with pages sent top down and with pages sent bottom to top
# (reverse order, the backs of long-edge sheets), which are coded as they
# are read and kept as coded lines.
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

# The ways pages run: top down, reverse order, long-edge two-sided.
directions=("QXReverse=OFF" "QXReverse=ON" "QXDuplex=DuplexNoTumble")

for direction in "${directions[@]}"; do
  for mode in OFF ON; do
    case="Collate=$mode $direction, TMPDIR missing"
    rc Copies=3 Collate=$mode "$direction"
    run "$work/no-such-dir" "$work/pages.ppm"
    [ $status -eq 1 ] || fail "$case: status $status, expected 1"
    [ "$(pages)" -eq 3 ] || fail "$case: $(pages) pages, expected every page once"
    [ "$(grep -c '^ERROR: ' "$work/err")" -eq 1 ] || fail "$case: not one ERROR line: $(cat "$work/err")"
    if grep -q 'ready to print' "$work/err"; then fail "$case: reported success"; fi
  done

  for mode in OFF ON; do
    case="spool file that cannot be written, Collate=$mode $direction"
    rc Copies=2 Collate=$mode "$direction"
    # A file size limit makes the spool write fail (the signal it raises is
    # ignored, so the write reports EFBIG); standard output is a pipe. A
    # page's coded lines here are well over the 8 KB.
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
  done
done

{ printf 'P6\n%d %d\n255\n' "$w" "$h"; head -c $((w * 3 * h)) /dev/zero; } > "$work/black.ppm"
head -c $(( $(stat -c %s "$work/black.ppm") - w * 3 * (h - h / 2) )) "$work/black.ppm" > "$work/half.ppm"
for direction in "${directions[@]}"; do
  case="page that ends early, $direction"
  # Two uncollated copies: on a long-edge sheet the second is the back,
  # sent the other way from the first.
  rc Copies=2 Collate=OFF "$direction"
  run "$work/tmp" "$work/black.ppm"
  kFull=$(coverage 1 | sed -E 's/.*K ([0-9.]+)%.*/\1/')
  run "$work/tmp" "$work/half.ppm"
  [ $status -eq 0 ] || fail "$case: status $status"
  [ "$(grep -c "^WARNING: Page 1 ended early: $((h - h / 2)) of its $h lines were missing and print white" \
      "$work/err")" -eq 1 ] || fail "$case: not one warning: $(cat "$work/err")"
  [ "$(pages)" -eq 2 ] || fail "$case: $(pages) pages, expected 2"
  for copy in 1 2; do
    k=$(coverage $copy | sed -E 's/.*K ([0-9.]+)%.*/\1/')
    awk -v k="$k" -v f="$kFull" 'BEGIN { exit !(k > 0.45 * f && k < 0.55 * f) }' ||
      fail "$case: copy $copy: K coverage $k% against $kFull% for the whole black page, expected about half"
  done
  tmp_empty "$work/tmp"
done

# Waits until the handler of process $1 is armed (SIGTERM caught).
wait_for_handler() {
  local mask
  for _ in $(seq 1 200); do
    mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0)
    (( (16#$mask >> 14) & 1 )) && break
    sleep 0.05
  done
}

# A job cut by SIGTERM: status 0, padding of 5768 zero bytes (white space
# between two tokens) then the trailer, no spool file left.
check_cut_job() {
  [ $status -eq 0 ] || fail "$case: status $status"
  tail -c 18 "$work/job.prn" | od -An -c | tr -d ' \n' | grep -q '033%-12345X033%-12345X' ||
    fail "$case: the job does not end with its trailer"
  [ "$(tail -c $((5768 + 20)) "$work/job.prn" | head -c 5768 | tr -d '\0' | wc -c)" -eq 0 ] ||
    fail "$case: no padding before the trailer"
  tmp_empty "$work/tmp"
}

mkfifo "$work/fifo"
for direction in QXReverse=OFF QXReverse=ON; do
  case="SIGTERM while a page with copies is read, $direction"
  rc Copies=2 Collate=OFF "$direction"
  TMPDIR="$work/tmp" "$filter" -pi "$list" -rc "$work/rc" "$work/fifo" > "$work/job.prn" 2> "$work/err" &
  pid=$!
  exec 3> "$work/fifo"
  head -c $(( $(stat -c %s "$work/pages.ppm") / 6 )) "$work/pages.ppm" >&3
  wait_for_handler "$pid"
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  exec 3>&-
  check_cut_job
done

# A later copy comes from the spool file once the page is read: the job's
# output goes through a pipe read up to the middle of the second copy, so
# the signal comes while that copy is sent. Full-size A4 pages of the sample
# printer, so that a copy is far more than the pipe holds; on a long-edge
# sheet the second copy is the back, sent bottom to top.
"$chart" --size 4758x6816 --kind chart -o "$work/a4.ppm"
sample_rc() {
  sed 's/^QXResolution=.*/QXResolution=Normal/' "$src/printers/QX7E/inf/qxQX7Erc" > "$work/rc"
  local kv
  for kv in "$@"; do sed -i "s/^${kv%%=*}=.*/$kv/" "$work/rc"; done
}
for direction in QXReverse=OFF QXDuplex=DuplexNoTumble; do
  case="SIGTERM during a later copy, $direction"
  sample_rc Copies=1 "$direction"
  QX_PRINTERS_DIR="$src/printers" "$filter" -pi "$src/printers/QX7E/inf/paperlist" -rc "$work/rc" \
    "$work/a4.ppm" > "$work/one.prn" 2> /dev/null
  one=$(stat -c %s "$work/one.prn")
  sample_rc Copies=3 Collate=OFF "$direction"
  rm -f "$work/out.fifo"
  mkfifo "$work/out.fifo"
  TMPDIR="$work/tmp" QX_PRINTERS_DIR="$src/printers" "$filter" -pi "$src/printers/QX7E/inf/paperlist" \
    -rc "$work/rc" "$work/a4.ppm" > "$work/out.fifo" 2> "$work/err" &
  pid=$!
  exec 4< "$work/out.fifo"
  head -c $((one * 3 / 2)) <&4 > "$work/job.prn"
  wait_for_handler "$pid"
  kill -TERM "$pid"
  cat <&4 >> "$work/job.prn"
  exec 4<&-
  status=0
  wait "$pid" || status=$?
  check_cut_job
  "$jobview" --no-png "$work/job.prn" > "$work/summary" 2>&1 ||
    fail "$case: job not valid: $(cat "$work/summary")"
  [ "$(pages)" -eq 1 ] && grep -q 'cancelled inside page 2' "$work/summary" ||
    fail "$case: not the first copy whole and the second cut: $(cat "$work/summary")"
done

if [ $failures -ne 0 ]; then exit 1; fi
echo "copies and spool cases: all passed"
