# shellcheck shell=bash
# Shell functions every end-to-end script and whole-program benchmark shares
# (sourced, directly or by printer_app_lib.sh and cups_lib.sh): the work
# folder with its exit trap, fail(), the tools a script needs, a free
# loopback port and the end of a child process.
#
#   source tools/e2e_lib.sh
#   qx_need_tools NAME TOOL...    # exit 1 naming the first missing tool
#                                 # (/usr/sbin joins PATH for CUPS's daemons)
#   qx_init NAME                  # work folder $QX_WORK (TMPDIR too), exit trap
#   qx_at_exit FUNCTION           # run by the exit trap with the exit status,
#                                 # the last registered first (the servers'
#                                 # libraries register their stops themselves)
#   fail MESSAGE...               # "FAIL: NAME: MESSAGE" on stderr, exit 1
#   qx_build_dir DIR PROGRAM      # a benchmark's build folder, absolute: DIR,
#                                 # else build/release when it holds PROGRAM,
#                                 # else build/dev
#
# QX_KEEP=1 keeps the work folder; QX_CLEANUP_HOOK names a function the exit
# trap runs before the registered steps.

[ -z "${QX_E2E_LIB:-}" ] || return 0
QX_E2E_LIB=1
QX_WORK= QX_NAME=${QX_NAME:-qx} QX_KEEP=${QX_KEEP:-0}
QX_CLEANUP_HOOK=
QX_EXIT_STEPS=()

fail() { echo "FAIL: $QX_NAME: $*" >&2; exit 1; }

qx_need_tools() {  # name tool...
  local name=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || PATH=$PATH:/usr/sbin
    command -v "$tool" >/dev/null || { echo "$name: $tool is missing" >&2; exit 1; }
  done
}

qx_at_exit() {  # function
  QX_EXIT_STEPS+=("$1")
}

qx_on_exit() {
  local status=$? i
  if [ -n "$QX_CLEANUP_HOOK" ]; then $QX_CLEANUP_HOOK || true; fi
  for (( i = ${#QX_EXIT_STEPS[@]} - 1; i >= 0; i-- )); do
    "${QX_EXIT_STEPS[i]}" "$status" || true
  done
  if [ -n "$QX_WORK" ]; then
    if [ "$QX_KEEP" = 1 ]; then echo "kept: $QX_WORK" >&2; else rm -rf "$QX_WORK"; fi
  fi
  exit "$status"
}

# A private work folder, readable by the servers' own users; TMPDIR too, so
# that what the tools and servers leave goes with it.
qx_init() {  # name
  QX_NAME=$1
  QX_WORK=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  chmod 755 "$QX_WORK"
  trap qx_on_exit EXIT
  trap 'exit 130' INT TERM
  export TMPDIR=$QX_WORK
}

qx_build_dir() {  # dir program
  local dir=$1
  if [ -z "$dir" ]; then
    dir=build/release
    [ -x "$dir/$2" ] || dir=build/dev
  fi
  (cd "$dir" && pwd)
}

# A TCP port on the loopback that nothing listens on.
qx_free_port() {
  local candidate
  for _ in $(seq 50); do
    candidate=$((20000 + RANDOM % 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then echo "$candidate"; return 0; fi
  done
  return 1
}

# Stops a child of the script: SIGTERM, SIGKILL after 5 s, reaped.
qx_stop_process() {  # pid (empty: nothing)
  local pid=$1
  [ -n "$pid" ] || return 0
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
}
