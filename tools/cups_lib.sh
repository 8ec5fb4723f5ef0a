# shellcheck shell=bash
# Shell functions for a private cupsd in the end-to-end scripts and
# benchmarks (sourced): its own ServerRoot, spool, state, cache and logs in
# a folder of the script's work folder (qx_init of tools/e2e_lib.sh), a free
# loopback port, run in the foreground as a child of the script and stopped
# by the exit trap, which also shows the log's job and error lines when the
# script failed.
#
#   source tools/cups_lib.sh
#   qx_cupsd_setup DIR [--filter RASTERTOQX] [--model PPD] [--env NAME=VALUE]...
#                      [--conf LINE]...
#       the folders and configuration; with --filter a private server-bin
#       holding CUPS's own filters and backends and a copy of the filter;
#       with --model a private data folder whose model/quentax/ holds the
#       PPD (lpinfo -m lists it as quentax/NAME.ppd); --env sets a variable
#       for cupsd's filters (SetEnv); --conf adds a line to cupsd.conf.
#       Sets QX_CUPSD_PORT and QX_CUPSD_LOG (the error_log).
#   qx_cupsd_start DIR     # QX_CUPSD_PID; exports CUPS_SERVER; waits for it
#   qx_cupsd_stop          # TERM, KILL after 5 s, reaped; nothing when not running
#   qx_cups_wait_job QUEUE ID [SECONDS [POLL]]
#       0 once the job has ended, 1 when it ended with errors or is still
#       not done after SECONDS (120); polled every POLL seconds (0.2)
#   qx_cups_print NAME OUTPUT QUEUE LP-ARGUMENTS...
#       OUTPUT (the queue's device file) removed, the job sent with lp and
#       waited for; fails unless it ended well and wrote OUTPUT. Sets
#       QX_CUPS_JOB (qx-12, say)
#   qx_cups_job_log ID     # the error_log's lines of job ID (QUEUE-N or N)

# shellcheck source=tools/e2e_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"

QX_CUPSD_PID= QX_CUPSD_PORT= QX_CUPSD_LOG= QX_CUPSD_AT_EXIT=0 QX_CUPS_JOB=

# Links to every entry of folder SRC in folder DST, but the one named EXCEPT.
qx_link_entries() {  # src dst [except]
  local entry
  mkdir -p "$2"
  for entry in "$1"/*; do
    [ "$(basename "$entry")" = "${3:-}" ] || ln -s "$entry" "$2/"
  done
}

qx_cupsd_setup() {  # dir [--filter file] [--model ppd] [--env NAME=VALUE]... [--conf LINE]...
  local dir=$1 filter= model= env_lines= conf_lines=
  shift
  while [ $# -gt 0 ]; do
    case $1 in
      --filter) filter=$2; shift 2 ;;
      --model) model=$2; shift 2 ;;
      --env) env_lines+="SetEnv ${2%%=*} ${2#*=}"$'\n'; shift 2 ;;
      --conf) conf_lines+="$2"$'\n'; shift 2 ;;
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
    qx_link_entries "$serverbin_sys" "$dir/serverbin" filter
    qx_link_entries "$serverbin_sys/filter" "$dir/serverbin/filter"
    install -m 0755 "$filter" "$dir/serverbin/filter/rastertoqx"
    chmod -R a+rX "$dir/serverbin"
    serverbin_line="ServerBin $dir/serverbin"
  fi
  if [ -n "$model" ]; then
    # CUPS's own entries by link, and model/ holding the PPD where
    # cups-driverd looks for it.
    local datadir_sys
    datadir_sys=$(cups-config --datadir)
    qx_link_entries "$datadir_sys" "$dir/data" model
    mkdir -p "$dir/data/model/quentax"
    install -m 0644 "$model" "$dir/data/model/quentax/"
    chmod -R a+rX "$dir/data"
    datadir_line="DataDir $dir/data"
  fi
  QX_CUPSD_PORT=$(qx_free_port) || fail "no free port for cupsd"
  QX_CUPSD_LOG=$dir/log/error_log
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
${conf_lines}Listen 127.0.0.1:$QX_CUPSD_PORT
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
  if [ "$QX_CUPSD_AT_EXIT" = 0 ]; then qx_at_exit qx_cupsd_exit; QX_CUPSD_AT_EXIT=1; fi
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

# The exit trap's step: cupsd stopped, its job and error lines shown on a
# failure (without the filters' debug chatter and the IPP backend's
# attribute dumps).
qx_cupsd_exit() {  # status
  local ipp_value="[a-z-]+ (1setOf )?(integer|enum|keyword|boolean|charset|naturalLanguage|uri|"
  ipp_value+="nameWithoutLanguage|textWithoutLanguage|mimeMediaType|rangeOfInteger|dateTime) "
  qx_cupsd_stop
  if [ "$1" -ne 0 ] && [ -n "$QX_CUPSD_LOG" ] && [ -f "$QX_CUPSD_LOG" ]; then
    echo "--- cupsd error_log (last lines) ---" >&2
    grep -E "\[Job|E \[|rastertoqx" "$QX_CUPSD_LOG" |
      grep -vE "\] (ATTR|PAGE|DEBUG|envp|argv|----|$ipp_value)" | tail -40 >&2 || true
  fi
}

qx_cups_wait_job() {  # queue id [seconds [poll]]
  local queue=$1 id=$2 poll=${4:-0.2} tries
  tries=$(awk -v s="${3:-120}" -v p="$poll" 'BEGIN { printf "%d", s / p + 0.5 }')
  for _ in $(seq "$tries"); do
    lpstat -W not-completed -o "$queue" 2>/dev/null | grep -q "^$id " || return 0
    # A job the filter failed stays with an alert; no need to wait it out.
    lpstat -l -o "$queue" 2>/dev/null | grep -A2 "^$id " | grep -q "completed-with-errors" &&
      return 1
    sleep "$poll"
  done
  return 1
}

qx_cups_print() {  # name output queue lp-arguments...
  local name=$1 output=$2 queue=$3
  shift 3
  rm -f "$output"
  QX_CUPS_JOB=$(lp -d "$queue" "$@" | sed -n "s/^request id is \($queue-[0-9]*\).*/\1/p")
  [ -n "$QX_CUPS_JOB" ] || fail "$name: lp gave no job id"
  qx_cups_wait_job "$queue" "$QX_CUPS_JOB" ||
    fail "$name: job $QX_CUPS_JOB failed or did not end in 120 s: $(lpstat -l -o "$queue" | grep -A1 "^$QX_CUPS_JOB " | tail -1)"
  [ -s "$output" ] || fail "$name: no output"
}

qx_cups_job_log() {  # id
  grep -F "[Job ${1##*-}]" "$QX_CUPSD_LOG" || true
}
