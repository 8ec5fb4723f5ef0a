#!/usr/bin/env bash
# End-to-end run of how the settings of a CUPS queue combine, under a
# private cupsd (tools/cups_lib.sh): a queue made with lpadmin -m from the
# PPD as lpinfo -m lists it, and each job's printer stream read back with
# qxjobview. Checked, in order:
#   - a plain lp prints with the rc file's settings;
#   - qxprintconf changes the rc file: the next plain lp prints with it
#     (class, media type, duplex, which the PPD leaves to the rc file);
#   - lpadmin -o X-default=Y on the queue: the next plain lp prints with it
#     while the other settings still come from the rc file; a later
#     qxprintconf change of the same setting does not override the queue;
#     qxprintconf names the queue's own settings it cannot change;
#     lpadmin -o X-default=PrinterDefault gives the setting back to the rc
#     (Duplex too);
#   - a queue default changed in the queue's PPD only, as the CUPS web page
#     does it, is printed with;
#   - a job option wins over the rc file and the queue;
#   - a value the printer does not take, as a job option and as a queue
#     default: a WARNING in the job's log naming it, the job printed with
#     the setting it had.
#
# Usage: cups_settings_e2e.sh --filter RASTERTOQX --ppd PPD --jobview QXJOBVIEW
#                             --printconf QXPRINTCONF --printers PRINTERS_DIR [--keep]
set -euo pipefail

filter= ppd= jobview= printconf= printers= keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --filter) filter=$2; shift 2 ;;
    --ppd) ppd=$2; shift 2 ;;
    --jobview) jobview=$2; shift 2 ;;
    --printconf) printconf=$2; shift 2 ;;
    --printers) printers=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "cups_settings_e2e: unknown argument $1" >&2; exit 2 ;;
  esac
done
# shellcheck source=tools/cups_lib.sh
source "$(dirname "$0")/cups_lib.sh"
# shellcheck source=tools/job_check_lib.sh
source "$(dirname "$0")/job_check_lib.sh"
qx_need_tools cups_settings_e2e cupsd lpadmin lp lpstat lpinfo gs
QX_KEEP=$keep QX_JOBVIEW=$jobview
qx_init qxcupsset
work=$QX_WORK

# The printers root the filter reads (through cupsd's SetEnv) and
# qxprintconf changes, as on an installed system where both use one.
cp -r "$printers" "$work/printers"
chmod -R a+rX "$work/printers"
rc=$work/printers/QX7E/inf/qxQX7Erc
ln -s "$(realpath "$printconf")" "$work/qxprintconf_QX7E"
qxprintconf() { QX_PRINTERS_DIR=$work/printers "$work/qxprintconf_QX7E" "$@" > /dev/null ||
                  fail "qxprintconf_QX7E $*"; }
mkdir -p "$work/out" "$work/results"
chmod 777 "$work/out"
# The sanitizer settings of the build under test reach the filter too.
env_args=(--env QX_PRINTERS_DIR="$work/printers")
[ -z "${ASAN_OPTIONS:-}" ] || env_args+=(--env ASAN_OPTIONS="$ASAN_OPTIONS")
[ -z "${UBSAN_OPTIONS:-}" ] || env_args+=(--env UBSAN_OPTIONS="$UBSAN_OPTIONS")
qx_cupsd_setup "$work/cups" --filter "$filter" --model "$ppd" "${env_args[@]}"
qx_cupsd_start "$work/cups"

ppd_name=quentax/$(basename "$ppd")
lpinfo -m 2>/dev/null | grep -q "^$ppd_name " || fail "lpinfo -m does not list $ppd_name"
lpadmin -p qx -E -v "file://$work/out/job.prn" -m "$ppd_name" -o printer-error-policy=abort-job \
  2> "$work/lpadmin.err" || fail "lpadmin -m $ppd_name: $(cat "$work/lpadmin.err")"

# One A4 page.
cat > "$work/page.ps" <<'PS'
%!PS
0.2 0.4 0.8 setrgbcolor 60 120 440 600 rectfill showpage
PS
gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sPAPERSIZE=a4 -dFIXEDMEDIA \
   -sOutputFile="$work/page.pdf" "$work/page.ps"

# Prints the page with lp and the given options; the job's summary by
# qxjobview goes to $work/results/NAME/summary.txt, its log lines to
# $work/results/NAME.log.
print_job() {  # name lp-options...
  local name=$1; shift
  qx_cups_print "$name" "$work/out/job.prn" qx "$@" "$work/page.pdf"
  qx_job_view "$name" "$work/out/job.prn" none
  qx_cups_job_log "$QX_CUPS_JOB" > "$work/results/$name.log"
}
# The summary of the last job has every pattern.
expect() {  # name patterns...
  qx_job_expect "$@"
  echo "ok   $1"
}

# The rc file as shipped.
print_job shipped
expect shipped "fine class" 'media "dRegular"' "simplex" "ECONOPRINT=OFF"

# The rc file changed with qxprintconf reaches the queue.
qxprintconf -reso Normal -md Thick -duplex DuplexNoTumble
grep -q "^QXResolution=Normal" "$rc" || fail "qxprintconf did not write the rc file"
print_job rc-changed
expect rc-changed "normal class" 'media "dThick"' "duplex long edge"

# The queue's default set with lpadmin -o goes over the rc file's; the
# rest still comes from the rc file.
lpadmin -p qx -o QXResolution-default=Fine -o TonerSaveMode-default=ON
print_job queue-default
expect queue-default "fine class" "ECONOPRINT=ON" 'media "dThick"' "duplex long edge"
# qxprintconf does not override the queue's own choice, and says so...
note=$(QX_PRINTERS_DIR=$work/printers "$work/qxprintconf_QX7E" -reso Normal -ts OFF) ||
  fail "qxprintconf_QX7E -reso Normal -ts OFF"
grep -q "^Note: CUPS queue qx sets QXResolution itself (QXResolution=Fine)" <<< "$note" &&
  grep -q "^Note: CUPS queue qx sets TonerSaveMode itself (TonerSaveMode=ON)" <<< "$note" ||
  fail "qxprintconf does not name the queue's own settings: $note"
print_job queue-over-rc
expect queue-over-rc "fine class" "ECONOPRINT=ON"
# ...until the queue hands the setting back to the rc file.
lpadmin -p qx -o QXResolution-default=PrinterDefault
print_job queue-back-to-rc
expect queue-back-to-rc "normal class" "ECONOPRINT=ON"
# Duplex the same way, though its PPD choices are CUPS's.
lpadmin -p qx -o Duplex-default=None
note=$(QX_PRINTERS_DIR=$work/printers "$work/qxprintconf_QX7E" -duplex DuplexTumble) ||
  fail "qxprintconf_QX7E -duplex DuplexTumble"
grep -q "^Note: CUPS queue qx sets QXDuplex itself (Duplex=None)" <<< "$note" ||
  fail "qxprintconf does not name the queue's Duplex: $note"
print_job queue-duplex
expect queue-duplex "simplex"
lpadmin -p qx -o Duplex-default=PrinterDefault
print_job duplex-back-to-rc
expect duplex-back-to-rc "duplex short edge"

# A default changed in the queue's PPD only, as the CUPS web page does.
lpadmin -p qx -R TonerSaveMode-default
sed -e 's/^\*DefaultMediaType: .*/*DefaultMediaType: Glossy/' \
    -e 's/^\*DefaultTonerSaveMode: .*/*DefaultTonerSaveMode: PrinterDefault/' \
    "$work/cups/etc/ppd/qx.ppd" > "$work/web.ppd"
lpadmin -p qx -P "$work/web.ppd" 2>> "$work/lpadmin.err"
grep -q "^\*DefaultMediaType: Glossy" "$work/cups/etc/ppd/qx.ppd" || fail "the queue's PPD was not changed"
print_job web-default
expect web-default 'media "dGlossy"' "normal class" "ECONOPRINT=OFF"

# The job's options over both.
print_job job-option -o MediaType=Plain -o QXResolution=Fine -o sides=one-sided
expect job-option 'media "dRegular"' "fine class" "simplex"

# Values the printer does not take: named in a WARNING, the job printed
# with what it had.
print_job bad-job-value -o QXResolution=Ultra
expect bad-job-value "normal class"
grep -qE "^W .*QXResolution=Ultra is unknown" "$work/results/bad-job-value.log" ||
  fail "bad-job-value: no warning naming QXResolution=Ultra: $(grep -E '^[WE] ' "$work/results/bad-job-value.log")"
sed -e 's/^\*DefaultQXSkipBlank: .*/*DefaultQXSkipBlank: Sometimes/' \
    "$work/cups/etc/ppd/qx.ppd" > "$work/bad.ppd"
lpadmin -p qx -P "$work/bad.ppd" 2>> "$work/lpadmin.err"
print_job bad-queue-value
expect bad-queue-value 'media "dGlossy"' "normal class"
grep -qE "^W .*PPD default QXSkipBlank=Sometimes is unknown" "$work/results/bad-queue-value.log" ||
  fail "bad-queue-value: no warning naming QXSkipBlank=Sometimes: $(grep -E '^[WE] ' "$work/results/bad-queue-value.log")"
echo "ok   refused values named in the job's log"

echo "the rc file, the queue's defaults and the job's options combine as documented"
