#!/usr/bin/env bash
# The printer application printing a long PDF: a 42-page A4 document (photo,
# text and chart pages from qxtestchart in turn) printed one-sided and
# two-sided (long edge) to a folder device, each by a server of its own on a
# free loopback port with its own state, spool and TMPDIR. For each job:
#
#   server peak  VmHWM of the server process when the job has ended (the
#                server is new for each job, so this is the job's peak), and
#                Ghostscript's own peak beside it
#   tmpdir peak  the largest size of the server's TMPDIR, polled
#   first byte   when the first byte of the job reached the device (the
#                output file polled), from the submission
#   page 2       when Ghostscript's second page reached the document filter
#                (its "Page 2 rendered" log line; a build without that line
#                shows "-")
#   total        submission to PAPPL's "Completed" log line
#
# With --baseline, another build of qx-printer-app (an older one, say) prints
# the same jobs in the same run, alternating with this one, and the ratios
# (this / baseline) follow.
#
# Usage: bench/whole_page/printer_app.sh [--build DIR] [--baseline APP]
#          [--pages N] [--sides "one-sided two-sided-long-edge"] [--keep]
#   --build DIR     the build folder of qx-printer-app and qxtestchart
#                   (default build/release, else build/dev)
#   --baseline APP  another qx-printer-app binary, measured the same way
# Needs ghostscript, ipptool and python3 (tools/install_deps.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
# shellcheck source=tools/printer_app_lib.sh
source "$root/tools/printer_app_lib.sh"
build= baseline= pages=42 sides="one-sided two-sided-long-edge" keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    --pages) pages=$2; shift 2 ;;
    --sides) sides=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "printer_app bench: unknown argument $1" >&2; exit 2 ;;
  esac
done
build=$(qx_build_dir "$build" printer_app/qx-printer-app)
app=$build/printer_app/qx-printer-app
testchart=$build/tools/testchart/qxtestchart
for f in "$app" "$testchart" ${baseline:+"$baseline"}; do
  [ -x "$f" ] || { echo "printer_app bench: $f is missing; build qx-printer-app qxtestchart" >&2; exit 1; }
done
qx_need_tools "printer_app bench" gs ipptool python3

QX_KEEP=$keep
QX_TESTS=$root/tests/printer_app
qx_init qxbench
top=$QX_WORK
export QX_PRINTERS_DIR=$root/printers

# The document: qxtestchart pages at 300 dpi (Ghostscript renders them at
# 600), each kind one image the pages share, so the PDF stays small.
"$testchart" --size 2480x3508 --kind photo,text,chart -o "$top/chart.ppm"
python3 - "$top/chart.ppm" "$top/doc.pdf" "$pages" <<'PY'
import sys, zlib
ppm, out, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = open(ppm, 'rb').read()
images, at = [], 0
while at < len(data):
    fields = []
    while len(fields) < 4:                # P6, width, height, maximum
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    at += 1
    width, height = int(fields[1]), int(fields[2])
    images.append((width, height, zlib.compress(data[at:at + width * height * 3], 6)))
    at += width * height * 3
objects = []
def add(body):
    objects.append(body)
    return len(objects)
image_ids = [add(b'<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB '
                 b'/BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\nstream\n' % (w, h, len(z)) +
                 z + b'\nendstream') for w, h, z in images]
pages_id = len(objects) + 1 + 2 * count + 1
kids = []
for n in range(count):
    draw = b'q 595 0 0 842 0 0 cm /Im Do Q'
    content = add(b'<< /Length %d >>\nstream\n' % len(draw) + draw + b'\nendstream')
    kids.append(add(b'<< /Type /Page /Parent %d 0 R /MediaBox [0 0 595 842] /Contents %d 0 R '
                    b'/Resources << /XObject << /Im %d 0 R >> >> >>' % (pages_id, content, image_ids[n % len(image_ids)])))
catalog = add(b'<< /Type /Catalog /Pages %d 0 R >>' % pages_id)
assert add(b'<< /Type /Pages /Count %d /Kids [%s] >>' % (count, b' '.join(b'%d 0 R' % k for k in kids))) == pages_id
pdf, offsets = bytearray(b'%PDF-1.4\n'), []
for i, body in enumerate(objects):
    offsets.append(len(pdf))
    pdf += b'%d 0 obj\n' % (i + 1) + body + b'\nendobj\n'
xref = len(pdf)
pdf += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
pdf += b''.join(b'%010d 00000 n \n' % o for o in offsets)
pdf += b'trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, catalog, xref)
open(out, 'wb').write(pdf)
PY

now_ms() { date +%s%3N; }
# A PAPPL log line's time, in ms since the epoch.
log_ms() {  # pattern log
  local stamp
  stamp=$(grep -m1 -E "$1" "$2" | sed -n 's/^. \[\([^]]*\)\].*/\1/p')
  [ -n "$stamp" ] && date -d "$stamp" +%s%3N
}
kib() { sed -n "s/^$1:[[:space:]]*\([0-9]*\) kB/\1/p" "/proc/$2/status" 2>/dev/null || true; }

# One job on a new server, in this shell (the exit trap stops the server):
# RESULT is "server_kB gs_kB tmpdir_bytes first_ms page2_ms total_ms
# impressions", page2_ms "-" when the log has no such line.
RESULT=
restore_work() { QX_WORK=$top; }
QX_CLEANUP_HOOK=restore_work
run_job() {  # app sides label
  local bin=$1 side=$2 run=$top/$3
  mkdir -p "$run/out" "$run/tmp"
  QX_WORK=$run QX_PORT= TMPDIR=$run/tmp
  export TMPDIR
  qx_start_server "$bin" -o output-directory="$run/out"
  "$bin" add -d qx -v "file://$run/out" -m qx7e > /dev/null || fail "cannot add the printer"
  local uri out=$run/out/bench.prn t0 id first= tmp_peak=0 gs_peak=0 size tmp pid hwm
  uri=$(qx_uri qx)
  t0=$(now_ms)
  id=$(qx_submit "$uri" bench "$top/doc.pdf" application/pdf iso_a4_210x297mm "$side" auto 4 1 off)
  [ -n "$id" ] || fail "$3: Print-Job gave no job id"
  while ! grep -qE "\[Job $id\] (Completed|Aborted|Canceled)," "$run/server.log" 2>/dev/null; do
    kill -0 "$QX_SERVER_PID" 2>/dev/null || fail "$3: the server ended"
    [ $(( $(now_ms) - t0 )) -lt 1800000 ] || fail "$3: the job takes more than 30 minutes"
    size=$(stat -c %s "$out" 2>/dev/null || echo 0)
    if [ -z "$first" ] && [ "$size" -gt 0 ]; then first=$(now_ms); fi
    tmp=$(du -sb "$run/tmp" 2>/dev/null | cut -f1)
    [ "${tmp:-0}" -gt "$tmp_peak" ] && tmp_peak=$tmp
    for pid in $(pgrep -P "$QX_SERVER_PID" -x gs || true); do
      hwm=$(kib VmHWM "$pid")
      [ "${hwm:-0}" -gt "$gs_peak" ] && gs_peak=$hwm
    done
    sleep 0.05
  done
  grep -qE "\[Job $id\] Completed," "$run/server.log" ||
    fail "$3: the job did not complete: $(grep "\[Job $id\]" "$run/server.log" | tail -3)"
  local rss end page2 impressions
  rss=$(kib VmHWM "$QX_SERVER_PID")
  end=$(log_ms "\[Job $id\] Completed," "$run/server.log")
  page2=$(log_ms "\[Job $id\] Page 2 rendered" "$run/server.log" || true)
  impressions=$(sed -n "s/.*\[Job $id\] Completed, job-impressions-completed=\([0-9]*\)\..*/\1/p" "$run/server.log")
  [ -n "$first" ] || first=$end
  qx_stop_server
  RESULT="$rss $gs_peak $tmp_peak $((first - t0)) $([ -n "$page2" ] && echo $((page2 - t0)) || echo -) $((end - t0)) $impressions"
  QX_WORK=$top
  [ "$keep" = 1 ] || rm -rf "$run"
}

printf '%-8s %-22s %10s %9s %10s %11s %9s %9s %6s\n' build sides "server kB" "gs kB" "tmpdir MB" "1st byte s" "page 2 s" "total s" "impr."
declare -A figures
for side in $sides; do
  for who in ${baseline:+baseline} this; do
    bin=$app
    [ "$who" = baseline ] && bin=$baseline
    run_job "$bin" "$side" "$who-$side"
    read -r rss gs_kb tmp first page2 total impressions <<< "$RESULT"
    figures[$who-$side]="$rss $tmp $first $total"
    awk -v who="$who" -v side="$side" -v rss="$rss" -v gs="$gs_kb" -v tmp="$tmp" -v first="$first" \
        -v page2="$page2" -v total="$total" -v imp="$impressions" 'BEGIN {
      printf "%-8s %-22s %10d %9d %10.2f %11.2f %9s %9.2f %6s\n", who, side, rss, gs, tmp / 1048576,
             first / 1000, page2 == "-" ? "-" : sprintf("%.2f", page2 / 1000), total / 1000, imp }'
  done
done
if [ -n "$baseline" ]; then
  echo "ratios, this / baseline:"
  for side in $sides; do
    read -r r1 t1 f1 s1 <<< "${figures[this-$side]}"
    read -r r0 t0 f0 s0 <<< "${figures[baseline-$side]}"
    awk -v side="$side" -v r1="$r1" -v r0="$r0" -v t1="$t1" -v t0="$t0" -v f1="$f1" -v f0="$f0" \
        -v s1="$s1" -v s0="$s0" 'BEGIN {
      printf "  %-22s server peak %.3f  tmpdir peak %.5f  first byte %.3f  total %.3f\n", side,
             r1 / r0, (t0 > 0 ? t1 / t0 : 0), f1 / f0, s1 / s0 }'
  done
fi
