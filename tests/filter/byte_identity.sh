#!/usr/bin/env bash
# Whole-job identity: runs rasterfilter over a matrix of settings, page kinds
# and paper sizes and compares a digest of each job (standard output with the
# JOBTIME value masked, standard error, exit status) with the recorded table.
#   byte_identity.sh BUILD_DIR SOURCE_DIR [--record]
# With --record the table is written anew instead of compared.
set -euo pipefail
build=$1
src=$2
mode=${3:-check}
table="$src/tests/filter/byte_identity.table"
filter="$build/filter/rasterfilter"
chart="$build/tools/testchart/qxtestchart"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sample printer with every raster a tenth of its size: the paper sizes,
# areas and functions stay the sample's, the pages stay small.
mkdir -p "$work/printers"
cp -r "$src/printers/QX7E" "$work/printers/"
awk 'NR == 1 { print; next } { printf "%s %d %d\n", $1, int($2 / 10), int($3 / 10) }' \
  "$src/printers/QX7E/inf/paperlist" > "$work/printers/QX7E/inf/paperlist"
rcbase="$src/printers/QX7E/inf/qxQX7Erc"

size_of() {  # page size key -> "WIDTHxHEIGHT" of the scaled raster
  awk -v k="$1:" '$1 == k { printf "%dx%d", $2, $3; exit }' "$work/printers/QX7E/inf/paperlist"
}

white_page() {  # WIDTH HEIGHT [inked last byte]
  printf 'P6\n%d %d\n255\n' "$1" "$2"
  local n=$(($1 * $2 * 3))
  if [ "${3:-}" = inked ]; then
    head -c $((n - 1)) /dev/zero | tr '\0' '\377'
    printf '\200'
  else
    head -c "$n" /dev/zero | tr '\0' '\377'
  fi
}

results="$work/results"
: > "$results"

# run NAME PAGES SETTING...   (SETTING is Name=Value, replacing the rc line)
run() {
  local name=$1 pages=$2
  shift 2
  local rc="$work/$name.rc"
  cp "$rcbase" "$rc"
  local kv
  for kv in "$@"; do
    sed -i "s/^${kv%%=*}=.*/$kv/" "$rc"
  done
  local status=0
  QX_PRINTERS_DIR="$work/printers" "$filter" -pi "$work/printers/QX7E/inf/paperlist" \
    -rc "$rc" "$pages" > "$work/out" 2> "$work/err" || status=$?
  local out err
  out=$(sed -E 's/^(@PJL SET JOBTIME = ")[0-9]{14}"/\1MASKED"/' "$work/out" | sha256sum | cut -c1-64)
  err=$(sha256sum < "$work/err" | cut -c1-64)
  echo "$name $status $out $err" >> "$results"
}

a4=$(size_of A4)
"$chart" --size "$a4" --kind chart,text,photo -o "$work/a4x3.ppm"
"$chart" --size "$a4" --kind photo --seed 7 -o "$work/a4photo.ppm"
w=${a4%x*}
h=${a4#*x}
{ "$chart" --size "$a4" --kind chart; white_page "$w" "$h"; white_page "$w" "$h" inked;
  "$chart" --size "$a4" --kind text; } > "$work/blanks.ppm"
head -c $(($(stat -c %s "$work/a4photo.ppm") / 2)) "$work/a4photo.ppm" > "$work/short.ppm"

run default "$work/a4x3.ppm"
run normal "$work/a4x3.ppm" QXResolution=Normal
run mono-normal "$work/a4x3.ppm" QXResolution=Normal QXMonoColor=Mono
run mono-fine "$work/a4x3.ppm" QXMonoColor=Mono
run fullcolor "$work/a4photo.ppm" QXMonoColor=FullColor
run tonersave-normal "$work/a4x3.ppm" QXResolution=Normal TonerSaveMode=ON
run tonersave-fine "$work/a4x3.ppm" TonerSaveMode=ON
run copies-uncollated "$work/a4x3.ppm" Copies=3 Collate=OFF
run copies-collated "$work/a4x3.ppm" Copies=2 Collate=ON
run skipblank-on "$work/blanks.ppm" QXSkipBlank=ON
run skipblank-off "$work/blanks.ppm" QXResolution=Normal
run reverse "$work/a4x3.ppm" QXReverse=ON
run duplex-tumble "$work/a4x3.ppm" QXDuplex=DuplexTumble
run duplex-notumble "$work/a4x3.ppm" QXDuplex=DuplexNoTumble QXResolution=Normal
run duplex-reverse "$work/a4x3.ppm" QXDuplex=DuplexNoTumble QXReverse=ON
run adjust "$work/a4photo.ppm" Brightness=5 Contrast=-3 RedKey=2 GreenKey=-4 BlueKey=7 Saturation=-6
run adjust-mono "$work/a4photo.ppm" QXMonoColor=Mono Brightness=-7 Contrast=4
run vivid "$work/a4photo.ppm" QXColorMatching=Vivid QXResolution=Normal
run nomatching "$work/a4photo.ppm" QXColorMatching=None Saturation=3
run gray-black "$work/a4x3.ppm" QXGray=ON QXEnhanceBlkPrt=ON
run lesscurl "$work/a4photo.ppm" QXImproveOutput=QXLessPaperCurl
run fixintensity "$work/a4photo.ppm" QXImproveOutput=QXFixIntensity
run tray2-thick "$work/a4photo.ppm" InputSlot=Tray2 MediaType=Thick
run mptray-glossy "$work/a4photo.ppm" InputSlot=MPTray MediaType=Glossy TonerSaveMode=ON
run label "$work/a4photo.ppm" MediaType=Label InputSlot=Tray1
run envelope-manual "$work/a4photo.ppm" MediaType=Env InputSlot=Manual
run truncated "$work/short.ppm"
run empty /dev/null
for key in $(awk 'NR > 1 { sub(":", "", $1); print $1 }' "$work/printers/QX7E/inf/paperlist") \
           184x260mm 197x273mm; do
  size=$(size_of "$key")
  [ -n "$size" ] || size=$a4
  "$chart" --size "$size" --kind chart --seed 3 -o "$work/page.ppm"
  run "paper-$key" "$work/page.ppm" PageSize="$key" QXResolution=Normal
done

# Two full-size pages of the sample printer itself, whose raster height is the
# image height that the printer is told.
mkdir -p "$work/full"
cp -r "$src/printers/QX7E" "$work/full/"
full=$(awk '$1 == "A4:" { printf "%dx%d", $2, $3; exit }' "$src/printers/QX7E/inf/paperlist")
"$chart" --size "$full" --kind chart,photo -o "$work/full.ppm"
for class in Normal Fine; do
  cp "$rcbase" "$work/full.rc"
  sed -i "s/^QXResolution=.*/QXResolution=$class/" "$work/full.rc"
  status=0
  QX_PRINTERS_DIR="$work/full" "$filter" -pi "$work/full/QX7E/inf/paperlist" \
    -rc "$work/full.rc" "$work/full.ppm" > "$work/out" 2> "$work/err" || status=$?
  out=$(sed -E 's/^(@PJL SET JOBTIME = ")[0-9]{14}"/\1MASKED"/' "$work/out" | sha256sum | cut -c1-64)
  err=$(sha256sum < "$work/err" | cut -c1-64)
  echo "full-a4-$class $status $out $err" >> "$results"
done

if [ "$mode" = --record ]; then
  cp "$results" "$table"
  echo "recorded $(wc -l < "$results") jobs into $table"
  exit 0
fi
if diff "$table" "$results"; then
  echo "byte identity: $(wc -l < "$results") jobs as recorded"
else
  echo "byte identity: jobs differ from the recorded table (lines above: < recorded, > now)" >&2
  exit 1
fi
