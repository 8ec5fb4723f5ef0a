#!/usr/bin/env bash
# Who may do what on a running qx-printer-app: the server on a free
# loopback port with its own socket, state, spool and output folder, an
# administrator and a plain user made for the run (removed on exit).
#   - it listens on loopback only; its socket is the server user's alone
#     (nobody cannot connect); a private server has no TCP listener;
#   - without a login, administration is refused over IPP (Create-Printer,
#     Set-Printer-Attributes, Set-System-Attributes, Delete-Printer) and on
#     the web pages of settings; a plain user's login is forbidden there;
#     the administrator's login is accepted;
#   - printing, Get-Printer-Attributes, Get-Jobs stay open; a job belongs
#     to the user who logged in, else to requesting-user-name; another
#     user's job is cancelled only by its owner or an administrator;
#   - a file:// printer writes only under the output folder: a file, a
#     link, "..", a folder elsewhere are refused, and a job's output does
#     not follow a link put in its place;
#   - a server run as a plain user with no new privileges (as the service
#     runs) checks logins only when it has the shadow group.
# Runs as root (it makes the users); otherwise it is skipped (77).
#
# Usage: printer_app_security_e2e.sh --app QX_PRINTER_APP --printers PRINTERS_DIR
#                                    --tests IPPTOOL_TEST_DIR [--keep]
set -euo pipefail
# shellcheck source=tools/printer_app_lib.sh
source "$(dirname "$0")/printer_app_lib.sh"

app= printers= tests=
while [ $# -gt 0 ]; do
  case $1 in
    --app) app=$2; shift 2 ;;
    --printers) printers=$2; shift 2 ;;
    --tests) tests=$2; shift 2 ;;
    --keep) QX_KEEP=1; shift ;;
    *) echo "printer_app_security_e2e: unknown argument $1" >&2; exit 2 ;;
  esac
done
if [ "$(id -u)" != 0 ]; then echo "printer_app_security_e2e: needs root (test users); skipped" >&2; exit 77; fi
for tool in ipptool curl ss setpriv gs useradd chpasswd od; do
  command -v "$tool" >/dev/null || { echo "printer_app_security_e2e: $tool is missing" >&2; exit 1; }
done

QX_TESTS=$tests
qx_init qxsec  # others may pass through the folder: the socket's own rights keep them out
work=$QX_WORK
admin=qxsa$$ plain=qxsu$$ group=qxsg$$
password="Pw-$RANDOM-$RANDOM"
private_pid= made_users=0
security_cleanup() {
  qx_stop_process "$private_pid"
  if [ $made_users = 1 ]; then
    userdel "$admin" 2>/dev/null || true
    userdel "$plain" 2>/dev/null || true
    groupdel "$group" 2>/dev/null || true
  fi
}
QX_CLEANUP_HOOK=security_cleanup

export QX_PRINTERS_DIR=$printers
mkdir -p "$work/out/sub" "$work/elsewhere"
echo "root's own file" > "$work/important.txt"
ln -s "$work/important.txt" "$work/out/link-to-file"
ln -s "$work/elsewhere" "$work/out/link-to-folder"
important_sum=$(sha256sum < "$work/important.txt")

groupadd "$group"
made_users=1
useradd -M -N -g "$group" -s /usr/sbin/nologin "$admin"
useradd -M -N -g nogroup -s /usr/sbin/nologin "$plain"
printf '%s:%s\n%s:%s\n' "$admin" "$password" "$plain" "$password" | chpasswd

qx_start_server "$app" -o admin-group="$group" -o output-directory="$work/out"
port=$QX_PORT

# Listeners: loopback only, IPv4 and IPv6 where the host has it.
addresses=$(ss -Hltn "sport = :$port" | awk '{print $4}')
[ -n "$addresses" ] || fail "ss shows no listener on port $port"
for address in $addresses; do
  case $address in 127.0.0.1:$port|"[::1]:$port") ;; *) fail "listening on $address" ;; esac
done
echo "ok   listeners: $(echo $addresses)"

# The socket: root's folder and socket, closed to others; nobody cannot connect.
sock_dir=$work/qx-printer-app sock=$work/qx-printer-app/qx-printer-app.sock
for _ in $(seq 50); do [ "$(stat -c %a "$sock" 2>/dev/null)" = 600 ] && break; sleep 0.1; done
[ "$(stat -c '%U %a' "$sock_dir")" = "root 700" ] || fail "socket folder: $(stat -c '%U %a' "$sock_dir")"
[ "$(stat -c '%U %a' "$sock")" = "root 600" ] || fail "socket: $(stat -c '%U %a' "$sock")"
curl -sf -m 5 --unix-socket "$sock" -o /dev/null http://localhost/ || fail "root cannot use the socket"
chmod 0711 "$sock_dir"  # the socket's own mode alone keeps nobody out
if setpriv --reuid=nobody --regid=nogroup --clear-groups \
     curl -s -m 5 --unix-socket "$sock" -o /dev/null http://localhost/; then
  fail "nobody could connect to the server's socket"
fi
chmod 0700 "$sock_dir"
echo "ok   socket: $(stat -c '%U %a' "$sock_dir") folder, $(stat -c '%U %a' "$sock") socket, nobody refused"

# A socket folder someone else made first is not used: its socket could be
# anyone's server.
mkdir -p "$work/squat/qx-printer-app"
chown nobody "$work/squat/qx-printer-app"
if TMPDIR=$work/squat "$app" printers > "$work/squat.out" 2>&1; then
  fail "a sub-command used a socket folder that belongs to nobody"
fi
grep -q "belongs to another user" "$work/squat.out" || fail "squatted socket folder: $(cat "$work/squat.out")"
echo "ok   a socket folder of another user refused"

# The administrator's sub-commands over the socket.
"$app" add -d qx -v "file://$work/out" -m qx7e || fail "cannot add the printer through the socket"
uri="ipp://127.0.0.1:$port/ipp/print/qx"
sysuri="ipp://127.0.0.1:$port/ipp/system"
admin_uri="ipp://$admin:$password@127.0.0.1:$port/ipp/print/qx"
plain_uri="ipp://$plain:$password@127.0.0.1:$port/ipp/print/qx"
bad_uri="ipp://$admin:wrong-$password@127.0.0.1:$port/ipp/print/qx"

# The printers' names, on one line.
printer_names() {
  ipptool -tv -T 10 -d list=1 -d sysuri="$sysuri" "$sysuri" "$tests/security_admin.test" |
    sed -n 's/^ *printer-name (nameWithoutLanguage) = \(..*\)/\1/p' | sort | tr '\n' ' '
}
[ "$(printer_names)" = "qx " ] || fail "the printers: $(printer_names)"
# A new server numbers its printers from 1 (PAPPL reports the printer-id of
# a printer made since the start as 0, so the numbers are not asked for).
qx_id=1 added_id=2

# The first status-code of an ipptool run (which fails when it is not ok).
status_of() { { "$@" 2>&1 || true; } | sed -n 's/^ *status-code = \([a-z-]*\).*/\1/p' | head -1; }
# Runs one administration operation: prints its status-code.
admin_op() {  # printer-uri operation device-uri [printer-id]
  status_of ipptool -tv -T 10 -d "$2"=1 -d requser=someone -d sysuri="$sysuri" -d newprinter=added \
    -d deviceuri="$3" -d printerid="${4:-$qx_id}" "$1" "$tests/security_admin.test"
}
# Administration: refused without a login, with a wrong password, and to a
# plain user (who is known, but not an administrator).
# (A wrong password costs PAM's delay, and the client tries again: once.)
for op in create modify system delete; do
  for who in "no login|$uri|client-error-not-authenticated" "plain user|$plain_uri|client-error-forbidden"; do
    IFS='|' read -r label target expected <<< "$who"
    got=$(admin_op "$target" $op "file://$work/out/sub")
    [ "$got" = "$expected" ] || fail "$op, $label: '$got', expected $expected"
  done
done
got=$(admin_op "$bad_uri" create "file://$work/out/sub")
[ "$got" = client-error-not-authenticated ] || fail "create with a wrong password: '$got'"
[ "$(printer_names)" = "qx " ] || fail "the printers changed: $(printer_names)"
echo "ok   administration refused without a login, with a wrong password, to a plain user"

# The web pages of settings: 401 without a login, 403 to the plain user.
pages=(/addprinter /qx/delete /qx/config /qx/printing /security /network /tls-install-crt /tls-new-crt
       /tls-new-csr /logs)
for page in "${pages[@]}"; do
  code=$(curl -s -m 10 -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port$page")
  [ "$code" = 401 ] || fail "web page $page without a login: $code"
  code=$(curl -s -m 10 -o /dev/null -w '%{http_code}' --user "$plain:$password" "http://127.0.0.1:$port$page")
  [ "$code" = 403 ] || fail "web page $page as a plain user: $code"
done
code=$(curl -s -m 10 -o /dev/null -w '%{http_code}' --user "$admin:$password" "http://127.0.0.1:$port/security")
[ "$code" = 200 ] || fail "the security page as the administrator: $code"
echo "ok   ${#pages[@]} web pages of settings: 401 without a login, 403 to a plain user, 200 to the administrator"

# The administrator's login: every operation done.
got=$(admin_op "$admin_uri" create "file://$work/out/sub")
[ "$got" = successful-ok ] || fail "create as the administrator: $got"
[ "$(printer_names)" = "added qx " ] || fail "the created printer is not listed: $(printer_names)"
for op in modify system; do
  got=$(admin_op "$admin_uri" $op "")
  [ "$got" = successful-ok ] || fail "$op as the administrator: $got"
done
got=$(admin_op "$admin_uri" delete "" "$added_id")
[ "$got" = successful-ok ] || fail "delete as the administrator: $got"
[ "$(printer_names)" = "qx " ] || fail "after delete: $(printer_names)"
echo "ok   the administrator's login: create, modify, system settings, delete"

# file:// printers: only folders under the output folder, no link, no "..".
for device in "$work/important.txt" "$work/elsewhere" "$work/out/link-to-file" "$work/out/link-to-folder" \
              "$work/out/../elsewhere" "$work/out/sub/../../elsewhere" /etc; do
  got=$(admin_op "$admin_uri" create "file://$device")
  [ "$got" != successful-ok ] || fail "a printer on file://$device was created"
done
if "$app" add -d evil -v "file://$work/important.txt" -m qx7e 2>/dev/null; then
  fail "the sub-command created a printer on a file outside the output folder"
fi
[ "$(printer_names)" = "qx " ] || fail "printers: $(printer_names)"
echo "ok   file:// devices outside the output folder, links and '..' refused"

# Printing and reading are open; the job belongs to requesting-user-name.
gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=jpeg -r20 -sPAPERSIZE=a4 -sOutputFile="$work/page.jpg" \
  -c "0.2 setgray 100 300 400 400 rectfill showpage"
ipptool -t -T 20 "$uri" "$tests/printer_attributes.test" > "$work/attrs.txt" ||
  fail "Get-Printer-Attributes without a login: $(grep -E 'FAIL|EXPECTED|GOT' "$work/attrs.txt" | head -5)"
# The job's file is a link to root's file: the output must not go through it.
ln -s "$work/important.txt" "$work/out/victim.prn"
job=$(ipptool -tv -T 30 -d print=1 -d requser=alice -d jobname=victim -d filename="$work/page.jpg" \
        "$uri" "$tests/security_job.test" | sed -n 's/^ *job-id (integer) = //p' | head -1)
[ -n "$job" ] || fail "Print-Job without a login gave no job id"
state=
for _ in $(seq 300); do
  state=$(ipptool -tv -T 10 -d jobid="$job" "$uri" "$tests/job_state.test" |
          sed -n 's/^ *job-state (enum) = //p')
  case $state in completed|aborted|canceled) break ;; esac
  sleep 0.2
done
[ "$state" = completed ] || fail "the job ended '$state'"
ipptool -t -T 10 -d requser=carol -d owner=alice -d jobid="$job" "$uri" "$tests/security_job.test" \
  > "$work/owner.txt" || fail "job owner or Get-Jobs: $(grep -E 'FAIL|EXPECTED|GOT' "$work/owner.txt" | head -5)"
[ -f "$work/out/victim.prn" ] && [ ! -L "$work/out/victim.prn" ] && [ -s "$work/out/victim.prn" ] ||
  fail "the job's output is not a new file in place of the link"
[ "$(sha256sum < "$work/important.txt")" = "$important_sum" ] || fail "root's file was written through the link"
echo "ok   printing and reading without a login; job $job owned by alice; the output replaced the link"

# A job of a user who logs in is theirs, whatever requesting-user-name says.
# (An IPP client sends its login only when asked, and printing does not
# ask: the request is made here, its Basic login sent from the start.)
create_job() {  # printer-uri user
  ipptool -tv -T 10 -d createjob=1 -d requser="$2" "$1" "$tests/security_job.test" |
    sed -n 's/^ *job-id (integer) = //p' | head -1
}
ipp_attr() {  # tag name value: one attribute of an IPP request
  local nName=${#2} nValue=${#3}
  printf "\\x$1\\x$(printf %02x $((nName >> 8)))\\x$(printf %02x $((nName & 255)))"
  printf '%s' "$2"
  printf "\\x$(printf %02x $((nValue >> 8)))\\x$(printf %02x $((nValue & 255)))"
  printf '%s' "$3"
}
{
  printf '\x02\x00\x00\x05\x00\x00\x00\x01\x01'  # IPP 2.0, Create-Job, request 1, operation group
  ipp_attr 47 attributes-charset utf-8
  ipp_attr 48 attributes-natural-language en
  ipp_attr 45 printer-uri "$uri"
  ipp_attr 42 requesting-user-name alice
  printf '\x03'
} > "$work/create-job.ipp"
curl -sf -m 20 --user "$plain:$password" -H 'Content-Type: application/ipp' \
  --data-binary @"$work/create-job.ipp" -o "$work/create-job.out" "http://127.0.0.1:$port/ipp/print/qx" ||
  fail "Create-Job with the plain user's login: no answer"
# The job-id: the 4 bytes after the name "job-id" and the length 4.
response=$(od -An -v -tx1 "$work/create-job.out" | tr -s ' \n' ' ')
case $response in " 02 00 00 00 "*) ;; *) fail "Create-Job with a login: status ${response:0:24}" ;; esac
id_hex=$(echo "$response" | sed -n 's/.* 6a 6f 62 2d 69 64 00 04 \(.. .. .. ..\).*/\1/p' | tr -d ' ')
[ -n "$id_hex" ] || fail "Create-Job with a login: no job-id in the answer"
job=$((16#$id_hex))
ipptool -t -T 10 -d requser=alice -d owner="$plain" -d jobid="$job" "$uri" "$tests/security_job.test" \
  > /dev/null || fail "the logged-in user's job is not theirs"
echo "ok   job $job owned by the user who logged in ($plain), not by requesting-user-name"

# Cancel-Job of another user's job: refused to another name and to a plain
# user's login; its owner and the administrator may.
cancel() {  # printer-uri user job
  status_of ipptool -tv -T 10 -d cancel=1 -d requser="$2" -d jobid="$3" "$1" "$tests/security_job.test"
}
job=$(create_job "$uri" alice)
[ -n "$job" ] || fail "Create-Job without a login"
got=$(cancel "$uri" bob "$job")
[ "$got" = client-error-not-authenticated ] || fail "Cancel-Job by bob of alice's job: '$got'"
got=$(cancel "$plain_uri" bob "$job")
[ "$got" = client-error-forbidden ] || fail "Cancel-Job by $plain of alice's job: '$got'"
got=$(cancel "$uri" alice "$job")
[ "$got" = successful-ok ] || fail "Cancel-Job by alice of her own job: '$got'"
job=$(create_job "$uri" alice)
got=$(cancel "$admin_uri" bob "$job")
[ "$got" = successful-ok ] || fail "Cancel-Job by the administrator: '$got'"
echo "ok   Cancel-Job of another user's job refused; by its owner and the administrator done"

# A sub-command that finds no server starts a private one: it has its
# socket only, no TCP listener. (As the plain user, in a folder of theirs.)
plain_uid=$(id -u "$plain")
mkdir -p "$work/auto"
chown "$plain" "$work/auto"
as_plain() {
  setpriv --reuid="$plain" --regid=nogroup --clear-groups \
    env TMPDIR="$work/auto" HOME="$work/auto" QX_PRINTERS_DIR="$printers" "$app" "$@"
}
as_plain printers > "$work/auto/printers.out" 2>&1 || fail "the auto-started server: $(cat "$work/auto/printers.out")"
auto_sock=$work/auto/qx-printer-app-$plain_uid/qx-printer-app$plain_uid.sock
private_pid=$(ss -Hlxp | awk -v sock="$auto_sock" '$5 == sock' | grep -o 'pid=[0-9]*' | head -1 | cut -d= -f2)
[ -n "$private_pid" ] || fail "no server listens on $auto_sock"
[ "$(stat -c '%U %a' "$auto_sock")" = "$plain 600" ] || fail "auto-started socket: $(stat -c '%U %a' "$auto_sock")"
tcp=$(ss -Hltnp | grep "pid=$private_pid," || true)
[ -z "$tcp" ] || fail "the auto-started server listens on TCP: $tcp"
as_plain shutdown > /dev/null 2>&1 || true
qx_stop_process "$private_pid"
private_pid=
echo "ok   a server a sub-command starts: socket only ($plain's, 600)"

# A server run as another user with no new privileges, as the service
# runs: its socket is that user's alone, and it checks other users'
# passwords only with the shadow group (PAM's unix_chkpwd loses its
# set-group-id bit).
mkdir -p "$work/as-user/out"
chown -R "$plain" "$work/as-user"
user_port=$(qx_free_port) || fail "no free port"
as_user_login() {  # setpriv group options: sets login_code, the security page's HTTP code
  # shellcheck disable=SC2086
  setpriv --reuid="$plain" --regid=nogroup $1 --no-new-privs \
    env TMPDIR="$work/as-user" "$app" server -o server-port="$user_port" -o admin-group="$group" \
    -o state-file="$work/as-user/app.state" -o spool-directory="$work/as-user/spool" \
    -o output-directory="$work/as-user/out" -o log-file="$work/as-user/server.log" \
    > "$work/as-user/server.out" 2>&1 &
  private_pid=$!
  for _ in $(seq 100); do
    kill -0 "$private_pid" 2>/dev/null || fail "the server as $plain ended: $(cat "$work/as-user/server.out")"
    (exec 3<>"/dev/tcp/127.0.0.1/$user_port") 2>/dev/null && break
    sleep 0.1
  done
  user_sock=$work/as-user/qx-printer-app-$plain_uid/qx-printer-app$plain_uid.sock
  for _ in $(seq 50); do [ "$(stat -c %a "$user_sock" 2>/dev/null)" = 600 ] && break; sleep 0.1; done
  [ "$(stat -c '%U %a' "$user_sock")" = "$plain 600" ] || fail "socket of the server as $plain: $(stat -c '%U %a' "$user_sock")"
  login_code=$(curl -s -m 20 -o /dev/null -w '%{http_code}' --user "$admin:$password" \
                 "http://127.0.0.1:$user_port/security" || true)
  qx_stop_process "$private_pid"
  private_pid=
}
as_user_login "--groups=shadow"
[ "$login_code" = 200 ] || fail "the server as $plain with the shadow group: administrator's login gave $login_code"
as_user_login "--clear-groups"
[ "$login_code" = 401 ] || fail "the server as $plain without the shadow group: administrator's login gave $login_code"
echo "ok   server as $plain: its socket $plain's, logins checked with the shadow group (401 without)"

"$app" shutdown > /dev/null 2>&1 || true
echo "all security checks passed"
