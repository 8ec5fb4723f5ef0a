#!/usr/bin/env bash
# Runs cupstestppd on every PPD in a folder. With a filter program, the
# filter named by *cupsFilter2 is looked for in a staged server-bin folder
# holding that program; without one, the filter check is skipped.
# Usage: cupstestppd_all.sh PPD_DIR [FILTER]
set -euo pipefail
ppd_dir=$1
filter=${2:-}
shopt -s nullglob
ppds=("$ppd_dir"/*.ppd)
if [ ${#ppds[@]} -eq 0 ]; then
  echo "no PPD in $ppd_dir" >&2
  exit 1
fi
args=()
if [ -n "$filter" ]; then
  stage=$(mktemp -d "${TMPDIR:-/tmp}/qxppdtest.XXXXXX")
  trap 'rm -rf "$stage"' EXIT
  serverbin=$(cups-config --serverbin)
  mkdir -p "$stage$serverbin/filter"
  cp "$filter" "$stage$serverbin/filter/"
  args=(-R "$stage")
else
  args=(-I filters)
fi
status=0
for ppd in "${ppds[@]}"; do
  # -W translations: the PPD has English only; everything else must pass.
  if ! cupstestppd "${args[@]}" "$ppd"; then
    status=1
  fi
done
exit $status
