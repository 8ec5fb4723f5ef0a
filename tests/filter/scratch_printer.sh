# Sourced by the rasterfilter scripts: the programs of the build, a scratch
# folder removed on exit, a failure counter, and the sample printer copied
# there with every raster of its paper list a tenth of its size (the paper
# sizes, areas and functions stay the sample's). Sets build, src, filter,
# chart, jobview, work, list (the paper list), w and h (the A4 raster) and
# QX_PRINTERS_DIR; fail MESSAGE counts a failure.
build=$1
src=$2
filter="$build/filter/rasterfilter"
chart="$build/tools/testchart/qxtestchart"
jobview="$build/tools/jobview/qxjobview"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

mkdir -p "$work/printers"
cp -r "$src/printers/QX7E" "$work/printers/"
list="$work/printers/QX7E/inf/paperlist"
awk 'NR == 1 { print; next } { printf "%s %d %d\n", $1, int($2 / 10), int($3 / 10) }' \
  "$src/printers/QX7E/inf/paperlist" > "$list.new" && mv "$list.new" "$list"
read -r w h < <(awk '$1 == "A4:" { print $2, $3; exit }' "$list")
export QX_PRINTERS_DIR="$work/printers"
