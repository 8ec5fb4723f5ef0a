#!/usr/bin/env bash
# The Debian packages as an administrator meets them, on this machine (as
# root): builds printer-driver-quentax and quentax-printer-app from this
# tree (dpkg-buildpackage, tests and benchmarks off), checks them with
# lintian (an error or a warning that is not overridden fails), installs them
# with apt, prints a PDF through the system cupsd to a queue made with
# "lpadmin -m" and the name "lpinfo -m" shows (a socket device on a loopback
# port this script listens on), checks the job with the package's qxjobview,
# changes the rc file with qxprintconf_QX7E and reinstalls the same version
# (the change must stay), prints again, then purges both packages and looks
# for anything of theirs left. The system cupsd is started when it does not
# run (systemd, else the init script) and stopped again afterwards; the
# queue, the packages and a service user that did not exist before are
# removed on every exit path.
#
# Usage: package_e2e.sh [--jobs N] [--keep]
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
jobs=4 keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --jobs) jobs=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "package_e2e: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ "$(id -u)" -eq 0 ] || { echo "package_e2e: run as root (it installs packages)" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive
# The system's cupsd, not a private one some caller points at.
unset CUPS_SERVER
PATH=$PATH:/usr/sbin:/sbin

bash "$src/tools/install_deps.sh"

work=$(mktemp -d /tmp/qx_package.XXXXXX)
chmod 755 "$work"
packages=(quentax-printer-app printer-driver-quentax)
queue="qx_package_$$"
listener_pid=
started_cupsd=
made_user=
step="start"

# Other package tools may hold dpkg's lock for a while: apt waits for it,
# and dpkg is run again until it gets it (5 minutes at most).
apt_lock=(-o DPkg::Lock::Timeout=300)
run_dpkg() {  # log dpkg-arguments...
  local log=$1; shift
  for _ in $(seq 300); do
    if dpkg "$@" </dev/null >"$log" 2>&1; then return 0; fi
    grep -q "locked by another process" "$log" || return 1
    sleep 1
  done
  return 1
}
installed() { dpkg-query -W -f '${db:Status-Status}' "$1" 2>/dev/null | grep -qx installed; }
system_cupsd_runs() { LC_ALL=C lpstat -h /run/cups/cups.sock -r 2>/dev/null | grep -q "is running"; }

stop_cupsd() {
  if [ -d /run/systemd/system ]; then
    systemctl stop cups.service cups.socket cups.path 2>/dev/null || true
  else
    /etc/init.d/cups stop >/dev/null 2>&1 || true
  fi
}

cleanup() {
  local status=$?
  set +e
  if [ -n "$listener_pid" ]; then
    kill "$listener_pid" 2>/dev/null
    wait "$listener_pid" 2>/dev/null
  fi
  if system_cupsd_runs && lpstat -h /run/cups/cups.sock -p "$queue" >/dev/null 2>&1; then
    cancel -h /run/cups/cups.sock -a "$queue" 2>/dev/null
    lpadmin -h /run/cups/cups.sock -x "$queue"
  fi
  if [ $status -ne 0 ]; then
    echo "package_e2e: FAILED at: $step" >&2
    [ -r /var/log/cups/error_log ] && grep -E "\[Job|rastertoqx" /var/log/cups/error_log | tail -20 >&2
  fi
  local kept_package=
  for pkg in "${packages[@]}"; do
    if dpkg-query -W "$pkg" >/dev/null 2>&1 && ! run_dpkg "$work/cleanup.log" --purge "$pkg"; then
      echo "package_e2e: could not purge $pkg: $(tail -n 2 "$work/cleanup.log")" >&2
      kept_package=1
    fi
  done
  [ -n "$started_cupsd" ] && stop_cupsd
  # The service user goes only with the packages that use it.
  if [ -n "$made_user" ] && [ -z "$kept_package" ]; then
    getent passwd qx-printer-app >/dev/null && userdel qx-printer-app 2>/dev/null
    getent group qx-printer-app >/dev/null && groupdel qx-printer-app 2>/dev/null
  fi
  if [ "$keep" = 1 ]; then echo "kept: $work" >&2; else rm -rf "$work"; fi
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() { echo "FAIL: $*" >&2; exit 1; }

for pkg in "${packages[@]}"; do
  if dpkg-query -W "$pkg" >/dev/null 2>&1; then
    echo "package_e2e: purging $pkg, left by an earlier run"
    run_dpkg "$work/purge-earlier.log" --purge "$pkg" || fail "cannot purge $pkg"
  fi
done
getent passwd qx-printer-app >/dev/null || made_user=1
# Whatever bears the packages' names outside /usr/local, before and after:
# what the purge leaves is the difference.
find_ours() {
  find /etc /usr /lib /var -xdev -not -path '/usr/local/*' -not -path '/var/cache/apt/*' \
       \( -iname '*quentax*' -o -name 'qx-printer-app*' -o -name 'qxprintconf*' \
          -o -name 'rastertoqx*' -o -name 'lprng_*_rcname' \) 2>/dev/null | sort
}
find_ours >"$work/ours.before"

# --- Build, from a copy of the tree (the .debs land beside it) ---
step="build"
mkdir -p "$work/src"
tar -C "$src" --exclude=./.git --exclude='./build*' --exclude='./obj-*' --exclude=./demo-out \
    --exclude=./debian/tmp --exclude=./debian/.debhelper -cf - . | tar -C "$work/src" -xf -
echo "package_e2e: dpkg-buildpackage -b -us -uc"
(cd "$work/src" && DEB_BUILD_OPTIONS="parallel=$jobs nocheck" dpkg-buildpackage -b -us -uc \
   </dev/null >"$work/build.log" 2>&1) || { tail -40 "$work/build.log" >&2; fail "the package build"; }
driver_deb=$(ls "$work"/printer-driver-quentax_*.deb)
app_deb=$(ls "$work"/quentax-printer-app_*.deb)
changes=$(ls "$work"/quentax-driver_*.changes)

step="lintian"
echo "package_e2e: lintian $(basename "$changes")"
lintian_status=0
lintian --display-info --fail-on error,warning "$changes" >"$work/lintian.txt" 2>&1 || lintian_status=$?
grep -v "running with root privileges" "$work/lintian.txt" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors or warnings"

# --- The system cupsd, then the packages ---
step="cupsd"
if ! system_cupsd_runs; then
  started_cupsd=1
  if [ -d /run/systemd/system ]; then
    systemctl start cups.service
  else
    /etc/init.d/cups start >/dev/null
  fi
  for _ in $(seq 100); do system_cupsd_runs && break; sleep 0.1; done
  system_cupsd_runs || fail "the system cupsd does not start"
fi

step="install"
echo "package_e2e: apt-get install $(basename "$driver_deb") $(basename "$app_deb")"
apt-get install -y -q "${apt_lock[@]}" "$driver_deb" "$app_deb" </dev/null >"$work/install.log" 2>&1 ||
  { tail -30 "$work/install.log" >&2; fail "apt-get install"; }
for pkg in "${packages[@]}"; do installed "$pkg" || fail "$pkg is not installed"; done
rc=/etc/quentax/QX7E/qxQX7Erc
[ -s "$rc" ] || fail "no rc file $rc"
nscreens=$(find /etc/quentax/QX7E/lut -type f | wc -l)
[ "$nscreens" -gt 0 ] || fail "the postinst wrote no screens"
getent passwd qx-printer-app >/dev/null || fail "no system user qx-printer-app"
TMPDIR=$work qx-printer-app drivers | grep -q '^qx7e ' || fail "qx-printer-app finds no printer model"
if [ -d /run/systemd/system ]; then
  systemctl is-active --quiet qx-printer-app || fail "the service did not start"
else
  echo "package_e2e: no systemd: the service is installed but not started"
fi

step="lpinfo"
lpinfo -h /run/cups/cups.sock -m | grep -i quentax | tee "$work/lpinfo.txt"
model=$(awk 'NR == 1 { print $1 }' "$work/lpinfo.txt")
[ -n "$model" ] || fail "lpinfo -m lists no Quentax PPD"

# --- A listener on a free loopback port stands in for the printer ---
port=
for _ in $(seq 50); do
  candidate=$((20000 + RANDOM % 20000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
done
[ -n "$port" ] || fail "no free port"
mkdir -p "$work/out"
python3 - "$port" "$work/out" <<'PY' &
import socket, sys, os
port, out = int(sys.argv[1]), sys.argv[2]
server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", port))
server.listen(4)
server.settimeout(600)  # ends by itself if nobody is left to stop it
n = 0
while True:
    conn, _ = server.accept()
    part = os.path.join(out, "incoming.part")
    with conn, open(part, "wb") as f:
        conn.settimeout(120)
        while True:
            data = conn.recv(65536)
            if not data:
                break
            f.write(data)
    if os.path.getsize(part) == 0:  # a probe of the port, not a job
        os.remove(part)
        continue
    n += 1
    os.rename(part, os.path.join(out, "job%d.prn" % n))
PY
listener_pid=$!
for _ in $(seq 50); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done

step="queue"
lpadmin -h /run/cups/cups.sock -p "$queue" -E -v "socket://127.0.0.1:$port" -m "$model" ||
  fail "lpadmin -m $model"

gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sPAPERSIZE=a4 -dFIXEDMEDIA \
   -sOutputFile="$work/doc.pdf" - <<'PS'
%!PS
/Helvetica findfont 36 scalefont setfont
1 0 0 setrgbcolor 60 560 200 180 rectfill
0 0 1 setrgbcolor 300 560 200 180 rectfill
0 setgray 60 420 moveto (Package test) show
showpage
PS

# Prints doc.pdf and checks the n-th job the listener got, printed in the
# class the rc file gives (the queue leaves the setting to it).
print_and_check() {  # n class
  local n=$1 class=$2 job
  job=$(lp -h /run/cups/cups.sock -d "$queue" "$work/doc.pdf" | sed -n 's/.*request id is \([^ ]*\).*/\1/p')
  [ -n "$job" ] || fail "lp made no job"
  for _ in $(seq 600); do [ -e "$work/out/job$n.prn" ] && break; sleep 0.1; done
  [ -s "$work/out/job$n.prn" ] || fail "job $job: nothing reached the printer"
  for _ in $(seq 100); do
    lpstat -h /run/cups/cups.sock -W not-completed -o "$queue" | grep -q . || break
    sleep 0.1
  done
  lpstat -h /run/cups/cups.sock -W completed -o "$queue" | grep -q "^$job " || fail "job $job did not complete"
  qxjobview --no-png "$work/out/job$n.prn" >"$work/jobview$n.txt" 2>&1 ||
    fail "job $job: qxjobview finds the stream invalid: $(head -5 "$work/jobview$n.txt")"
  grep -q "^job: 1 page(s)" "$work/jobview$n.txt" || fail "job $job: $(grep '^job:' "$work/jobview$n.txt")"
  grep -q "^  image .*, $class class," "$work/jobview$n.txt" ||
    fail "job $job: not in the $class class the rc file gives: $(grep '^  image' "$work/jobview$n.txt")"
  echo "package_e2e: job $job: $(grep '^job:' "$work/jobview$n.txt")"
}
step="print"
print_and_check 1 fine

# --- Upgrade to the same version with a changed rc file ---
step="upgrade"
qxprintconf_QX7E -reso Normal </dev/null >"$work/printconf.log" 2>&1 ||
  fail "qxprintconf_QX7E: $(cat "$work/printconf.log")"
grep -qx "QXResolution=Normal" "$rc" || fail "qxprintconf did not change $rc"
cp -p "$rc" "$work/rc.changed"
find /etc/quentax/QX7E/lut -type f -exec md5sum {} + | sort >"$work/screens.before"
run_dpkg "$work/upgrade.log" -i "$driver_deb" "$app_deb" ||
  { tail -20 "$work/upgrade.log" >&2; fail "dpkg -i (reinstall)"; }
cmp -s "$rc" "$work/rc.changed" || fail "the reinstall did not keep the changed $rc"
find /etc/quentax/QX7E/lut -type f -exec md5sum {} + | sort | cmp -s - "$work/screens.before" ||
  fail "the reinstall changed the screens"
print_and_check 2 normal

# --- Removal keeps the configuration; the purge leaves nothing of the
# packages but the system user ---
step="remove"
lpadmin -h /run/cups/cups.sock -x "$queue"
apt-get remove -y -q "${apt_lock[@]}" "${packages[@]}" </dev/null >"$work/remove.log" 2>&1 ||
  { tail -20 "$work/remove.log" >&2; fail "apt-get remove"; }
for f in /usr/bin/qxprintconf /usr/bin/qx-printer-app /usr/lib/cups/filter/rastertoqx \
         /usr/share/ppd/quentax/QX7E.ppd /usr/share/quentax/printers/QX7E/inf/qxQX7Efunc; do
  [ ! -e "$f" ] || fail "$f left after apt-get remove"
done
cmp -s "$rc" "$work/rc.changed" || fail "apt-get remove did not keep the changed $rc"
[ -n "$(ls -A /etc/quentax/QX7E/lut)" ] || fail "apt-get remove did not keep the screens"
! lpinfo -h /run/cups/cups.sock -m | grep -qi quentax || fail "lpinfo -m lists a removed PPD"

step="purge"
apt-get purge -y -q "${apt_lock[@]}" "${packages[@]}" </dev/null >"$work/purge.log" 2>&1 ||
  { tail -20 "$work/purge.log" >&2; fail "apt-get purge"; }
for pkg in "${packages[@]}"; do
  ! dpkg-query -W "$pkg" >/dev/null 2>&1 || fail "dpkg still knows $pkg: $(dpkg -l "$pkg" | tail -1)"
done
find_ours >"$work/ours.after"
left=$(comm -13 "$work/ours.before" "$work/ours.after")
[ -z "$left" ] || fail "left after the purge: $left"
getent passwd qx-printer-app >/dev/null ||
  fail "the purge removed the system user (policy keeps it)"
echo "package_e2e: purged; left by policy: the system user qx-printer-app"
echo "package_e2e: passed"
