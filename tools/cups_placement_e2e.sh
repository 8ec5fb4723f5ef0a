#!/usr/bin/env bash
# Every kind of document placed where CUPS says, under a real CUPS (the
# private cupsd of tools/cups_lib.sh): a PNG, a JPEG, a PDF, a text file and
# a PostScript file printed with lp at each of A4, Letter and A5 that the
# printer's paper list has. CUPS's renderers send rasters of the whole
# imageable area (PDF, text, PostScript) and of an image's box only (PNG,
# JPEG). Each job's preview (the printer's imaging area) is found on
# Ghostscript's rendering of the document at the place CUPS gives it: the
# offset within 1 mm of the imaging area's corner, the mean error bounded,
# and no ink of the rendering inside the imaging area missing.
#
# Usage: cups_placement_e2e.sh --filter RASTERTOQX --ppd PPD --jobview QXJOBVIEW
#                              --check PNG_PLACE_CHECK --printers PRINTERS_DIR [--keep]
set -euo pipefail

filter= ppd= jobview= check= printers= keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --filter) filter=$2; shift 2 ;;
    --ppd) ppd=$2; shift 2 ;;
    --jobview) jobview=$2; shift 2 ;;
    --check) check=$2; shift 2 ;;
    --printers) printers=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "cups_placement_e2e: unknown argument $1" >&2; exit 2 ;;
  esac
done
# shellcheck source=tools/cups_lib.sh
source "$(dirname "$0")/cups_lib.sh"
# shellcheck source=tools/job_check_lib.sh
source "$(dirname "$0")/job_check_lib.sh"
qx_need_tools cups_placement_e2e cupsd lpadmin lp lpstat cupsfilter gs
QX_KEEP=$keep
qx_init qxcupsplace
work=$QX_WORK

mkdir -p "$work/out" "$work/results"
chmod 777 "$work/out"
cp -r "$printers" "$work/printers"
chmod -R a+rX "$work/printers"
qx_cupsd_setup "$work" --filter "$filter" --model "$ppd" --env QX_PRINTERS_DIR="$work/printers"

# Previews and renderings at 72 dpi: a pixel is a point. An offset within
# 2 pixels is within 0.71 mm.
dpi=72
tolerance=2
max_error=12
QX_JOBVIEW=$jobview QX_PLACE_CHECK=$check QX_CHECK_PPD=$ppd
printer=$(sed -n 's/^\*QXPrinter: *"\(.*\)"/\1/p' "$ppd")
[ -n "$printer" ] || fail "the PPD names no printer (*QXPrinter)"
papers=()
for paper in A4 Letter A5; do
  if grep -q "^$paper:" "$printers/$printer/inf/paperlist"; then
    papers+=("$paper")
  else
    echo "skip $paper: not in the paper list of $printer"
  fi
done
[ ${#papers[@]} -gt 0 ] || fail "none of A4, Letter, A5 is in the paper list of $printer"

# A paper's sheet and imageable area from the PPD: "width length left bottom right top".
paper_geometry() {  # paper
  awk -v key="$1" '
    $1 == "*PaperDimension" && index($2, key "/") == 1 { split($0, q, "\""); dim = q[2] }
    $1 == "*ImageableArea" && index($2, key "/") == 1 { split($0, q, "\""); area = q[2] }
    END { if (dim == "" || area == "") exit 1; print dim, area }' "$ppd"
}

gs_run() { gs -q -dSAFER -dNOPAUSE -dBATCH "$@"; }
docs=$work/docs
mkdir -p "$docs"

# The drawings. An image: a red frame along its edges and two blocks. A
# page: a frame 2 to 6 points inside the imageable area, blocks and text.
cat > "$docs/draw.ps" <<'PS'
/drawimage {  % width height
  /h exch def /w exch def
  1 0 0 setrgbcolor 0 0 w h rectfill
  1 1 1 setrgbcolor 6 6 w 12 sub h 12 sub rectfill
  0 0 1 setrgbcolor w 0.15 mul h 0.15 mul w 0.35 mul h 0.3 mul rectfill
  0 0.6 0 setrgbcolor w 0.55 mul h 0.6 mul w 0.3 mul h 0.25 mul rectfill
} def
/drawpage {  % width length left bottom right top
  /t exch def /r exch def /b exch def /l exch def /len exch def /w exch def
  0.8 0 0.4 setrgbcolor 4 setlinewidth
  l 4 add b 4 add r l sub 8 sub t b sub 8 sub rectstroke
  0 0 1 setrgbcolor w 0.15 mul len 0.55 mul w 0.3 mul len 0.2 mul rectfill
  0 0.6 0 setrgbcolor w 0.55 mul len 0.1 mul w 0.3 mul len 0.15 mul rectfill
  /Helvetica findfont 30 scalefont setfont
  0 setgray w 0.15 mul len 0.4 mul moveto (Placed page) show
} def
PS
# A PostScript file of one page: the drawings, the page size, what to draw.
ps_file() {  # file width length commands
  { echo '%!PS'; cat "$docs/draw.ps"; echo "<< /PageSize [$2 $3] >> setpagedevice"; echo "$4 showpage"; } > "$1"
}
# The images: a square PNG and a portrait JPEG at 100 dpi.
image_sizes=("png 288 288" "jpg 216 288")
for entry in "${image_sizes[@]}"; do
  read -r ext w h <<< "$entry"
  ps_file "$docs/image-$ext.ps" "$w" "$h" "$w $h drawimage"
done
gs_run -sDEVICE=png16m -r100 -sOutputFile="$docs/image.png" "$docs/image-png.ps"
gs_run -sDEVICE=jpeg -r100 -dJPEGQ=95 -sOutputFile="$docs/image.jpg" "$docs/image-jpg.ps"
printf 'Placed text, line one\nand line two of the text document\n\nThe end.\n' > "$docs/text.txt"

# Per paper: the documents in its size and Ghostscript's renderings of each
# at the place CUPS gives it on the sheet.
for paper in "${papers[@]}"; do
  read -r sw sl al ab ar at <<< "$(paper_geometry "$paper")" || fail "$paper: not in the PPD"
  dir=$docs/$paper
  mkdir -p "$dir"
  ps_file "$dir/doc.ps" "$sw" "$sl" "$sw $sl $al $ab $ar $at drawpage"
  gs_run -sDEVICE=pdfwrite -sOutputFile="$dir/doc.pdf" "$dir/doc.ps"
  gs_run -sDEVICE=png16m -r$dpi -sOutputFile="$dir/ref-ps.png" "$dir/doc.ps"
  gs_run -sDEVICE=png16m -r$dpi -sOutputFile="$dir/ref-pdf.png" "$dir/doc.pdf"
  # CUPS's image filter scales an image to the imageable area and centres it.
  for entry in "${image_sizes[@]}"; do
    read -r ext w h <<< "$entry"
    place=$(awk -v w="$w" -v h="$h" -v l="$al" -v b="$ab" -v r="$ar" -v t="$at" 'BEGIN {
      s = (r - l) / w; if ((t - b) / h < s) s = (t - b) / h
      printf "%.4f %.4f %.6f", l + (r - l - w * s) / 2, b + (t - b - h * s) / 2, s }')
    read -r x0 y0 scale <<< "$place"
    ps_file "$dir/ref-$ext.ps" "$sw" "$sl" "$x0 $y0 translate $scale $scale scale $w $h drawimage"
    gs_run -sDEVICE=png16m -r$dpi -sOutputFile="$dir/ref-$ext.png" "$dir/ref-$ext.ps"
  done
  # Text: the PDF that CUPS's text filter makes of it for this paper.
  cupsfilter -c "$work/etc/cups-files.conf" -p "$ppd" -m application/pdf -o media="$paper" \
    "$docs/text.txt" > "$dir/text.pdf" 2> "$dir/text.log" || fail "$paper: texttopdf: $(tail -3 "$dir/text.log")"
  gs_run -sDEVICE=png16m -r$dpi -sOutputFile="$dir/ref-txt.png" "$dir/text.pdf"
done

qx_cupsd_start "$work"
lpadmin -p qx -E -v "file://$work/out/job.prn" -P "$ppd" -o printer-error-policy=abort-job
lpstat -p qx > /dev/null || fail "queue qx was not made"

# The PNG first: it is the page the imaging area alone would misplace most.
count=0
for paper in "${papers[@]}"; do
  # The imaging area's corner on the rendering.
  offset=$(qx_job_corner "$paper" $dpi) || fail "$paper: not in the PPD"
  for doc in png:image.png jpg:image.jpg pdf:$paper/doc.pdf txt:text.txt ps:$paper/doc.ps; do
    kind=${doc%%:*} file=$docs/${doc#*:} name=$kind-$paper
    qx_cups_print "$name" "$work/out/job.prn" qx -o media="$paper" -o QXResolution=Normal "$file"
    id=$QX_CUPS_JOB
    qx_job_view "$name" "$work/out/job.prn" $dpi
    cp "$work/out/job.prn" "$(dirname "$QX_SUMMARY")/job.prn"
    qx_job_expect "$name" "^page 1: $paper,"
    # shellcheck disable=SC2086
    verdict=$(qx_job_placed "$name" "$docs/$paper/ref-$kind.png" $offset $tolerance $max_error) || exit 1
    # A raster CUPS placed needs no warning.
    warnings=$(qx_cups_job_log "$id" | grep -E "^W |rastertoqx.*WARNING" || true)
    [ -z "$warnings" ] || fail "$name: warnings logged: $warnings"
    echo "ok   $name: $(qx_cups_job_log "$id" | sed -n 's/.*raster \([0-9x]*\) taken as \([^;]*\);.*/raster \1 taken as \2/p' | head -1); $verdict"
    count=$((count + 1))
  done
done
echo "all $count documents placed where CUPS says"
