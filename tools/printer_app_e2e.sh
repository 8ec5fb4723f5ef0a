#!/usr/bin/env bash
# End-to-end run of qx-printer-app: the server on a free localhost port with
# its state, spool and socket in a private folder, a QX7E printer whose
# device is a folder (one file per job), get-printer-attributes checked with
# ipptool, then a table of PDF, JPEG and PWG raster jobs with their job
# attributes. Every job's output is checked with qxjobview: valid stream,
# page count, media, duplex, class, colour or mono, and for the PDF and
# raster jobs the preview against a Ghostscript rendering of the page. A
# broken document must abort its job and leave the server serving.
#
# Usage: printer_app_e2e.sh --app QX_PRINTER_APP --jobview QXJOBVIEW
#                           --compare PNG_MEAN_ERROR --printers PRINTERS_DIR
#                           --tests IPPTOOL_TEST_DIR [--keep]
set -euo pipefail
app= jobview= compare= printers= tests=
while [ $# -gt 0 ]; do
  case $1 in
    --app) app=$2; shift 2 ;;
    --jobview) jobview=$2; shift 2 ;;
    --compare) compare=$2; shift 2 ;;
    --printers) printers=$2; shift 2 ;;
    --tests) tests=$2; shift 2 ;;
    --keep) QX_KEEP=1; shift ;;
    *) echo "printer_app_e2e: unknown argument $1" >&2; exit 2 ;;
  esac
done
# shellcheck source=tools/printer_app_lib.sh
source "$(dirname "$0")/printer_app_lib.sh"
# shellcheck source=tools/job_check_lib.sh
source "$(dirname "$0")/job_check_lib.sh"
qx_need_tools printer_app_e2e ipptool gs
QX_TESTS=$tests
qx_init qxapp
work=$QX_WORK
export QX_PRINTERS_DIR=$work/printers
cp -r "$printers" "$work/printers"
mkdir -p "$work/out" "$work/results"
qx_start_server "$app" -o output-directory="$work/out"
port=$QX_PORT

"$app" drivers | grep -q '^qx7e ' || fail "no qx7e driver: $("$app" drivers)"
"$app" add -d qx -v "file://$work/out" -m qx7e || fail "cannot add the printer"
"$app" printers | grep -qx qx || fail "the printer is not listed"
uri="ipp://localhost:$port/ipp/print/qx"
ipptool -t -T 20 -d user=e2e "$uri" "$tests/printer_attributes.test" > "$work/attrs.txt" ||
  fail "get-printer-attributes: $(grep -E 'FAIL|EXPECTED|GOT' "$work/attrs.txt" | head -10)"
echo "ok   get-printer-attributes"
# The printer's web page of defaults shows the printer's own settings; the
# page is for administrators: asked through the server's local socket.
if command -v curl >/dev/null; then
  curl -sf -m 10 --unix-socket "$work/qx-printer-app/qx-printer-app.sock" "http://localhost/qx/printing" \
    > "$work/printing.html" ||
    fail "the web page of the printer's defaults does not load"
  for option in toner-save color-matching brightness sides media-source; do
    grep -q "name=\"$option\"" "$work/printing.html" || fail "the web page has no $option"
  done
  echo "ok   web page of defaults"
fi

# The documents: a PDF of two A4 pages, a Letter PDF, a JPEG of the first A4
# page, a PWG raster of both A4 pages (600 dpi sRGB), a broken PDF; and the
# renderings the previews are compared with.
dpi=50
qx_job_documents "$work" $dpi
gsrun() { gs -q -dSAFER -dNOPAUSE -dBATCH "$@"; }
gsrun -sDEVICE=jpeg -r150 -dLastPage=1 -sOutputFile="$work/a4.jpg" "$work/a4.pdf"
gsrun -sDEVICE=pwgraster -r600 -dcupsColorSpace=19 -dcupsBitsPerColor=8 -sPAPERSIZE=letter \
  -dFIXEDMEDIA -sOutputFile="$work/letter.pwg" "$work/letter.pdf" 2>/dev/null
gsrun -sDEVICE=pwgraster -r600 -dcupsColorSpace=19 -dcupsBitsPerColor=8 -sPAPERSIZE=a4 \
  -dFIXEDMEDIA -sOutputFile="$work/a4.pwg" "$work/a4.pdf" 2>/dev/null
printf '%%PDF-1.4\n1 0 obj << /Type /Catalog broken\n' > "$work/broken.pdf"
# Raster documents that fail at their second page: a header the printer
# cannot take (16 bits a colour), and a page of another size (Letter after
# A4). Page 1 of a4.pwg stays as it is.
python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
def pages(path):
    data = open(path, 'rb').read()
    assert data[:4] == b'RaS2', path
    at, found = 4, []
    while at < len(data):
        header = data[at:at + 1796]
        width, height = struct.unpack('>II', header[372:380])
        pixel = struct.unpack('>I', header[388:392])[0] // 8
        end = at + 1796
        lines = 0
        while lines < height:        # each line: its repeat count, then runs of pixels
            lines += data[end] + 1
            end += 1
            x = 0
            while x < width:
                count = data[end]
                end += 1
                if count < 128:
                    x += count + 1
                    end += pixel
                else:
                    x += 257 - count
                    end += (257 - count) * pixel
        found.append(data[at:end])
        at = end
    return found
a4, letter = pages(work + '/a4.pwg'), pages(work + '/letter.pwg')
bad = bytearray(a4[1])
bad[384:388] = struct.pack('>I', 16)   # cupsBitsPerColor
open(work + '/bad-page2.pwg', 'wb').write(b'RaS2' + a4[0] + bytes(bad))
open(work + '/mixed-sizes.pwg', 'wb').write(b'RaS2' + a4[0] + letter[0])
PY

wait_job() { qx_wait_job "$uri" "$1"; }
submit() { qx_submit "$uri" "$@"; }

# Each job's output: stream valid, pages, the summary's fields, and (unless
# the reference is "-") the first preview against the rendering; the
# preview is the imaging area, its corner on the sheet from the printer's
# files.
QX_JOBVIEW=$jobview QX_COMPARE=$compare QX_CHECK_INF=$work/printers/QX7E/inf QX_CHECK_DPI=$dpi
ref() { if [ "$1" = - ]; then echo -; else echo "$work/$1"; fi; }

# A colour raster printed monochrome is made grey by the pipeline, not by
# the renderer: its bound is wider than the grey rendering's.
# name | file | format | media | sides | colour | quality | copies | toner-save |
#   pages | reference | patterns the summary must have [| max=N]
jobs_table=(
  "pdf-a4|a4.pdf|application/pdf|iso_a4_210x297mm|one-sided|color|5|1|off|2|a4-ref1.png|page 1: A4,|simplex|fine class, colour|source auto"
  "pdf-letter-normal|letter.pdf|application/pdf|na_letter_8.5x11in|one-sided|auto|4|1|off|2|letter-ref1.png|page 1: Letter,|normal class"
  "pdf-mono-short|a4.pdf|application/pdf|iso_a4_210x297mm|two-sided-short-edge|monochrome|5|1|off|2|a4-ref1.png|duplex short edge|monochrome, planes with ink: K$"
  "pdf-copies|a4.pdf|application/pdf|iso_a4_210x297mm|one-sided|auto|4|2|off|4|a4-ref1.png|normal class"
  "pdf-toner-save|a4.pdf|application/pdf|iso_a4_210x297mm|one-sided|auto|5|1|on|2|a4-ref1.png|ECONOPRINT=ON|max=40"
  "jpeg-a4|a4.jpg|image/jpeg|iso_a4_210x297mm|one-sided|color|5|1|off|1|-|page 1: A4,|colour"
  "jpeg-letter-mono|a4.jpg|image/jpeg|na_letter_8.5x11in|one-sided|monochrome|4|1|off|1|-|page 1: Letter,|monochrome|normal class"
  "jpeg-copies|a4.jpg|image/jpeg|iso_a4_210x297mm|one-sided|auto|4|2|off|2|-|page 2: A4,"
  "pwg-copies-mono|a4.pwg|image/pwg-raster|iso_a4_210x297mm|one-sided|monochrome|4|2|off|4|a4-ref1.png|page 4: A4,|monochrome|normal class|max=16"
  "pwg-a4-duplex|a4.pwg|image/pwg-raster|iso_a4_210x297mm|two-sided-long-edge|color|5|1|off|2|a4-ref1.png|page 1: A4,|duplex long edge|fine class, colour"
)
for row in "${jobs_table[@]}"; do
  IFS='|' read -r -a f <<< "$row"
  name=${f[0]}
  id=$(submit "$name" "$work/${f[1]}" "${f[2]}" "${f[3]}" "${f[4]}" "${f[5]}" "${f[6]}" "${f[7]}" "${f[8]}")
  [ -n "$id" ] || fail "$name: Print-Job gave no job id"
  state=$(wait_job "$id")
  [ "$state" = completed ] || fail "$name: job $id ended $state"
  qx_check_job "$name" "$work/out/$name.prn" "${f[9]}" "$(ref "${f[10]}")" "${f[@]:11}"
done

# A cancelled job ends cancelled, at once: a long job is cancelled while it
# renders or prints. Copies are packed from the pages' kept coded lines, a
# few milliseconds each, so the job asks for the most a job may have (999
# copies of two pages: seconds of printing).
id=$(submit cancelled "$work/a4.pdf" application/pdf iso_a4_210x297mm one-sided auto 5 999 off)
[ -n "$id" ] || fail "cancelled: Print-Job gave no job id"
sleep 1
qx_cancel "$uri" "$id" ||
  fail "cancelled: Cancel-Job was refused"
state=$(wait_job "$id")
[ "$state" = canceled ] || fail "cancelled: job $id ended $state"
echo "ok   cancelled"

# A broken PDF aborts its job; the server keeps serving. (A truncated raster
# aborts too, but only once PAPPL's read of the streamed document times out.)
id=$(submit broken "$work/broken.pdf" application/pdf iso_a4_210x297mm one-sided auto 5 1 off)
[ -n "$id" ] || fail "broken: Print-Job gave no job id"
state=$(wait_job "$id")
[ "$state" = aborted ] || fail "broken: job $id ended $state, not aborted"
message=$(qx_job_attr "$uri" "$id" job-state-message)
case $message in *"cannot be read"*) ;; *) fail "broken: job message is '$message'" ;; esac
ipptool -t -T 20 -d user=e2e "$uri" "$tests/printer_attributes.test" > /dev/null ||
  fail "the server does not answer after the broken job"
echo "ok   broken PDF: aborted"

# A raster document that fails at its second page: the first page has
# reached the printer by then (pages print as they come), so the job ends
# aborted with the failed page named and the first page printed whole in a
# complete stream; before, such a job printed nothing.
for row in "bad-page2|page 2 has a header" "mixed-sizes|Page 2 is Letter; the job's pages are A4"; do
  name=${row%%|*} cause=${row#*|}
  id=$(submit "$name" "$work/$name.pwg" image/pwg-raster iso_a4_210x297mm one-sided color 5 1 off)
  [ -n "$id" ] || fail "$name: Print-Job gave no job id"
  state=$(wait_job "$id")
  [ "$state" = aborted ] || fail "$name: job $id ended $state, not aborted"
  message=$(qx_job_attr "$uri" "$id" job-state-message)
  case $message in *"$cause"*"1 page was printed before"*) ;; *) fail "$name: job message is '$message'" ;; esac
  qx_check_job "$name" "$work/out/$name.prn" 1 "$work/a4-ref1.png" "page 1: A4,"
done

# The shutdown sub-command is answered at once; the server may take its
# time to end (idle connections), so the exit trap ends it if need be.
"$app" shutdown > /dev/null 2>&1 || fail "the shutdown sub-command failed"
for _ in $(seq 30); do kill -0 "$QX_SERVER_PID" 2>/dev/null || break; sleep 0.1; done
echo "all ${#jobs_table[@]} jobs, the attribute check, the cancelled job and the broken documents passed"
