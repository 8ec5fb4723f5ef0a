# shellcheck shell=bash
# Shell functions of the qx-printer-app end-to-end scripts (sourced):
# the server on a free localhost port with its own socket, state, spool and
# log in the work folder of tools/e2e_lib.sh, stopped on every exit path,
# and the IPP steps the scripts share (submit, wait for a job, cancel).
#
#   source tools/printer_app_lib.sh
#   qx_init NAME                  # work folder $QX_WORK, exit trap, TMPDIR (e2e_lib.sh)
#   qx_start_server APP [-o NAME=VALUE ...]   # sets QX_PORT, QX_SERVER_PID;
#                                 # the exit trap stops it and, when the
#                                 # script failed, shows the log's errors
#   qx_stop_server
#
# The caller sets QX_TESTS (the folder of the ipptool .test files) before
# using qx_submit, qx_wait_job, qx_job_attr and qx_cancel, and may set
# QX_KEEP=1 to keep the work folder.

# Under AddressSanitizer, the printing framework's main loop leaves its
# option lists and footer allocated when a sub-command exits; leak checks
# are off for the processes of these scripts (the unit tests keep them).
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"; fi

# shellcheck source=tools/e2e_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"

QX_PORT= QX_SERVER_PID= QX_SERVER_AT_EXIT=0
QX_NAME=qxapp

qx_stop_server() {
  local pid=$QX_SERVER_PID
  QX_SERVER_PID=
  qx_stop_process "$pid"
}

# The exit trap's step: the server stopped, its errors shown on a failure.
qx_server_exit() {  # status
  qx_stop_server
  if [ "$1" -ne 0 ] && [ -f "$QX_WORK/server.log" ]; then
    echo "--- server log (last errors) ---" >&2
    grep -E "^[EW] |Job [0-9]+\]" "$QX_WORK/server.log" | tail -30 >&2 || true
  fi
}

# Starts the server on a free port with its state, spool and log in the
# work folder; extra arguments are passed on. Waits until it answers.
qx_start_server() {  # app [args...]
  local app=$1; shift
  if [ "$QX_SERVER_AT_EXIT" = 0 ]; then qx_at_exit qx_server_exit; QX_SERVER_AT_EXIT=1; fi
  [ -n "$QX_PORT" ] || QX_PORT=$(qx_free_port) || fail "no free port"
  mkdir -p "$QX_WORK/spool"
  "$app" server -o server-port="$QX_PORT" -o listen-hostname=localhost \
    -o spool-directory="$QX_WORK/spool" -o state-file="$QX_WORK/app.state" \
    -o log-file="$QX_WORK/server.log" -o log-level="${QX_LOG_LEVEL:-info}" "$@" \
    >> "$QX_WORK/server.out" 2>&1 &
  QX_SERVER_PID=$!
  for _ in $(seq 150); do
    kill -0 "$QX_SERVER_PID" 2>/dev/null || fail "the server ended: $(tail -5 "$QX_WORK/server.out")"
    if (exec 3<>"/dev/tcp/127.0.0.1/$QX_PORT") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  fail "the server does not answer on port $QX_PORT"
}

# The URI of a printer of the server.
qx_uri() { echo "ipp://localhost:$QX_PORT/ipp/print/$1"; }

# One job attribute's value (job-state, job-state-message, ...).
qx_job_attr() {  # uri jobid attribute
  ipptool -tv -T 10 -d user=e2e -d jobid="$2" "$1" "$QX_TESTS/job_state.test" 2>/dev/null |
    sed -n "s/^ *$3 ([^)]*) = //p" | head -1
}

# Waits for a job to end (at most about seconds*5 polls): prints its final
# state (completed, aborted, canceled), or the last state seen.
qx_wait_job() {  # uri jobid [seconds]
  local state= tries=$(( ${3:-60} * 5 ))
  for _ in $(seq "$tries"); do
    state=$(qx_job_attr "$1" "$2" job-state)
    case $state in completed|aborted|canceled) break ;; esac
    sleep 0.2
  done
  echo "$state"
}

# Submits a document with Print-Job: prints the job id.
qx_submit() {  # uri name file format media sides color quality copies tonersave
  ipptool -tv -T 30 -d user=e2e -d jobname="$2" -d filename="$3" -d format="$4" -d media="$5" \
    -d sides="$6" -d color="$7" -d quality="$8" -d copies="$9" -d tonersave="${10}" \
    "$1" "$QX_TESTS/print_job.test" | sed -n 's/^ *job-id (integer) = //p'
}

# Cancel-Job: status 0 when the server accepted it.
qx_cancel() {  # uri jobid
  ipptool -t -T 10 -d user=e2e -d jobid="$2" "$1" "$QX_TESTS/cancel_job.test" > /dev/null
}

# The URI of a printer through the server's local socket, where the server
# trusts the connecting user (root: an administrator) without a login.
qx_admin_uri() {
  local socket=$QX_WORK/qx-printer-app/qx-printer-app.sock
  echo "ipp://$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$socket")/ipp/print/$1"
}
