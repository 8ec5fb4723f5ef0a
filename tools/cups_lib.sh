# Shell functions for a private cupsd in the end-to-end scripts (sourced):
# its own ServerRoot, spool, state, cache and logs in a folder of the
# script's work folder, a free loopback port, run in the foreground as a
# child of the script. The caller stops it on every exit path (its exit
# trap calls qx_cupsd_stop) and defines fail().
#
#   source tools/cups_lib.sh
#   qx_cupsd_setup DIR [--filter RASTERTOQX] [--model PPD] [--env NAME=VALUE]...
#       the folders and configuration; with --filter a private server-bin
#       holding CUPS's own filters and backends and a copy of the filter;
#       with --model a private data folder whose model/quentax/ holds the
#       PPD (lpinfo -m lists it as quentax/NAME.ppd); --env sets a variable
#       for cupsd's filters (SetEnv). Sets QX_CUPSD_PORT.
#   qx_cupsd_start DIR     # QX_CUPSD_PID; exports CUPS_SERVER; waits for it
#   qx_cupsd_stop          # TERM, KILL after 5 s, reaped; nothing when not running
#   qx_cups_wait_job QUEUE ID [SECONDS]
#       0 once the job has ended, 1 when it ended with errors or is still
#       not done after SECONDS (120)

# shellcheck source=tools/e2e_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"

QX_CUPSD_PID= QX_CUPSD_PORT=

qx_cupsd_setup() {  # dir [--filter file] [--model ppd] [--env NAME=VALUE]...
  local dir=$1 filter= model= env_lines= entry f
  shift
  while [ $# -gt 0 ]; do
    case $1 in
      --filter) filter=$2; shift 2 ;;
      --model) model=$2; shift 2 ;;
      --env) env_lines+="SetEnv ${2%%=*} ${2#*=}"$'\n'; shift 2 ;;
      *) fail "qx_cupsd_setup: unknown argument $1" ;;
    esac
  done
  mkdir -p "$dir/etc/ppd" "$dir/spool/tmp" "$dir/state" "$dir/cache" "$dir/log"
  chmod 755 "$dir"
  chmod 1777 "$dir/spool/tmp"
  local serverbin_line= datadir_line=
  if [ -n "$filter" ]; then
    # CUPS's folders by link, its filters linked one by one beside a copy of
    # rastertoqx (cupsd wants root-owned, unwritable files).
    local serverbin_sys
    serverbin_sys=$(cups-config --serverbin)
    mkdir -p "$dir/serverbin/filter"
    for entry in "$serverbin_sys"/*; do
      [ "$(basename "$entry")" = filter ] || ln -s "$entry" "$dir/serverbin/"
    done
    for f in "$serverbin_sys"/filter/*; do ln -s "$f" "$dir/serverbin/filter/"; done
    install -m 0755 "$filter" "$dir/serverbin/filter/rastertoqx"
    chmod -R a+rX "$dir/serverbin"
    serverbin_line="ServerBin $dir/serverbin"
  fi
  if [ -n "$model" ]; then
    # CUPS's own entries by link, and model/ holding the PPD where
    # cups-driverd looks for it.
    local datadir_sys
    datadir_sys=$(cups-config --datadir)
    mkdir -p "$dir/data/model/quentax"
    for entry in "$datadir_sys"/*; do
      [ "$(basename "$entry")" = model ] || ln -s "$entry" "$dir/data/"
    done
    install -m 0644 "$model" "$dir/data/model/quentax/"
    chmod -R a+rX "$dir/data"
    datadir_line="DataDir $dir/data"
  fi
  QX_CUPSD_PORT=$(qx_free_port) || fail "no free port for cupsd"
  cat > "$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
${serverbin_line}
${datadir_line}
RequestRoot $dir/spool
TempDir $dir/spool/tmp
StateDir $dir/state
CacheDir $dir/cache
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
FileDevice Yes
Printcap $dir/state/printcap
${env_lines}
CONF
  cat > "$dir/etc/cupsd.conf" <<CONF
LogLevel debug
Listen 127.0.0.1:$QX_CUPSD_PORT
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

qx_cupsd_start() {  # dir
  local dir=$1
  cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" > "$dir/log/cupsd.out" 2>&1 &
  QX_CUPSD_PID=$!
  export CUPS_SERVER="127.0.0.1:$QX_CUPSD_PORT"
  for _ in $(seq 100); do
    lpstat -r 2>/dev/null | grep -q "is running" && return 0
    kill -0 "$QX_CUPSD_PID" 2>/dev/null || fail "cupsd ended: $(tail -5 "$dir/log/cupsd.out")"
    sleep 0.2
  done
  fail "cupsd does not answer on port $QX_CUPSD_PORT"
}

qx_cupsd_stop() {
  local pid=$QX_CUPSD_PID
  QX_CUPSD_PID=
  qx_stop_process "$pid"
}

qx_cups_wait_job() {  # queue id [seconds]
  local queue=$1 id=$2 tries=$(( ${3:-120} * 5 ))
  for _ in $(seq "$tries"); do
    lpstat -W not-completed -o "$queue" 2>/dev/null | grep -q "^$id " || return 0
    # A job the filter failed stays with an alert; no need to wait it out.
    lpstat -l -o "$queue" 2>/dev/null | grep -A2 "^$id " | grep -q "completed-with-errors" &&
      return 1
    sleep 0.2
  done
  return 1
}
