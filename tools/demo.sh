#!/usr/bin/env bash
# The main job on the bundled sample printer QX7E: builds the programs,
# sets the printer up as an installation does (its files and the screens'
# dither-cache files written by qxditherfile), draws A4 sample pages at the
# printer's raster size, runs rasterfilter in the normal class (a four-page
# colour job) and in the fine class, and checks and previews both jobs with
# qxjobview. Everything lands in demo-out/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# QX_DEMO_BUILD names another build directory (default build/release).
bin=${QX_DEMO_BUILD:-build/release}
bash tools/install_deps.sh
cmake -S . -B "$bin" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$bin" -j"$(nproc)" --target rasterfilter qxtestchart qxjobview qxditherfile

out=demo-out
rm -rf "$out"
mkdir -p "$out/normal" "$out/fine" "$out/printers"

# The printer as installed: its files, and the dither-cache files of the
# screens in its lut/ folder, where the filter looks for them first.
cp -R printers/QX7E "$out/printers/"
printer=$out/printers/QX7E
echo "== screens: dither-cache files for $printer/inf/lut"
mkdir -p "$printer/inf/lut"
"$bin/tools/dither_cache/qxditherfile" "$printer/inf/lut" > "$out/qxditherfile.log"
echo "   $(wc -l < "$out/qxditherfile.log") files written"

# The raster size of A4 comes from the printer's paper list ("A4: width height").
read -r width height < <(awk '$1 == "A4:" { print $2, $3; exit }' "$printer/inf/paperlist")
if [ -z "${width:-}" ] || [ -z "${height:-}" ]; then
  echo "demo: no A4 entry in $printer/inf/paperlist" >&2
  exit 1
fi
echo "== sample pages: A4 at ${width} x ${height} pixels (600 dpi)"
"$bin/tools/testchart/qxtestchart" --size "${width}x${height}" \
  --kind chart,text,photo,ramps -o "$out/pages.ppm"
"$bin/tools/testchart/qxtestchart" --size "${width}x${height}" \
  --kind chart -o "$out/chart.ppm"

# rc files: the sample printer's defaults with the resolution class chosen.
sed 's/^QXResolution=.*/QXResolution=Normal/' "$printer/inf/qxQX7Erc" > "$out/normal/qxQX7Erc"
sed 's/^QXResolution=.*/QXResolution=Fine/' "$printer/inf/qxQX7Erc" > "$out/fine/qxQX7Erc"

# The filter's own lines, as a spooler's log would show them, then in plain
# words what they mean: which screens the job used. The filter says
# "Open LUT file <name> failed!" for each cache file it does not find, and
# then screens with the built-in matrices, the same ones the files hold.
run_job() {  # class, pages
  local class=$1 pages=$2
  local log=$out/$class/rasterfilter.log
  echo "== rasterfilter, $class class: $pages"
  QX_PRINTERS_DIR="$root/$out/printers" "$bin/filter/rasterfilter" \
    -pi "$printer/inf/paperlist" -rc "$out/$class/qxQX7Erc" "$pages" \
    > "$out/$class/job.prn" 2> "$log"
  grep -v -e '^INFO: Open LUT file .* failed!$' "$log" || true
  if grep -q -e '^INFO: Open LUT file .* failed!$' "$log"; then
    echo "   screens: no screen cache files, so the built-in screens were used" \
         "(the same screens; see $log)"
  elif grep -q -E 'LUT file|file header error|Dither (Cache Data|Type)|Data size in file|Read data error' "$log"; then
    echo "   screens: a screen cache file could not be used, so the built-in screens were used" \
         "(see $log)"
  else
    echo "   screens: from the cache files in $printer/inf/lut"
  fi
  echo "== qxjobview, $class class"
  "$bin/tools/jobview/qxjobview" --out "$out/$class" "$out/$class/job.prn" \
    | tee "$out/$class/summary.txt"
}

run_job normal "$out/pages.ppm"
run_job fine "$out/chart.ppm"

echo
echo "Done. In $root/$out:"
echo "  printers/QX7E              the sample printer as installed, with its lut/ files"
echo "  pages.ppm, chart.ppm        the sample pages (P6)"
echo "  normal/job.prn              four-page colour job, normal class"
echo "  fine/job.prn                one-page colour job, fine class"
echo "  */page<N>.png               previews of the printed pages (75 dpi)"
echo "  */summary.txt, */rasterfilter.log"
