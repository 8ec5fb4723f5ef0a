#!/usr/bin/env bash
# rasterfilter itself on the failure and fitting cases:
#  - standard output on /dev/full, and closed: "ERROR: " with the cause, status 1;
#  - a three-page job whose middle page has another size than the raster:
#    every page printed in order, one warning;
#  - a header of width 0: a malformed page header;
#  - a page sent bottom to top is coded as it is read, never held whole: an
#    A4 page of the sample printer (97 MB as raster) prints under a 60 MB
#    address-space limit.
#   real_program_cases.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/scratch_printer.sh"
rc="$work/printers/QX7E/inf/qxQX7Erc"
"$chart" --size "${w}x${h}" --kind chart -o "$work/page.ppm"

# Output that cannot be written.
for target in full closed; do
  status=0
  if [ $target = full ]; then
    "$filter" -pi "$list" -rc "$rc" "$work/page.ppm" > /dev/full 2> "$work/err" || status=$?
  else
    "$filter" -pi "$list" -rc "$rc" "$work/page.ppm" >&- 2> "$work/err" || status=$?
  fi
  [ $status -eq 1 ] || fail "stdout $target: status $status, expected 1"
  grep -q '^ERROR: The printer stream could not be written: ' "$work/err" ||
    fail "stdout $target: no ERROR line: $(cat "$work/err")"
  if grep -q 'ready to print' "$work/err"; then fail "stdout $target: reported success"; fi
done

# A middle page of another size, smaller and larger.
for size in "$((w - 31))x$((h - 20))" "$((w + 40))x$((h + 7))" "$((w - 8))x$((h + 30))"; do
  { "$chart" --size "${w}x${h}" --kind text --seed 1
    "$chart" --size "$size" --kind photo --seed 2
    "$chart" --size "${w}x${h}" --kind chart --seed 3; } > "$work/mixed.ppm"
  status=0
  "$filter" -pi "$list" -rc "$rc" "$work/mixed.ppm" > "$work/job.prn" 2> "$work/err" || status=$?
  [ $status -eq 0 ] || fail "page of $size: status $status"
  [ "$(grep -c '^WARNING: ' "$work/err")" -eq 1 ] || fail "page of $size: not one warning: $(cat "$work/err")"
  grep -q "Page 2 is ${size/x/ x } pixels" "$work/err" || fail "page of $size: warning names: $(cat "$work/err")"
  "$jobview" --no-png "$work/job.prn" > "$work/summary" 2>&1 || fail "page of $size: jobview: $(cat "$work/summary")"
  [ "$(grep -ci '^page [0-9]' "$work/summary")" -eq 3 ] || fail "page of $size: not three pages: $(cat "$work/summary")"
done

# --help and --version only as the sole argument.
"$filter" --version > "$work/out" || fail "--version: status $?"
grep -qx 'rasterfilter [0-9.]*' "$work/out" || fail "--version: $(cat "$work/out")"
"$filter" --help > "$work/out" || fail "--help: status $?"
grep -q '^usage: rasterfilter -pi' "$work/out" || fail "--help: $(cat "$work/out")"
status=0
"$filter" -pi "$list" -rc "$rc" --help > /dev/null 2> "$work/err" || status=$?
[ $status -eq 1 ] && grep -q 'Error: --help :cannot open file' "$work/err" ||
  fail "--help after -pi and -rc is no longer an input file: status $status"
"$build/tools/dither_cache/qxditherfile" --version | grep -qx 'qxditherfile [0-9.]*' ||
  fail "qxditherfile --version"

# A header of width 0 is malformed.
printf 'P6\n0 10\n255\n' > "$work/zero.ppm"
status=0
"$filter" -pi "$list" -rc "$rc" "$work/zero.ppm" > "$work/job.prn" 2> "$work/err" || status=$?
[ $status -eq 1 ] || fail "width 0: status $status"
grep -q 'error occurred at print phase' "$work/err" || fail "width 0: $(cat "$work/err")"

# A page sent bottom to top is kept as coded lines, not as its 97 MB raster
# (the sample printer's A4): under a 60 MB address-space limit it prints.
# The sanitizers reserve far more address space than that for themselves,
# so their builds skip this case.
if grep -qE '^QX_(SANITIZE|TSAN):BOOL=ON' "$build/CMakeCache.txt"; then
  echo "reversed page memory case skipped in a sanitizer build"
else
  sed 's/^QXReverse=.*/QXReverse=ON/' "$src/printers/QX7E/inf/qxQX7Erc" > "$work/reverse.rc"
  "$chart" --size 4758x6816 --kind chart -o "$work/full.ppm"
  status=0
  (ulimit -v 60000; QX_THREADS=1 QX_PRINTERS_DIR="$src/printers" "$filter" \
      -pi "$src/printers/QX7E/inf/paperlist" -rc "$work/reverse.rc" "$work/full.ppm") \
      > "$work/job.prn" 2> "$work/err" || status=$?
  [ $status -eq 0 ] || fail "reversed page in 60 MB: status $status: $(cat "$work/err")"
  if grep -q '^ERROR: ' "$work/err"; then fail "reversed page in 60 MB: $(cat "$work/err")"; fi
  "$jobview" --no-png "$work/job.prn" > "$work/summary" 2>&1 ||
    fail "reversed page in 60 MB: the job is not valid: $(cat "$work/summary")"
  [ "$(grep -c '^page [0-9]' "$work/summary")" -eq 1 ] ||
    fail "reversed page in 60 MB: not one page: $(cat "$work/summary")"
  rm -f "$work/full.ppm"
fi

if [ $failures -ne 0 ]; then exit 1; fi
echo "real program cases: all passed"
