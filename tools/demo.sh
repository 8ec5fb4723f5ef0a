#!/usr/bin/env bash
# The main job on the bundled sample printer QX7E: builds the programs,
# draws A4 sample pages at the printer's raster size, runs rasterfilter in
# the normal class (a four-page colour job) and in the fine class, and checks
# and previews both jobs with qxjobview. Everything lands in demo-out/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# QX_DEMO_BUILD names another build directory (default build/release).
bin=${QX_DEMO_BUILD:-build/release}
bash tools/install_deps.sh
cmake -S . -B "$bin" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$bin" -j"$(nproc)" --target rasterfilter qxtestchart qxjobview

printer=printers/QX7E
out=demo-out
rm -rf "$out"
mkdir -p "$out/normal" "$out/fine"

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

run_job() {  # class, pages
  local class=$1 pages=$2
  echo "== rasterfilter, $class class: $pages"
  QX_PRINTERS_DIR="$root/printers" "$bin/filter/rasterfilter" \
    -pi "$printer/inf/paperlist" -rc "$out/$class/qxQX7Erc" "$pages" \
    > "$out/$class/job.prn" 2> "$out/$class/rasterfilter.log"
  cat "$out/$class/rasterfilter.log"
  echo "== qxjobview, $class class"
  "$bin/tools/jobview/qxjobview" --out "$out/$class" "$out/$class/job.prn" \
    | tee "$out/$class/summary.txt"
}

run_job normal "$out/pages.ppm"
run_job fine "$out/chart.ppm"

echo
echo "Done. In $root/$out:"
echo "  pages.ppm, chart.ppm        the sample pages (P6)"
echo "  normal/job.prn              four-page colour job, normal class"
echo "  fine/job.prn                one-page colour job, fine class"
echo "  */page<N>.png               previews of the printed pages (75 dpi)"
echo "  */summary.txt, */rasterfilter.log"
