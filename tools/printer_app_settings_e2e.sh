#!/usr/bin/env bash
# End-to-end run of the printer's settings through qx-printer-app: the
# server on a free localhost port with private state, spool and socket, a
# QX7E printer whose device is a folder (one file per job). Checked:
#   - Get-Printer-Attributes as CUPS asks it (all,media-col-database) shows
#     the vendor attributes;
#   - a driverless CUPS queue (a private cupsd, lpadmin -m everywhere) is
#     made and prints;
#   - the web page of defaults keeps the media source "auto" when saved, and
#     a toner save default set there is what the next job prints with, sent
#     directly or through the driverless queue;
#   - a toner-save value the printer does not take is refused by
#     Validate-Job and ignored by Print-Job, as PAPPL does for its own;
#   - sides-default is settable over IPP and used by the next job;
#   - page-ranges for PDF and PostScript;
#   - Identify-Printer writes the panel message to the device;
#   - the supply page answers.
#
# Usage: printer_app_settings_e2e.sh --app QX_PRINTER_APP --jobview QXJOBVIEW
#                                    --printers PRINTERS_DIR --tests IPPTOOL_TEST_DIR [--keep]
set -euo pipefail

app= jobview= printers= tests=
while [ $# -gt 0 ]; do
  case $1 in
    --app) app=$2; shift 2 ;;
    --jobview) jobview=$2; shift 2 ;;
    --printers) printers=$2; shift 2 ;;
    --tests) tests=$2; shift 2 ;;
    --keep) QX_KEEP=1; shift ;;
    *) echo "printer_app_settings_e2e: unknown argument $1" >&2; exit 2 ;;
  esac
done
# shellcheck source=tools/printer_app_lib.sh
source "$(dirname "$0")/printer_app_lib.sh"
# shellcheck source=tools/cups_lib.sh
source "$(dirname "$0")/cups_lib.sh"
# shellcheck source=tools/job_check_lib.sh
source "$(dirname "$0")/job_check_lib.sh"
qx_need_tools printer_app_settings_e2e ipptool gs curl python3 cupsd lpadmin lp lpstat lpoptions
QX_JOBVIEW=$jobview
QX_TESTS=$tests
qx_init qxsettings
work=$QX_WORK

export QX_PRINTERS_DIR=$work/printers
cp -r "$printers" "$work/printers"
mkdir -p "$work/out" "$work/results"
chmod 777 "$work/out"
qx_start_server "$app" -o output-directory="$work/out"
port=$QX_PORT
"$app" add -d qx -v "file://$work/out" -m qx7e || fail "cannot add the printer"
uri=$(qx_uri qx)
# ipptool with its options, the printer, then the test file (the last argument).
ipp() { ipptool -T 30 -d user=e2e "${@:1:$#-1}" "$uri" "${@: -1}"; }
# The same as an administrator (through the local socket).
admin_ipp() { ipptool -T 30 -d user=e2e "${@:1:$#-1}" "$(qx_admin_uri qx)" "${@: -1}"; }

# Runs an ipptool test that submits a job, waits for it: prints its id and state.
run_job() {  # test-file ipptool-args...
  local file=$1 id; shift
  id=$(ipp -tv "$@" "$tests/$file" | sed -n 's/^ *job-id (integer) = //p')
  [ -n "$id" ] || fail "$file $*: no job id"
  echo "$id $(qx_wait_job "$uri" "$id")"
}
# Summary of a job's output by qxjobview: fails unless it is a valid stream.
summary() {  # name file
  qx_job_view "$1" "$2" 10
  cat "$QX_SUMMARY"
}
expect_in() {  # name text patterns...
  local name=$1 text=$2 pattern; shift 2
  for pattern in "$@"; do
    grep -qE -- "$pattern" <<< "$text" || fail "$name: no '$pattern' in: $text"
  done
}

# Documents: three A4 pages told apart by colour (red, green, blue: the ink
# planes M Y, C M Y, C M), as PostScript and as PDF.
cat > "$work/three.ps" <<'PS'
%!PS
/page { setrgbcolor 100 100 300 300 rectfill showpage } def
1 0 0 page
0 0.6 0 page
0 0 1 page
PS
gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sPAPERSIZE=a4 -dFIXEDMEDIA \
  -sOutputFile="$work/three.pdf" "$work/three.ps"

# 1. The attributes CUPS reads of a printer, with the files' defaults.
ipp -t -d tonersave=off -d sides=one-sided "$tests/settings_attributes.test" > "$work/attrs.txt" ||
  fail "attributes: $(grep -E 'EXPECTED|GOT' "$work/attrs.txt" | head -6)"
echo "ok   vendor attributes with requested-attributes all,media-col-database"

# 2. A driverless CUPS queue on the application: a private cupsd.
cw=$work/cups
qx_cupsd_setup "$cw"
qx_cupsd_start "$cw"
lpadmin -p office -E -v "$uri" -m everywhere > "$cw/lpadmin.out" 2>&1 ||
  fail "lpadmin -m everywhere: $(cat "$cw/lpadmin.out")"
lpoptions -p office -l > "$cw/options.txt" 2>&1 || fail "the queue's PPD: $(cat "$cw/options.txt")"
# Prints through the queue and waits until cupsd is done with the job.
cups_print() {  # name lp-options...
  local name=$1; shift
  qx_cups_print "$name" "$work/out/$name.prn" office -t "$name" "$@" "$work/three.pdf"
  summary "$name" "$work/out/$name.prn"
}
# CUPS 2.4's IPP backend passes a driverless printer the standard job
# attributes only; the printer's own defaults are what its jobs print with.
expect_in cups-plain "$(cups_print cups-plain)" "^job: 3 page" "ECONOPRINT=OFF"
echo "ok   driverless CUPS queue made and printing"

# 3. The web page of defaults: saved as a browser saves it, with toner save
# on; the source stays "auto" and the next job prints with toner save.
# The page is for administrators: asked through the server's local socket,
# whose user the server trusts, with the session cookie a browser keeps.
socket=$work/qx-printer-app/qx-printer-app.sock
page_url="http://localhost/qx/printing"
curl -sf -m 10 --unix-socket "$socket" -c "$work/cookies" "$page_url" > "$work/defaults.html" ||
  fail "web page of defaults: cannot load it"
python3 - "$work/defaults.html" toner-save=on > "$work/webform.out" 2> "$work/webform.body" <<'PY' ||
import html.parser, sys, urllib.parse

class Form(html.parser.HTMLParser):
    """The fields of a form as a browser sends them."""
    def __init__(self):
        super().__init__()
        self.fields, self.select = {}, None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "input" and a.get("name"):
            kind = a.get("type", "text")
            if kind not in ("radio", "checkbox", "submit") or "checked" in a:
                self.fields[a["name"]] = a.get("value", "on")
        elif tag == "select":
            self.select = a.get("name")
        elif tag == "option" and self.select:
            # The first option unless one is selected.
            self.fields.setdefault(self.select, a.get("value", ""))
            if "selected" in a:
                self.fields[self.select] = a.get("value", "")

    def handle_endtag(self, tag):
        if tag == "select":
            self.select = None

form = Form()
with open(sys.argv[1], encoding="utf-8", errors="replace") as page:
    form.feed(page.read())
print("media-source sent:", form.fields.get("media-source"))
form.fields.update(pair.split("=", 1) for pair in sys.argv[2:])
# The form body on standard error, for curl.
sys.stderr.write(urllib.parse.urlencode(form.fields))
PY
  fail "web page of defaults: $(cat "$work/webform.out")"
curl -sf -m 10 --unix-socket "$socket" -b "$work/cookies" --data-binary @"$work/webform.body" \
  "$page_url" > "$work/saved.html" || fail "web page of defaults: the form was not taken"
grep -q "Changes saved." "$work/saved.html" ||
  fail "web page of defaults: the page did not save: $(head -c 300 "$work/saved.html")"
grep -qx "media-source sent: auto" "$work/webform.out" || fail "web page: $(cat "$work/webform.out")"
ipp -t -d tonersave=on -d sides=one-sided "$tests/settings_attributes.test" > "$work/attrs.txt" ||
  fail "after the web page: $(grep -E 'EXPECTED|GOT' "$work/attrs.txt" | head -6)"
mediacol=$(ipp -tv -d tonersave=on -d sides=one-sided "$tests/settings_attributes.test" |
           sed -n 's/^ *media-col-default (collection) = //p')
case $mediacol in *"media-source=auto"*) ;; *) fail "web page: media-col-default is $mediacol" ;; esac
read -r id state < <(run_job print_job_plain.test -d jobname=web-default -d format=application/pdf \
                       -d filename="$work/three.pdf")
[ "$state" = completed ] || fail "web-default: job $id ended $state"
expect_in web-default "$(summary web-default "$work/out/web-default.prn")" \
  "^job: 3 page" "ECONOPRINT=ON" "source auto" "fine class"
echo "ok   web page of defaults: source auto kept, toner save default printed"
# The same default through the driverless queue.
expect_in cups-web-default "$(cups_print cups-web-default)" "^job: 3 page" "ECONOPRINT=ON"
qx_cupsd_stop
unset CUPS_SERVER
echo "ok   driverless CUPS queue: the toner save default printed"

# 4. A toner-save value the printer does not take: Validate-Job refuses it,
# Print-Job ignores it (both name it as unsupported) and the job prints
# with the printer's default, set to on on the web page above.
ipp -tv -d jobname=maybe -d format=application/pdf -d filename="$work/three.pdf" \
  -d tonersave=maybe "$tests/print_job_vendor.test" > "$work/maybe.txt" || true
[ "$(grep -c '\[PASS\]' "$work/maybe.txt")" = 2 ] ||
  fail "toner-save=maybe: $(grep -E 'FAIL|EXPECTED|GOT|status-code' "$work/maybe.txt")"
id=$(sed -n 's/^ *job-id (integer) = //p' "$work/maybe.txt")
state=$(qx_wait_job "$uri" "$id")
[ "$state" = completed ] || fail "toner-save=maybe: job $id ended $state"
expect_in maybe "$(summary maybe "$work/out/maybe.prn")" "^job: 3 page" "ECONOPRINT=ON"
# As a default: refused, the default stays on (checked with sides-default below).
admin_ipp -t -d tonersave=maybe "$tests/set_vendor_default_refused.test" > "$work/set.txt" &&
  grep -q '\[PASS\]' "$work/set.txt" || fail "toner-save-default=maybe: $(cat "$work/set.txt")"
echo "ok   toner-save=maybe: refused by Validate-Job and as a default, ignored by Print-Job"

# 5. sides-default with Set-Printer-Attributes. A value the printer does
# not list is refused; a good one in a request PAPPL refuses for another
# attribute changes nothing.
# ipptool reports a test file it cannot read with no test and status 0:
# each run must show its test passed.
set_default() {  # test-file sides color
  admin_ipp -t -d sides="$2" -d color="$3" "$tests/$1" > "$work/set.txt" &&
    grep -q '\[PASS\]' "$work/set.txt" ||
    fail "Set-Printer-Attributes sides-default=$2 print-color-mode-default=$3: $(cat "$work/set.txt")"
}
set_default set_sides_default_unsupported.test two-sided-sideways auto
set_default set_sides_default.test two-sided-long-edge auto
set_default set_sides_default_refused.test two-sided-short-edge bogus
ipp -t -d tonersave=on -d sides=two-sided-long-edge "$tests/settings_attributes.test" \
  > "$work/attrs.txt" || fail "after sides-default: $(grep -E 'EXPECTED|GOT' "$work/attrs.txt" | head -6)"
read -r id state < <(run_job print_job_plain.test -d jobname=sides-default -d format=application/pdf \
                       -d filename="$work/three.pdf")
[ "$state" = completed ] || fail "sides-default: job $id ended $state"
expect_in sides-default "$(summary sides-default "$work/out/sides-default.prn")" \
  "^job: 3 page" "duplex long edge"
echo "ok   sides-default set over IPP and printed"

# 6. page-ranges: PDF pages 2-3 (green, blue), PostScript page 2 (green).
for row in "ranges-pdf|three.pdf|application/pdf|2-3|2|page 1: .*\n.*planes with ink: C M Y$|page 2: .*\n.*planes with ink: C M$" \
           "ranges-ps|three.ps|application/postscript|2-2|1|page 1: .*\n.*planes with ink: C M Y$"; do
  IFS='|' read -r name file format ranges pages first second <<< "$row"
  read -r id state < <(run_job print_job_ranges.test -d jobname="$name" -d format="$format" \
                         -d filename="$work/$file" -d ranges="$ranges")
  [ "$state" = completed ] || fail "$name: job $id ended $state"
  text=$(summary "$name" "$work/out/$name.prn")
  expect_in "$name" "$text" "^job: $pages page"
  # Each page's ink planes on the line after its heading.
  for pattern in "$first" ${second:+"$second"}; do
    grep -Pzq -- "(?m)$pattern" <<< "$text" || fail "$name: pages are not $ranges: $text"
  done
  echo "ok   $name: pages $ranges"
done

# 7. Identify-Printer: the panel message goes to the device, filtered.
before=$(ls "$work/out")
ipp -t -d message='Hi "there" @PJL ECHO' "$tests/identify_printer.test" > "$work/identify.txt" ||
  fail "Identify-Printer: $(cat "$work/identify.txt")"
new=$(comm -13 <(echo "$before") <(ls "$work/out"))
[ -n "$new" ] || new=$(ls -t "$work/out" | head -1)
printf '\033%%-12345X@PJL \n@PJL RDYMSG DISPLAY="Hi there PJL ECHO"\n\033%%-12345X' > "$work/identify.expected"
cmp -s "$work/identify.expected" "$work/out/$new" ||
  fail "Identify-Printer wrote: $(od -c "$work/out/$new" | head -5)"
echo "ok   Identify-Printer: panel message written"

# 8. The supply page PAPPL names in printer-supply-info-uri answers; the
# printer's page has no supplies link while there are no levels.
code=$(curl -s -o "$work/supplies.html" -w '%{http_code}' -m 10 "http://localhost:$port/qx/supplies")
[ "$code" = 200 ] || fail "supply page: HTTP $code"
grep -q "does not report" "$work/supplies.html" || fail "supply page: $(head -c 300 "$work/supplies.html")"
curl -sf -m 10 "http://localhost:$port/qx" > "$work/printer.html" || fail "the printer's page"
if grep -q 'href="[^"]*/qx/supplies"' "$work/printer.html"; then fail "the printer's page links supplies"; fi
echo "ok   supply page"

"$app" shutdown > /dev/null 2>&1 || true
echo "all settings checks passed"
