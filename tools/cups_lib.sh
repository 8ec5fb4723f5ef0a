# Shell functions of the CUPS end-to-end scripts (sourced): a private cupsd
# (own ServerRoot, spool, logs, a free localhost port, FileDevice) as a
# child of the script, stopped on every exit path; rastertoqx installed
# into a private server-bin folder next to CUPS's own filters and backends,
# the PPD in a private data folder where lpinfo -m lists it.
#
#   source tools/cups_lib.sh
#   cups_init NAME [KEEP]            # work folder $work, exit trap, fail()
#   cups_setup FILTER PPD PRINTERS   # folders and configuration, sets $port
#   cups_start                       # cupsd, CUPS_SERVER exported
#   cups_wait_job ID NAME            # until the job ends; fails a failed job
#
# The exit trap stops cupsd, shows the end of its log when the script
# fails, and removes the work folder unless KEEP is 1.

work= port= cupsd_pid= cups_name=cups cups_keep=0

fail() { echo "FAIL: $*" >&2; exit 1; }

cups_cleanup() {
  local status=$?
  if [ -n "$cupsd_pid" ] && kill -0 "$cupsd_pid" 2>/dev/null; then
    kill -TERM "$cupsd_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$cupsd_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$cupsd_pid" 2>/dev/null || true
    wait "$cupsd_pid" 2>/dev/null || true
  fi
  if [ $status -ne 0 ] && [ -f "$work/log/error_log" ]; then
    echo "--- cupsd error_log (last lines) ---" >&2
    grep -E "\[Job|E \[|rastertoqx" "$work/log/error_log" | tail -40 >&2 || true
  fi
  if [ "$cups_keep" = 1 ]; then echo "kept: $work" >&2; else rm -rf "$work"; fi
  exit $status
}

cups_init() {  # name [keep]
  cups_name=$1 cups_keep=${2:-0}
  local tool
  for tool in cupsd lpadmin lp lpstat lpinfo lpoptions cupsfilter gs; do
    command -v "$tool" >/dev/null || PATH=$PATH:/usr/sbin
    command -v "$tool" >/dev/null || { echo "$cups_name: $tool is missing" >&2; exit 1; }
  done
  work=$(mktemp -d "${TMPDIR:-/tmp}/qx$cups_name.XXXXXX")
  chmod 755 "$work"
  trap cups_cleanup EXIT
  trap 'exit 130' INT TERM
}

cups_setup() {  # filter ppd printers
  local filter=$1 ppd=$2 printers=$3 entry f
  # The private server-bin: CUPS's own folders by link, the filters linked
  # one by one beside a copy of rastertoqx (cupsd wants root-owned,
  # unwritable files).
  local serverbin_sys datadir_sys
  serverbin_sys=$(cups-config --serverbin)
  mkdir -p "$work/serverbin/filter"
  for entry in "$serverbin_sys"/*; do
    [ "$(basename "$entry")" = filter ] || ln -s "$entry" "$work/serverbin/"
  done
  for f in "$serverbin_sys"/filter/*; do ln -s "$f" "$work/serverbin/filter/"; done
  install -m 0755 "$filter" "$work/serverbin/filter/rastertoqx"
  # The private data folder: CUPS's own entries by link, and a model/ folder
  # holding the PPD where cups-driverd looks for it (lpinfo -m).
  datadir_sys=$(cups-config --datadir)
  mkdir -p "$work/data/model/quentax"
  for entry in "$datadir_sys"/*; do
    [ "$(basename "$entry")" = model ] || ln -s "$entry" "$work/data/"
  done
  install -m 0644 "$ppd" "$work/data/model/quentax/"
  mkdir -p "$work/etc/ppd" "$work/spool/tmp" "$work/state" "$work/cache" "$work/log" "$work/out" \
           "$work/results"
  chmod 1777 "$work/spool/tmp"
  chmod 777 "$work/out"
  cp -r "$printers" "$work/printers"
  chmod -R a+rX "$work/printers" "$work/serverbin" "$work/data"

  # A free localhost port.
  local candidate
  port=
  for _ in $(seq 50); do
    candidate=$((20000 + RANDOM % 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
  done
  [ -n "$port" ] || fail "no free port"

  cat > "$work/etc/cups-files.conf" <<CONF
ServerRoot $work/etc
ServerBin $work/serverbin
DataDir $work/data
RequestRoot $work/spool
TempDir $work/spool/tmp
StateDir $work/state
CacheDir $work/cache
ErrorLog $work/log/error_log
AccessLog $work/log/access_log
PageLog $work/log/page_log
FileDevice Yes
Printcap $work/state/printcap
SetEnv QX_PRINTERS_DIR $work/printers
CONF
  cat > "$work/etc/cupsd.conf" <<CONF
LogLevel debug
Listen 127.0.0.1:$port
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
}

# The daemon, in the foreground as our child.
cups_start() {
  cupsd -f -c "$work/etc/cupsd.conf" -s "$work/etc/cups-files.conf" > "$work/log/cupsd.out" 2>&1 &
  cupsd_pid=$!
  export CUPS_SERVER="127.0.0.1:$port"
  for _ in $(seq 100); do
    lpstat -r 2>/dev/null | grep -q "is running" && break
    kill -0 "$cupsd_pid" 2>/dev/null || fail "cupsd ended: $(cat "$work/log/cupsd.out")"
    sleep 0.2
  done
  lpstat -r | grep -q "is running" || fail "cupsd does not answer on port $port"
}

# Waits until job ID (qx-N) has ended; a job the filter failed stays with an
# alert, and fails the script at once.
cups_wait_job() {  # id name
  local id=$1 name=$2 queue=${1%-*}
  for _ in $(seq 600); do
    if ! lpstat -W not-completed -o "$queue" 2>/dev/null | grep -q "^$id "; then return 0; fi
    if lpstat -l -o "$queue" 2>/dev/null | grep -A2 "^$id " | grep -q "completed-with-errors"; then
      fail "$name: job $id failed: $(lpstat -l -o "$queue" | grep -A1 "^$id " | tail -1)"
    fi
    sleep 0.2
  done
  fail "$name: job $id did not finish in 120 s"
}
