#!/usr/bin/env bash
# End-to-end run under a real CUPS: a private cupsd (own ServerRoot, spool,
# logs, a free localhost port, FileDevice) in the foreground as a child of
# this script, rastertoqx installed into a private server-bin folder next to
# CUPS's own filters and backends, the PPD in a private data folder where
# lpinfo -m must list it, a queue made from the PPD, and a table of
# PDF jobs printed with lp. Every job's output is checked with qxjobview:
# valid stream, page count, media size, tray, duplex, class, colour or mono,
# and the preview against a Ghostscript rendering of the same PDF. A quick
# cupsfilter run without the daemon comes first.
#
# Usage: cups_e2e.sh --filter RASTERTOQX --ppd PPD --jobview QXJOBVIEW
#                    --compare PNG_MEAN_ERROR --printers PRINTERS_DIR [--keep]
set -euo pipefail

filter= ppd= jobview= compare= printers= keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --filter) filter=$2; shift 2 ;;
    --ppd) ppd=$2; shift 2 ;;
    --jobview) jobview=$2; shift 2 ;;
    --compare) compare=$2; shift 2 ;;
    --printers) printers=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "cups_e2e: unknown argument $1" >&2; exit 2 ;;
  esac
done
# shellcheck source=tools/cups_lib.sh
source "$(dirname "$0")/cups_lib.sh"
# shellcheck source=tools/job_check_lib.sh
source "$(dirname "$0")/job_check_lib.sh"
qx_need_tools cups_e2e cupsd lpadmin lp lpstat lpinfo lpoptions cupsfilter gs
QX_KEEP=$keep
qx_init qxcups
work=$QX_WORK

# The private cupsd's folders: a server-bin with rastertoqx, the PPD as a
# model that lpinfo -m must list, and the printers root for the filter.
mkdir -p "$work/out" "$work/results"
chmod 777 "$work/out"
cp -r "$printers" "$work/printers"
chmod -R a+rX "$work/printers"
qx_cupsd_setup "$work" --filter "$filter" --model "$ppd" --env QX_PRINTERS_DIR="$work/printers"

# The pages: a PDF of two A4 pages and one of two Letter pages, and their
# renderings at the preview's resolution.
dpi=50
qx_job_documents "$work" $dpi

# Each job's output: the stream valid, its pages and summary fields, and
# the first preview against Ghostscript's rendering (grey for a monochrome
# job) within a bound, 12 unless the row says max=N (toner save prints
# lighter on purpose). The preview is the imaging area: its corner on the
# sheet from the PPD.
QX_JOBVIEW=$jobview QX_COMPARE=$compare QX_CHECK_PPD=$ppd QX_CHECK_DPI=$dpi

# Quick check without a daemon: cupsfilter with the PPD through rastertoqx.
# cupsfilter hands its filters a fixed environment, so for this run the
# filter's place holds a wrapper that adds the printers root.
cat > "$work/serverbin/filter/rastertoqx" <<WRAP
#!/bin/sh
QX_PRINTERS_DIR='$work/printers' exec '$work/rastertoqx' "\$@"
WRAP
install -m 0755 "$filter" "$work/rastertoqx"
cupsfilter -c "$work/etc/cups-files.conf" -p "$ppd" \
  -e -m printer/foo -o QXResolution=Normal "$work/a4.pdf" \
  > "$work/cupsfilter.prn" 2> "$work/cupsfilter.log" || fail "cupsfilter: $(tail -5 "$work/cupsfilter.log")"
qx_check_job cupsfilter "$work/cupsfilter.prn" 2 "$work/a4-ref1.png" "page 1: A4," "normal class"
install -m 0755 "$filter" "$work/serverbin/filter/rastertoqx"

# The daemon, in the foreground as our child.
qx_cupsd_start "$work"

# The installed PPD is offered as a driver, and a queue made from it by that
# name has the PPD's options.
ppd_name=quentax/$(basename "$ppd")
lpinfo -m > "$work/lpinfo.txt" 2> "$work/lpinfo.err" || fail "lpinfo -m: $(cat "$work/lpinfo.err")"
model_line=$(grep "^$ppd_name " "$work/lpinfo.txt") ||
  fail "lpinfo -m does not list $ppd_name: $(grep -c . "$work/lpinfo.txt") drivers listed"
echo "ok   lpinfo -m: $model_line"
lpadmin -p qxmodel -E -v "file:///dev/null" -m "$ppd_name" 2> "$work/lpadmin.err" ||
  fail "lpadmin -m $ppd_name: $(cat "$work/lpadmin.err")"
lpoptions -p qxmodel -l > "$work/lpoptions.txt" || fail "lpoptions -p qxmodel -l failed"
grep -q "^QXResolution/" "$work/lpoptions.txt" ||
  fail "queue qxmodel lacks the PPD's options: $(head -3 "$work/lpoptions.txt")"
echo "ok   queue from the model: $(wc -l < "$work/lpoptions.txt") options"
lpadmin -x qxmodel

lpadmin -p qx -E -v "file://$work/out/job.prn" -P "$ppd" -o printer-error-policy=abort-job
lpstat -p qx > /dev/null || fail "queue qx was not made"

# name | PDF | lp arguments | pages | patterns the summary must have [| max=N]
jobs_table=(
  "a4|a4|-o media=A4|2|page 1: A4,|simplex|fine class, colour|source auto"
  "letter|letter|-o media=Letter|2|page 1: Letter,"
  "duplex-long|a4|-o sides=two-sided-long-edge|2|duplex long edge"
  "duplex-short|a4|-o sides=two-sided-short-edge|2|duplex short edge"
  "mono|a4|-o print-color-mode=monochrome|2|monochrome, planes with ink: K$"
  "normal-class|a4|-o QXResolution=Normal|2|normal class"
  "fine-class|a4|-o print-quality=5|2|fine class"
  "toner-save|a4|-o TonerSaveMode=ON|2|ECONOPRINT=ON|max=40"
  "copies-collated|a4|-n 3 -o collate=true|6|copies 1"
  "copies-uncollated|a4|-n 3 -o collate=false|6|copies 1"
  "tray-media|a4|-o InputSlot=Tray2 -o MediaType=Thick|2|source tray 2|media \"dThick\""
)
for row in "${jobs_table[@]}"; do
  IFS='|' read -r -a fields <<< "$row"
  name=${fields[0]} pdf=${fields[1]} args=${fields[2]} pages=${fields[3]}
  # shellcheck disable=SC2086
  qx_cups_print "$name" "$work/out/job.prn" qx $args "$work/$pdf.pdf"
  cp "$work/out/job.prn" "$work/results/$name.prn"
  qx_check_job "$name" "$work/results/$name.prn" "$pages" "$work/$pdf-ref1.png" "${fields[@]:4}"
done
# A job cancelled while its third page is being printed: cupsd stops all
# its filters at once, so the raster may end inside the page before
# rastertoqx sees its own SIGTERM. Either way the job is cancelled, not
# failed: no error from the filter in the log, "Job cancelled" as its last
# word, and the stream it wrote so far ends properly.
cat > "$work/long.ps" <<'PS'
%!PS
/Helvetica findfont 40 scalefont setfont
1 1 12 {
  0.2 0.4 0.8 setrgbcolor 60 120 440 600 rectfill
  0 setgray 60 760 moveto (Page ) show 3 string cvs show
  showpage
} for
PS
gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sPAPERSIZE=a4 -dFIXEDMEDIA \
   -sOutputFile="$work/long.pdf" "$work/long.ps"
rm -f "$work/out/job.prn"
id=$(lp -d qx "$work/long.pdf" | sed -n 's/^request id is \(qx-[0-9]*\).*/\1/p')
[ -n "$id" ] || fail "cancel: lp gave no job id"
tag="[Job ${id#qx-}]"
for _ in $(seq 600); do
  grep -qF "$tag Printing page 3 " "$work/log/error_log" && break
  sleep 0.2
done
grep -qF "$tag Printing page 3 " "$work/log/error_log" || fail "cancel: job $id never reached page 3"
cancel "$id" || fail "cancel: cancel $id failed"
qx_cups_wait_job qx "$id" 60 || fail "cancel: job $id ended with errors or not within 60 s of cancel"
# The job counts as ended before the filter has; its last lines come then.
for _ in $(seq 150); do
  grep -qE "$(sed 's/[][]/\\&/g' <<< "$tag") PID [0-9]+ \(.*/rastertoqx\)" "$work/log/error_log" && break
  sleep 0.2
done
# cupsd logs a filter's ERROR line as "E [...] [Job N] text" and makes it
# the job's state message at level ERROR; its other lines are debug lines.
job_log=$(qx_cups_job_log "$id")
filter_errors=$(grep -E "^E |current level=ERROR" <<< "$job_log" || true)
[ -z "$filter_errors" ] || fail "cancel: errors logged for job $id: $filter_errors"
grep -qF "$tag Job cancelled" <<< "$job_log" || fail "cancel: rastertoqx did not say \"Job cancelled\""
qx_job_view cancel "$work/out/job.prn" none
echo "ok   cancel: job $id ended as cancelled; $(grep '^job:' "$QX_SUMMARY" | cut -d';' -f1)$(grep -q '^note:' "$QX_SUMMARY" && echo ', cut inside a page')"

echo "all ${#jobs_table[@]} CUPS jobs, a cancelled job and the cupsfilter run passed"
