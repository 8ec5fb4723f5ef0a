# Shell functions every end-to-end script shares (sourced by
# printer_app_lib.sh and cups_lib.sh): a free loopback port and the end of a
# child process.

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
