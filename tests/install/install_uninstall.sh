#!/usr/bin/env bash
# "cmake --install" into a staging folder (DESTDIR), twice, then the
# uninstall target: the second install keeps an edited rc file and its
# screens (the shipped rc goes beside it as .dist), and the uninstall leaves
# no file of the install behind, the qxprintconf_<printer> link and the
# screens included.
#   install_uninstall.sh BUILD-DIR PREFIX BINDIR PRINTERS-ROOT SETTINGS-DIR PPD-DIR SERVERBIN
set -euo pipefail
build=$1 prefix=$2 bindir=$3 root=$4 settings=$5 ppddir=$6 serverbin=$7

work=$(mktemp -d "${TMPDIR:-/tmp}/qx_install.XXXXXX")
manifest="$build/install_manifest.txt"
# The build folder's own manifest (of a real install) is put back afterwards.
[ -e "$manifest" ] && cp -p "$manifest" "$work/manifest.saved"
cleanup() {
  rm -f "$manifest"
  [ -e "$work/manifest.saved" ] && cp -p "$work/manifest.saved" "$manifest"
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
dest="$work/root"
export DESTDIR="$dest"
rc="$dest$settings/qxQX7Erc"
lut="$dest$settings/lut"

cmake --install "$build" >"$work/install1.log" 2>&1 || { cat "$work/install1.log"; fail "first install"; }

for f in rasterfilter qxprintconf qxjobview qxditherfile qxppdgen qx-printer-app; do
  [ -x "$dest$bindir/$f" ] || fail "$bindir/$f not installed"
done
[ "$(readlink "$dest$bindir/qxprintconf_QX7E")" = qxprintconf ] || fail "no qxprintconf_QX7E link"
[ -x "$dest$serverbin/filter/rastertoqx" ] || fail "no CUPS filter"
[ -s "$dest$ppddir/QX7E.ppd" ] || fail "no PPD"
for f in qxQX7Efunc ImagingArea PaperDimension paperlist; do
  [ -s "$dest$root/QX7E/inf/$f" ] || fail "no $f"
done
cmp "$rc" "$(dirname "$0")/../../printers/QX7E/inf/qxQX7Erc" || fail "rc file not the shipped one"
nlut=$(find "$lut" -type f | wc -l)
[ "$nlut" -gt 0 ] || fail "no screens in $lut"
for page in man1/qxprintconf.1 man8/rastertoqx.8 man8/qx-printer-app.8; do
  [ -s "$dest$prefix/share/man/$page" ] || fail "no man page $page"
done
# The manifest's paths are without DESTDIR.
grep -qx "$bindir/qxprintconf_QX7E" "$manifest" || fail "link not in the manifest"
[ "$(grep -c "^$settings/lut/" "$manifest")" -eq "$nlut" ] || fail "screens not all in the manifest"

# An administrator's changes: a setting, and a tuned screen.
sed -i 's/^QXResolution=.*/QXResolution=Normal/' "$rc"
cp "$rc" "$work/rc.edited"
tuned=$(find "$lut" -type f | sort | head -n 1)
printf 'tuned' >"$tuned"

cmake --install "$build" >"$work/install2.log" 2>&1 || { cat "$work/install2.log"; fail "second install"; }
cmp "$rc" "$work/rc.edited" || fail "the second install overwrote the edited rc file"
cmp "$rc.dist" "$(dirname "$0")/../../printers/QX7E/inf/qxQX7Erc" || fail "no shipped rc as .dist"
[ "$(cat "$tuned")" = tuned ] || fail "the second install overwrote a tuned screen"
grep -q "Kept: $rc" "$work/install2.log" || fail "the install did not say it kept the rc file"
for f in "$rc" "$rc.dist" "$tuned" "$dest$bindir/qxprintconf_QX7E"; do
  grep -qx "${f#"$dest"}" "$manifest" || fail "$f not in the second manifest"
done

cmake --build "$build" --target uninstall >"$work/uninstall.log" 2>&1 ||
  { cat "$work/uninstall.log"; fail "uninstall"; }
left=$(find "$dest" ! -type d)
[ -z "$left" ] || fail "left after uninstall: $left"
for d in "$dest$root" "$dest$settings" "$dest$ppddir"; do
  [ ! -e "$d" ] || fail "folder $d left after uninstall"
done
[ ! -e "$manifest" ] || fail "the manifest outlived the uninstall"
echo "install, reinstall with kept settings, uninstall: ok ($nlut screens)"
