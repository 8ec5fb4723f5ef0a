# shellcheck shell=bash
# Shell functions that check a printer job in the end-to-end scripts and
# benchmarks (sourced; with tools/e2e_lib.sh for fail() and the work folder):
# the stream read back with qxjobview, the summary's fields, and the first
# page's preview against Ghostscript's rendering of the document.
#
#   source tools/job_check_lib.sh
#   QX_JOBVIEW=qxjobview          # the reader, set by the caller
#   qx_job_view NAME FILE [DPI]   # fails unless FILE is a non-empty, valid
#       stream; its summary in $QX_WORK/results/NAME/summary.txt (QX_SUMMARY),
#       the previews beside it at DPI (default 50; "none": no previews)
#   qx_job_expect NAME PATTERN...
#       every extended regular expression is in the summary; "pages=N"
#       stands for "^job: N page(s)"
#   qx_job_corner SIZE DPI        # "x y": the imaging area's corner on the
#       sheet of paper SIZE (A4, Letter, ...) in pixels at DPI, from the PPD
#       QX_CHECK_PPD or, when that is empty, the printer's files in the
#       folder QX_CHECK_INF (ImagingArea, PaperDimension)
#   qx_paper_geometry INF SIZE    # "raster_w raster_h sheet_w sheet_l left
#       bottom right top" of paper SIZE from the printer's files in INF: the
#       raster in pixels (paperlist), the sheet and its imaging area in points
#   qx_job_preview NAME REFERENCE [BOUND]
#       the mean error of the first preview against the rendering (the
#       grey one, "-grey" for "-ref" in its name, for a monochrome job) at
#       the imaging area's corner is within BOUND (12); prints the error.
#       Needs QX_COMPARE (png_mean_error)
#   qx_job_placed NAME REFERENCE X Y TOLERANCE MAX_ERROR
#       the first preview is found on the rendering within TOLERANCE pixels
#       of X Y, its mean error within MAX_ERROR and no ink of the rendering
#       missing; prints the verdict. Needs QX_PLACE_CHECK (png_place_check)
#   qx_check_job NAME FILE PAGES REFERENCE PATTERN... [max=N]
#       all of the above at QX_CHECK_DPI (50) for a job of PAGES pages; a
#       REFERENCE "-" skips the preview, max=N is its bound; prints "ok"
#   qx_job_documents DIR DPI      # the test document, two pages of colour
#       areas and text, as DIR/a4.pdf and DIR/letter.pdf, and Ghostscript's
#       renderings of their pages at DPI: DIR/a4-ref1.png, ... in colour and
#       DIR/a4-grey1.png, ... in grey
#   qx_job_stream [FILE]          # the job (FILE or standard input) without
#       its time line, for comparing two jobs

QX_JOBVIEW=${QX_JOBVIEW:-} QX_COMPARE=${QX_COMPARE:-} QX_PLACE_CHECK=${QX_PLACE_CHECK:-}
QX_CHECK_PPD=${QX_CHECK_PPD:-} QX_CHECK_INF=${QX_CHECK_INF:-} QX_CHECK_DPI=${QX_CHECK_DPI:-50}
QX_SUMMARY=

qx_job_view() {  # name file [dpi]
  local name=$1 file=$2 dpi=${3:-50} dir
  dir=$QX_WORK/results/$name
  mkdir -p "$dir"
  [ -s "$file" ] || fail "$name: no output in $file"
  local previews=(--out "$dir" --dpi "$dpi")
  [ "$dpi" != none ] || previews=(--no-png)
  QX_SUMMARY=$dir/summary.txt
  "$QX_JOBVIEW" "${previews[@]}" "$file" > "$QX_SUMMARY" 2> "$dir/jobview.err" ||
    fail "$name: qxjobview finds the stream invalid: $(head -3 "$dir/jobview.err")"
}

qx_job_expect() {  # name pattern...
  local name=$1 pattern
  shift
  for pattern in "$@"; do
    case $pattern in
      pages=*)
        grep -q "^job: ${pattern#pages=} page(s)" "$QX_SUMMARY" ||
          fail "$name: expected ${pattern#pages=} pages: $(grep '^job:' "$QX_SUMMARY")" ;;
      *)
        grep -qE -- "$pattern" "$QX_SUMMARY" || fail "$name: no '$pattern' in: $(cat "$QX_SUMMARY")" ;;
    esac
  done
}

qx_job_corner() {  # size dpi
  if [ -n "$QX_CHECK_PPD" ]; then
    awk -v size="$1" -v dpi="$2" '
      $1 == "*ImageableArea" && index($2, size "/") == 1 { split($0, q, "\""); split(q[2], a, " "); left = a[1]; top = a[4]; area = 1 }
      $1 == "*PaperDimension" && index($2, size "/") == 1 { split($0, q, "\""); split(q[2], d, " "); len = d[2]; dim = 1 }
      END { if (!area || !dim) exit 1; printf "%d %d", left * dpi / 72 + 0.5, (len - top) * dpi / 72 + 0.5 }' \
      "$QX_CHECK_PPD"
  else
    awk -v size="$1:" -v dpi="$2" '
      FILENAME ~ /ImagingArea$/ && $1 == size { left = $2; top = $5; area = 1 }
      FILENAME ~ /PaperDimension$/ && $1 == size { len = $3; dim = 1 }
      END { if (!area || !dim) exit 1; printf "%d %d", left * dpi / 72 + 0.5, (len - top) * dpi / 72 + 0.5 }' \
      "$QX_CHECK_INF/ImagingArea" "$QX_CHECK_INF/PaperDimension"
  fi
}

qx_paper_geometry() {  # inf size
  awk -v size="$2:" '
    FILENAME ~ /paperlist$/ && $1 == size { raster = $2 " " $3 }
    FILENAME ~ /PaperDimension$/ && $1 == size { sheet = $2 " " $3 }
    FILENAME ~ /ImagingArea$/ && $1 == size { area = $2 " " $3 " " $4 " " $5 }
    END { if (raster == "" || sheet == "" || area == "") exit 1; print raster, sheet, area }' \
    "$1/paperlist" "$1/PaperDimension" "$1/ImagingArea"
}

qx_job_preview() {  # name reference [bound]
  local name=$1 ref=$2 bound=${3:-12} dir size corner err
  dir=$(dirname "$QX_SUMMARY")
  if grep -q "monochrome" "$QX_SUMMARY"; then
    local base=${ref##*/}
    ref=${ref%/*}/${base/-ref/-grey}
  fi
  size=$(sed -n 's/^page 1: \([^,]*\),.*/\1/p' "$QX_SUMMARY")
  corner=$(qx_job_corner "$size" "$QX_CHECK_DPI") || fail "$name: no imaging area for paper '$size'"
  # shellcheck disable=SC2086
  err=$("$QX_COMPARE" "$dir/page1.png" "$ref" "$bound" $corner) ||
    fail "$name: preview differs from the page (mean error $err)"
  echo "$err"
}

qx_job_placed() {  # name reference x y tolerance max-error
  local verdict
  verdict=$("$QX_PLACE_CHECK" "$(dirname "$QX_SUMMARY")/page1.png" "$2" "$3" "$4" "$5" "$6") ||
    fail "$1: preview not where the document lies: $verdict"
  echo "$verdict"
}

qx_check_job() {  # name file pages reference patterns... [max=N]
  local name=$1 file=$2 pages=$3 ref=$4 pattern bound=12 err=-
  shift 4
  local patterns=("pages=$pages")
  for pattern in "$@"; do
    case $pattern in max=*) bound=${pattern#max=} ;; *) patterns+=("$pattern") ;; esac
  done
  qx_job_view "$name" "$file" "$QX_CHECK_DPI"
  qx_job_expect "$name" "${patterns[@]}"
  if [ "$ref" != - ]; then err=$(qx_job_preview "$name" "$ref" "$bound") || exit 1; fi
  echo "ok   $name: $(grep -c '^page' "$QX_SUMMARY") pages, mean error $err"
}

qx_job_documents() {  # dir dpi
  local dir=$1 dpi=$2 paper
  cat > "$dir/page.ps" <<'PS'
%!PS
/page {
  /Helvetica findfont 40 scalefont setfont
  1 0 0 setrgbcolor 60 560 200 180 rectfill
  0 0 1 setrgbcolor 300 560 200 180 rectfill
  0 0.6 0 setrgbcolor 60 120 440 120 rectfill
  0 setgray 60 420 moveto show
  0.5 setgray 60 300 moveto (grey text line) show
  showpage
} def
(Page one) page
(Page two) page
PS
  for paper in a4 letter; do
    gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sPAPERSIZE=$paper -dFIXEDMEDIA \
      -sOutputFile="$dir/$paper.pdf" "$dir/page.ps"
    gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=png16m -r"$dpi" -sOutputFile="$dir/$paper-ref%d.png" \
      "$dir/$paper.pdf"
    gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pnggray -r"$dpi" -sOutputFile="$dir/$paper-grey%d.png" \
      "$dir/$paper.pdf"
  done
}

qx_job_stream() {  # [file]
  LC_ALL=C sed '/^@PJL SET JOBTIME = /d' "$@"
}
