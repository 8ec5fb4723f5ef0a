#!/usr/bin/env bash
# Robustness of qx-printer-app against the real server on a free localhost
# port, its state, spool and TMPDIR in a private folder:
#   cancel storm   Print-Job of a PDF then Cancel-Job, round after round,
#                  the cancel at a different moment each round (before the
#                  job starts, while Ghostscript starts, renders, or the
#                  pipeline codes): every job ends canceled within 2 s, the
#                  server stays up, no Ghostscript and no spool file is left.
#   bad images     a 16384 x 1 PNG, a 16000 x 1 JPEG and a PNG wider than
#                  16384: each job aborted with the image's size as the
#                  reason, the server answering at once afterwards; a PNG
#                  with transparency and a grey JPEG of a page still print.
#   web pages      every page the server offers, /addprinter included,
#                  with no avahi-daemon to reach: each answers and the
#                  server stays up.
#   full output    a printer on a small file system: the job aborted with
#                  "No space left on device", only the pages written counted.
#   crash          the server killed (SIGKILL) while it prints with one job
#                  pending and one just received, then started again: the
#                  interrupted job aborted with a reason, its files and any
#                  page spool gone, the pending job printed without a new job to
#                  wake it, the last job printed or its document removed.
#
# Usage: printer_app_robust_e2e.sh --app QX_PRINTER_APP --printers PRINTERS_DIR
#                                  --tests IPPTOOL_TEST_DIR [--keep]
# QX_ROBUST_ROUNDS: rounds of the cancel storm (default 30).
set -euo pipefail
app= printers= tests= keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --app) app=$2; shift 2 ;;
    --printers) printers=$2; shift 2 ;;
    --tests) tests=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "printer_app_robust_e2e: unknown argument $1" >&2; exit 2 ;;
  esac
done
rounds=${QX_ROBUST_ROUNDS:-30}
case $rounds in ''|*[!0-9]*) echo "QX_ROBUST_ROUNDS must be a number" >&2; exit 2 ;; esac
[ "$rounds" -le 1000 ] || { echo "QX_ROBUST_ROUNDS is at most 1000" >&2; exit 2; }
for tool in ipptool gs curl python3; do
  command -v "$tool" >/dev/null || { echo "printer_app_robust_e2e: $tool is missing" >&2; exit 1; }
done

# shellcheck source=tools/printer_app_lib.sh
source "$(dirname "$0")/printer_app_lib.sh"
QX_TESTS=$tests QX_KEEP=$keep
qx_init qxrobust
work=$QX_WORK
started=$(date +%s)
# Renderers a killed server left: only those reading this test's folder.
renderers() { pgrep -f "^gs .*$work/" || true; }
kill_renderers() {
  local pid
  for pid in $(renderers); do kill -KILL "$pid" 2>/dev/null || true; done
}
mounted=
robust_cleanup() {
  kill_renderers
  if [ -n "$mounted" ]; then umount "$mounted" 2>/dev/null || umount -l "$mounted" 2>/dev/null || true; fi
}
QX_CLEANUP_HOOK=robust_cleanup
now_ms() { date +%s%3N; }

export QX_PRINTERS_DIR=$work/printers
cp -r "$printers" "$work/printers"
mkdir -p "$work/out"

# No avahi-daemon to reach: PAPPL's DNS-SD link fails as the server starts.
# Where a daemon runs on the system bus, the server gets a bus that is not
# there, which is the same to PAPPL.
if pgrep -x avahi-daemon >/dev/null; then
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus"
  echo "note: avahi-daemon runs; the server is given no system bus"
fi

start_server() { qx_start_server "$app" -o output-directory="$work/out"; }
alive() { [ -n "$QX_SERVER_PID" ] && kill -0 "$QX_SERVER_PID" 2>/dev/null; }

# Submits a document: prints the job id.
submit() {  # name file format copies
  qx_submit "$uri" "$1" "$2" "$3" iso_a4_210x297mm one-sided auto 4 "$4" off
}
cancel() { qx_cancel "$uri" "$1"; }
job_state() { qx_job_attr "$uri" "$1" job-state || true; }
job_message() { qx_job_attr "$uri" "$1" job-state-message || true; }
# Waits up to ms milliseconds for a job to end: prints its final state.
# A query that gets no answer (ipptool starting slowly on a busy machine)
# is repeated; the last one may start at the deadline.
wait_job() {  # id ms
  local state= deadline=$(( $(now_ms) + $2 ))
  while :; do
    state=$(job_state "$1")
    case $state in completed|aborted|canceled) break ;; esac
    [ "$(now_ms)" -lt $deadline ] || break
    sleep 0.05
  done
  echo "$state"
}
# Whether the server answers an IPP request within 2 s.
answers() {
  local t0
  t0=$(now_ms)
  ipptool -t -T 2 -d user=e2e "$uri" "$tests/printer_attributes.test" > /dev/null 2>&1 ||
    return 1
  [ $(( $(now_ms) - t0 )) -lt 2000 ]
}
page_spools() { find "$work" -maxdepth 1 -name 'qx-printer-app-spool-*' | wc -l; }
job_files() { find "$work/spool" -maxdepth 1 -type f -name 'p*j*-*' ! -name '*.ipp' | wc -l; }

start_server
uri=$(qx_uri qx)
# The server says so as it starts when it cannot reach avahi-daemon.
no_avahi=0
cat "$work/server.out" "$work/server.log" 2>/dev/null | grep -q "Unable to initialize DNS-SD" && no_avahi=1
"$app" add -d qx -v "file://$work/out" -m qx7e || fail "cannot add the printer"

# The documents: a PDF of six A4 pages (some seconds to print), the images.
cat > "$work/pages.ps" <<'PS'
%!PS
1 1 6 {
  /Helvetica findfont 40 scalefont setfont
  1 0 0 setrgbcolor 60 560 200 180 rectfill
  0 0 1 setrgbcolor 300 560 200 180 rectfill
  0.5 setgray 60 120 440 120 rectfill
  0 setgray 60 420 moveto (Page) show
  showpage
} for
PS
gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sPAPERSIZE=a4 -dFIXEDMEDIA \
  -sOutputFile="$work/pages.pdf" "$work/pages.ps"
python3 - "$work" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
def grey_png(path, width, height):
    rows = b''.join(b'\0' + b'\x80' * width for _ in range(height))
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 0, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))
grey_png(sys.argv[1] + '/wide.png', 16384, 1)
grey_png(sys.argv[1] + '/huge.png', 16400, 16400)
PY
printf '%%!PS\n<< /PageSize [16000 1] >> setpagedevice 0.5 setgray clippath fill showpage\n' > "$work/wide.ps"
gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=jpeg -r72 -g16000x1 -dFIXEDMEDIA \
  -sOutputFile="$work/wide.jpg" "$work/wide.ps"

# --- cancel storm ---------------------------------------------------------
# In turn the cancel goes while the document is still being sent (to the
# job id the printer gives next), at once after the submission, after
# 100 ms and after 300 ms.
slowest=0
next_id=1
# Pipes the server holds: none of the renderers' may be left.
pipes() { find "/proc/$QX_SERVER_PID/fd" -lname 'pipe:*' 2>/dev/null | wc -l; }
pipes_before=$(pipes)
for round in $(seq "$rounds"); do
  [ $(( $(date +%s) - started )) -lt 150 ] || fail "cancel storm: out of time after $((round - 1)) rounds"
  mode=$(( (round - 1) % 4 ))
  if [ $mode = 0 ]; then
    submit "storm$round" "$work/pages.pdf" application/pdf 1 > "$work/submitted" &
    submitter=$!
    for _ in $(seq 200); do cancel "$next_id" 2>/dev/null && break; sleep 0.005; done
    t0=$(now_ms)  # the server has taken the cancel
    wait $submitter || true
    # A cancel that lands while the document is still coming may end the
    # Print-Job with an error: the job is then the one the cancel named.
    id=$(cat "$work/submitted")
    [ -n "$id" ] || id=$next_id
    [ "$id" = "$next_id" ] || fail "cancel storm round $round: job id '$id', not $next_id"
  else
    id=$(submit "storm$round" "$work/pages.pdf" application/pdf 1)
    [ -n "$id" ] || fail "cancel storm round $round: Print-Job gave no job id"
    case $mode in 2) sleep 0.1 ;; 3) sleep 0.3 ;; esac
    cancel "$id" || fail "cancel storm round $round: Cancel-Job of job $id refused ($(job_state "$id"))"
    t0=$(now_ms)  # the server has taken the cancel
  fi
  next_id=$((id + 1))
  state=$(wait_job "$id" 2000)
  took=$(( $(now_ms) - t0 ))
  [ "$state" = canceled ] || fail "cancel storm round $round: job $id is $state ${took} ms after the cancel"
  [ $took -gt $slowest ] && slowest=$took
  echo "round $round mode $mode job $id: $took ms" >> "$work/storm.txt"
  alive || fail "cancel storm round $round: the server ended"
done
for _ in $(seq 20); do [ -z "$(renderers)" ] && [ "$(page_spools)" = 0 ] && break; sleep 0.1; done
[ -z "$(renderers)" ] || fail "cancel storm: Ghostscript left running: $(renderers)"
[ -z "$(pgrep -P "$QX_SERVER_PID" || true)" ] || fail "cancel storm: the server has children left"
[ "$(page_spools)" = 0 ] || fail "cancel storm: page spools left: $(ls "$work")"
[ "$(pipes)" -le "$pipes_before" ] || fail "cancel storm: the server holds $(pipes) pipes, $pipes_before before"
[ "$(job_files)" = 0 ] || fail "cancel storm: documents left in the spool folder: $(ls "$work/spool")"
grep -q "The document has no page" "$work/server.log" &&
  fail "cancel storm: a job cancelled before its first page was logged as an error"
echo "ok   cancel storm: $rounds jobs canceled, slowest ${slowest} ms after the cancel"

# --- bad images -----------------------------------------------------------
for row in "wide.png|image/png" "wide.jpg|image/jpeg" "huge.png|image/png"; do
  file=${row%|*} format=${row#*|}
  id=$(submit "$file" "$work/$file" "$format" 1)
  [ -n "$id" ] || fail "$file: Print-Job gave no job id"
  state=$(wait_job "$id" 20000)
  alive || fail "$file: the server ended"
  [ "$state" = aborted ] || fail "$file: job $id is $state, not aborted"
  message=$(job_message "$id")
  case $message in *"The image is "*" pixels"*) ;; *) fail "$file: job message is '$message'" ;; esac
  answers || fail "$file: the server does not answer at once afterwards"
  echo "ok   $file: aborted: $message"
done

# Images of an ordinary size still print: a PNG with transparency, a JPEG.
gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pngalpha -r40 -dLastPage=1 \
  -sOutputFile="$work/page.png" "$work/pages.pdf"
gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=jpeggray -r40 -dLastPage=1 \
  -sOutputFile="$work/page.jpg" "$work/pages.pdf"
for row in "page.png|image/png" "page.jpg|image/jpeg"; do
  file=${row%|*} format=${row#*|}
  id=$(submit "$file" "$work/$file" "$format" 1)
  [ -n "$id" ] || fail "$file: Print-Job gave no job id"
  state=$(wait_job "$id" 60000)
  [ "$state" = completed ] || fail "$file: job $id is $state: $(job_message "$id")"
  [ -s "$work/out/$file.prn" ] || fail "$file: nothing printed: $(ls "$work/out")"
  echo "ok   $file: printed"
done

# --- web pages ------------------------------------------------------------
pages="/ /addprinter /config /network /security /logs /logfile.txt /tls-install-crt /tls-new-crt
       /qx /qx/config /qx/delete /qx/jobs /qx/media /qx/printing /qx/supplies"
# And every local link the home and printer pages show.
links=$(for page in / /qx; do curl -s -m 10 "http://localhost:$QX_PORT$page" || true; done |
        grep -o 'href="/[^"#?]*"' | sed 's/^href="//; s/"$//' | sort -u | head -40)
# Each page over TCP (the administration pages ask for a login there) and
# through the local socket, where the server trusts root and makes them.
socket=$work/qx-printer-app/qx-printer-app.sock
count=0
for page in $(printf '%s\n' $pages $links | sort -u); do
  code=$(curl -s -o /dev/null -m 10 -w '%{http_code}' "http://localhost:$QX_PORT$page" || true)
  alive || fail "GET $page ended the server: $(tail -2 "$work/server.out")"
  [ "$code" != 000 ] || fail "GET $page: no answer"
  code=$(curl -s -o /dev/null -m 10 -w '%{http_code}' --unix-socket "$socket" "http://localhost$page" || true)
  alive || fail "GET $page through the socket ended the server: $(tail -2 "$work/server.out")"
  case $code in 2??|3??) ;; *) fail "GET $page through the socket: status $code" ;; esac
  count=$((count + 1))
done
[ "$no_avahi" = 1 ] || fail "web pages: the server reached avahi-daemon; the pages were not tried without it"
curl -s -m 10 --unix-socket "$socket" "http://localhost/addprinter" | grep -q 'name="driver_name"' ||
  fail "web pages: /addprinter shows no form"
echo "ok   web pages: $count pages answered with no avahi-daemon, /addprinter included"
# What the driver leaves out on purpose is no warning at start.
! grep -E "^W .*Driver does not" "$work/server.log" ||
  fail "the server warns at start of what the driver leaves out on purpose"

# --- full output ----------------------------------------------------------
# A printer on a folder of a small file system: the job stops at the first
# write that fails, ends aborted with the cause, and counts only what was
# written. (Mounting needs root; elsewhere the check is skipped.)
full=$work/out/full
mkdir -p "$full"
if mount -t tmpfs -o size=8m qxfull "$full" 2>/dev/null; then
  mounted=$full
  "$app" add -d qxfull -v "file://$full" -m qx7e || fail "full output: cannot add the printer"
  full_uri=$(qx_uri qxfull)
  id=$(qx_submit "$full_uri" full "$work/pages.pdf" application/pdf iso_a4_210x297mm one-sided auto 4 1 off)
  [ -n "$id" ] || fail "full output: Print-Job gave no job id"
  state=$(qx_wait_job "$full_uri" "$id" 60)
  message=$(qx_job_attr "$full_uri" "$id" job-state-message)
  impressions=$(qx_job_attr "$full_uri" "$id" job-impressions-completed)
  [ "$state" = aborted ] || fail "full output: job $id ended '$state' ($message)"
  case $message in *"No space left on device"*) ;; *) fail "full output: the job's message is '$message'" ;; esac
  # About three of the six pages fit.
  [ "${impressions:-0}" -ge 1 ] && [ "$impressions" -lt 6 ] ||
    fail "full output: $impressions impressions counted for a stream of which about three pages fit"
  alive || fail "full output: the server ended"
  umount "$full" && mounted=
  echo "ok   full output: aborted ('$message'), $impressions of 6 pages counted"
else
  echo "note: no file system could be mounted here: the full-output check is skipped"
fi

# --- crash ----------------------------------------------------------------
long=$(submit crashed "$work/pages.pdf" application/pdf 2)
[ -n "$long" ] || fail "crash: Print-Job gave no job id"
# Pages go to the printer as they come: the kill lands once the first
# bytes are out and the job still prints.
for _ in $(seq 100); do [ "$(job_state "$long")" = processing ] && [ -s "$work/out/crashed.prn" ] && break; sleep 0.1; done
[ "$(job_state "$long")" = processing ] || fail "crash: job $long does not print"
[ -s "$work/out/crashed.prn" ] || fail "crash: job $long prints and nothing has reached the printer"
pending=$(submit pending "$work/pages.pdf" application/pdf 1)
[ -n "$pending" ] || fail "crash: Print-Job gave no job id"
[ "$(job_state "$pending")" = pending ] || fail "crash: job $pending is not pending"
# PAPPL writes its state from its main loop, within a second of a change.
for _ in $(seq 30); do grep -q "^Job .*id=\"$pending\"" "$work/app.state" 2>/dev/null && break; sleep 0.1; done
grep -q "^Job .*id=\"$long\".*state=\"5\"" "$work/app.state" ||
  fail "crash: the state file does not show job $long printing"
# A job received just before the kill, maybe not yet in the state file.
late=$(submit late "$work/pages.pdf" application/pdf 1)
[ -n "$late" ] || fail "crash: Print-Job gave no job id"
kill -KILL "$QX_SERVER_PID"
wait "$QX_SERVER_PID" 2>/dev/null || true
QX_SERVER_PID=
for _ in $(seq 50); do [ -z "$(renderers)" ] && break; sleep 0.1; done
start_server
state=$(job_state "$long")
message=$(job_message "$long")
[ "$state" = aborted ] || fail "crash: the interrupted job $long is $state after the restart"
case $message in *"server stopped"*) ;; *) fail "crash: job $long has the message '$message'" ;; esac
state=$(wait_job "$pending" 30000)
alive || fail "crash: the restarted server ended: $(tail -3 "$work/server.out")"
[ "$state" = completed ] || fail "crash: the pending job $pending is '$state' after the restart"
# The late job prints when the state file has it; else its document goes.
late_state=$(job_state "$late")
[ -z "$late_state" ] || late_state=$(wait_job "$late" 30000)
case $late_state in ''|completed) ;; *) fail "crash: the late job $late is $late_state" ;; esac
[ "$(page_spools)" = 0 ] || fail "crash: page spools left: $(ls "$work")"
[ "$(job_files)" = 0 ] || fail "crash: documents left in the spool folder: $(ls "$work/spool")"
[ -s "$work/out/pending.prn" ] || fail "crash: the pending job printed nothing"
echo "ok   crash: job $long aborted ('$message'), job $pending completed, late job ${late_state:-unknown to the state file, its document removed}"

"$app" shutdown > /dev/null 2>&1 || true
echo "all robustness checks passed in $(( $(date +%s) - started )) s"
