#!/usr/bin/env bash
# The IPP conformance suites that the distribution ships with ipptool
# (ipp-1.1.test, ipp-2.0.test, ipp-everywhere.test) against qx-printer-app:
# the server on a free localhost port, a QX7E printer on a folder, the
# documents the suites name made here with Ghostscript (PDF, PostScript,
# JPEG, and 600 dpi PWG raster in the types the printer takes), then each
# suite run with ipptool. Every failed check must be in the table of known
# failures (file, exact test name, reason); a failure not in it, or a listed
# one that passes, fails the test. The pass/fail/skip counts of each suite
# are printed.
#
# Usage: printer_app_conformance_e2e.sh --app QX_PRINTER_APP --printers DIR
#          --tests IPPTOOL_TEST_DIR --known KNOWN_FAILURES [--suites DIR] [--keep]
set -euo pipefail
app= printers= tests= known= suites=/usr/share/cups/ipptool
while [ $# -gt 0 ]; do
  case $1 in
    --app) app=$2; shift 2 ;;
    --printers) printers=$2; shift 2 ;;
    --tests) tests=$2; shift 2 ;;
    --known) known=$2; shift 2 ;;
    --suites) suites=$2; shift 2 ;;
    --keep) QX_KEEP=1; shift ;;
    *) echo "printer_app_conformance_e2e: unknown argument $1" >&2; exit 2 ;;
  esac
done
for tool in ipptool gs; do
  command -v "$tool" >/dev/null || { echo "printer_app_conformance_e2e: $tool is missing" >&2; exit 1; }
done
for suite in ipp-1.1 ipp-2.0 ipp-everywhere; do
  [ -f "$suites/$suite.test" ] ||
    { echo "printer_app_conformance_e2e: no $suites/$suite.test (package cups-ipp-utils)" >&2; exit 1; }
done
# shellcheck source=tools/printer_app_lib.sh
source "$(dirname "$0")/printer_app_lib.sh"
QX_TESTS=$tests
qx_init qxconf
work=$QX_WORK
export QX_PRINTERS_DIR=$work/printers
cp -r "$printers" "$work/printers"
mkdir -p "$work/out" "$work/docs"
qx_start_server "$app" -o output-directory="$work/out"
"$app" add -d qx -v "file://$work/out" -m qx7e || fail "cannot add the printer"
uri=$(qx_uri qx)

# The documents, beside copies of the suites (ipptool reads the files a
# suite names from the suite's folder).
docs=$work/docs
cp "$suites"/ipp-1.1.test "$suites"/ipp-2.0.test "$suites"/ipp-everywhere.test "$docs/"
cat > "$docs/page.ps" <<'PS'
%!PS
/page {
  /Helvetica findfont 36 scalefont setfont
  1 0 0 setrgbcolor 60 560 200 180 rectfill
  0 0 1 setrgbcolor 300 560 200 180 rectfill
  0 0.6 0 setrgbcolor 60 120 440 120 rectfill
  0 setgray 60 420 moveto show
  showpage
} def
(Page one) page
(Page two) page
PS
gsrun() { gs -q -dSAFER -dNOPAUSE -dBATCH "$@" 2>/dev/null; }
for paper in a4 letter; do
  gsrun -sDEVICE=pdfwrite -sPAPERSIZE=$paper -dFIXEDMEDIA -sOutputFile="$docs/document-$paper.pdf" "$docs/page.ps"
  gsrun -sDEVICE=ps2write -sPAPERSIZE=$paper -dFIXEDMEDIA -sOutputFile="$docs/document-$paper.ps" "$docs/page.ps"
done
gsrun -sDEVICE=jpeg -r100 -dLastPage=1 -sOutputFile="$docs/color.jpg" "$docs/document-a4.pdf"
gsrun -sDEVICE=jpeggray -r100 -dLastPage=1 -sOutputFile="$docs/gray.jpg" "$docs/document-a4.pdf"
# 600 dpi PWG raster in the two types the printer takes (sRGB and sGray
# 8-bit): the documents, their first pages, and 4x6 prints of the JPEGs.
for type in srgb-8:19 sgray-8:18; do
  name=${type%%:*} space=${type##*:}
  dir=$docs/pwg-raster-samples-600dpi/$name
  mkdir -p "$dir"
  pwg() { gsrun -sDEVICE=pwgraster -r600 -dcupsColorSpace="$space" -dcupsBitsPerColor=8 "$@"; }
  for paper in a4 letter; do
    pwg -sPAPERSIZE=$paper -dFIXEDMEDIA -sOutputFile="$dir/document-$paper-$name-600dpi.pwg" "$docs/document-$paper.pdf"
    pwg -sPAPERSIZE=$paper -dFIXEDMEDIA -dLastPage=1 -sOutputFile="$dir/onepage-$paper-$name-600dpi.pwg" "$docs/document-$paper.pdf"
  done
  for image in color gray; do
    pwg -dDEVICEWIDTHPOINTS=288 -dDEVICEHEIGHTPOINTS=432 -dFIXEDMEDIA -dLastPage=1 -dPDFFitPage \
      -sOutputFile="$dir/$image.jpg-4x6-$name-600dpi.pwg" "$docs/document-a4.pdf"
  done
done

# ipptool reads every file a suite names before it runs a check, also the
# samples of resolutions and types the printer does not list, whose checks
# it then skips: those are empty here, and must be skipped (checked below).
grep -ho 'pwg-raster-samples-[0-9]*dpi/[^ ]*\.pwg' "$docs/ipp-everywhere.test" | sort -u |
  while read -r sample; do
    [ -f "$docs/$sample" ] && continue
    mkdir -p "$docs/$(dirname "$sample")"
    : > "$docs/$sample"
  done

# Runs one suite past its failures (-I): the report in $work/<suite>.txt,
# the result of every check as "suite|name|PASS/FAIL/SKIP" lines in
# $work/results.txt (names from the plist, not cut to the report's width).
run_suite() {  # suite document
  local suite=$1 document=$2
  (cd "$docs" && timeout 900 ipptool -V 2.0 -I -t -T 30 -d user=e2e -f "$document" \
     -P "$work/$suite.plist" "$uri" "$suite.test") > "$work/$suite.txt" 2>&1 || true
  # A suite that includes another writes the other's plist inside its own:
  # the checks are read line by line (name, then its first result keys).
  awk -v suite="$suite" '
    function flush() { if (name != "") print suite "|" name "|" (skip ? "SKIP" : ok ? "PASS" : "FAIL"); name = "" }
    function value(line) { sub(/^<[a-z]+>/, "", line); sub(/<\/[a-z]+>$/, "", line); return line }
    want == "name" { flush(); name = value($0); gsub(/&lt;/, "<", name); gsub(/&gt;/, ">", name)
                     gsub(/&amp;/, "\\&", name); ok = 0; skip = 0; seen = 0; want = ""; next }
    want == "ok" { ok = ($0 ~ /<true/); seen = 1; want = ""; next }
    want == "skip" { skip = ($0 ~ /<true/); want = ""; next }
    /^<key>Name<\/key>$/ { want = "name"; next }
    /^<key>Successful<\/key>$/ && name != "" && !seen { want = "ok"; next }
    /^<key>Skipped<\/key>$/ && name != "" { want = "skip"; next }
    END { flush() }' "$work/$suite.plist" >> "$work/results.txt" ||
    fail "$suite: no readable results: $(tail -5 "$work/$suite.txt")"
  local pass fail skip
  pass=$(grep -c "^$suite|.*|PASS$" "$work/results.txt" || true)
  fail=$(grep -c "^$suite|.*|FAIL$" "$work/results.txt" || true)
  skip=$(grep -c "^$suite|.*|SKIP$" "$work/results.txt" || true)
  [ $((pass + fail)) -gt 0 ] || fail "$suite: ipptool ran no check: $(tail -5 "$work/$suite.txt")"
  echo "$suite: $pass passed, $fail failed, $skip skipped"
}
: > "$work/results.txt"
run_suite ipp-1.1 document-a4.pdf
run_suite ipp-2.0 document-a4.pdf
run_suite ipp-everywhere document-a4.pdf

# Every failure must be known, and every known failure must still fail.
bad=0
while IFS='|' read -r suite name result; do
  [ "$result" = FAIL ] || continue
  if ! grep -qF -- "$suite|$name|" "$known"; then
    echo "FAIL: $suite: \"$name\" failed and is not a known failure:" >&2
    awk -v name="$name" 'index($0, "    " substr(name, 1, 40)) == 1 { show = 1; print; next }
      show && /^    [^ ]/ { exit } show { print }' "$work/$suite.txt" | head -15 >&2
    bad=1
  fi
done < "$work/results.txt"
while IFS='|' read -r suite name reason; do
  case $suite in ''|'#'*) continue ;; esac
  if grep -qxF -- "$suite|$name|PASS" "$work/results.txt"; then
    echo "FAIL: $suite: \"$name\" is listed as a known failure ($reason) but passes" >&2
    bad=1
  elif ! grep -qF -- "$suite|$name|" "$work/results.txt"; then
    echo "FAIL: $suite: \"$name\" is listed as a known failure but was not run" >&2
    bad=1
  fi
done < "$known"
# No empty sample was sent: the checks of other resolutions and types are skipped.
while IFS='|' read -r suite name result; do
  case $name in *dpi,*) ;; *) continue ;; esac
  case $name in *" @ 600dpi, srgb-8"*|*" @ 600dpi, sgray-8"*) continue ;; esac
  if [ "$result" != SKIP ]; then
    echo "FAIL: $suite: \"$name\" ran with an empty sample" >&2
    bad=1
  fi
done < "$work/results.txt"
[ $bad = 0 ] || exit 1

# The server is still serving after the suites.
ipptool -t -T 20 -d user=e2e "$uri" "$tests/printer_attributes.test" > /dev/null ||
  fail "the server does not answer after the suites"
echo "$(grep -c '|PASS$' "$work/results.txt") passed, $(grep -c '|FAIL$' "$work/results.txt" || true) failed (all known)"
