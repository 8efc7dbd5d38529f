#!/usr/bin/env bash
# The shared log from the 64-bit Windows program under wine64, as a Windows user sets it up:
# a PostgreSQL server started by the test on 127.0.0.1 (TCP, scram passwords, TLS with a
# certificate signed by a root made here), the password in %APPDATA%\postgresql\pgpass.conf
# and the root certificate in %APPDATA%\postgresql\root.crt, sslmode=verify-full. The program
# makes the tables with --init-log as their owner, then records a connection through the
# stand-in rasapi32.dll as the machine's own role, which the program makes with --add-machine
# (the password line it prints goes into pgpass.conf as it stands); the server is stopped and started
# again while the connection is online. Afterwards the server holds exactly one row for the
# connection, with the seconds of the machine's own log. (The program's messages on Windows go
# to the debugger, not to standard error: what waits is read from its log's table of what the
# server holds.)
#   wine_shared_log.sh SOURCE_DIR     (dist/windows-x64 and build-win64 there)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
source_dir=$(realpath "$1")
need_commands sqlite3 openssl python3 Xvfb
pg_find
dist=$source_dir/dist/windows-x64
standin=$source_dir/build-win64/standin/rasapi32.dll
wine_loader 64 >/dev/null || e2e_skip "$(wine_loader 64)"
[[ ! -f $source_dir/dist/windows-x64.skipped ]] || e2e_skip "$(cat "$source_dir/dist/windows-x64.skipped")"
[[ -f $dist/dialtally.exe && -f $standin ]] ||
    e2e_fail "the 64-bit Windows program is not built ($dist; make windows)"
if [[ ! -f $dist/sqldrivers/qsqlpsql.dll ]]; then
    archive=$source_dir/../shared/toolchains/pgclient-x86_64-mingw.tar.xz
    [[ -f $archive ]] || e2e_skip "the 64-bit Windows program has no PostgreSQL driver ($archive is missing)"
    e2e_fail "the 64-bit Windows program was laid out without the PostgreSQL driver of $archive"
fi

wine_enter_workdir
E2E_LOGS="$work/pg/server.log $work/program.log"
prefix=$work/prefix64
cd "$work"

# A root certificate and the server's, issued by it for the address the program dials.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Dialtally test root" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign,cRLSign \
    -keyout root.key -out root.crt 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout server.key -out server.csr 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\n' >server.ext
openssl x509 -req -in server.csr -CA root.crt -CAkey root.key -CAcreateserial -days 2 \
    -extfile server.ext -out server.crt 2>/dev/null
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

pg_init
cp server.crt server.key pg/
[[ ${#as_server[@]} -eq 0 ]] || chown nobody pg/server.crt pg/server.key
chmod 600 pg/server.key
# TCP on the loopback address only; the test's own psql uses the Unix socket.
mkdir pgsock
[[ ${#as_server[@]} -eq 0 ]] || chown nobody pgsock
pg_start "-c listen_addresses=127.0.0.1 -p $port -k $work/pgsock -c ssl=on \
-c ssl_cert_file=$work/pg/server.crt -c ssl_key_file=$work/pg/server.key"
trap 'pg_stop 2>/dev/null; wine_leave_workdir' EXIT
printf '*:*:*:owner:owner-secret\n' >pgpass
chmod 600 pgpass
sql() { PGPASSFILE=$work/pgpass "$psql" -X -q -At -h "$work/pgsock" -p "$port" -U owner \
    -d "${db:-shared}" -v ON_ERROR_STOP=1 -c "$1"; }
db=postgres sql "CREATE DATABASE shared"

# The user's profile: the password file and the root certificate where libpq looks for them.
wine_run 64 "$prefix" wineboot -i >/dev/null 2>&1 || true
appdata=$(ls -d "$prefix"/drive_c/users/*/AppData/Roaming 2>/dev/null | grep -v /Public/ | head -1)
[[ -n $appdata ]] || e2e_fail "no %APPDATA% in the wine prefix"
mkdir -p "$appdata/postgresql"
printf '127.0.0.1:%s:shared:owner:owner-secret\n' "$port" >"$appdata/postgresql/pgpass.conf"
cp root.crt "$appdata/postgresql/root.crt"
url_of() { echo "postgresql://$1@127.0.0.1:$port/shared?sslmode=verify-full"; }

cp -r "$dist" app
cd app
wine_run 64 "$prefix" dialtally.exe --init-log "$(url_of owner)" >"$work/program.log" 2>&1 ||
    e2e_fail "--init-log over TLS failed under wine: $(cat "$work/program.log")"
e2e_check "the tables made by the Windows program" \
    "$(sql "SELECT COUNT(*) FROM dialtally_shared")" 1
wine_run 64 "$prefix" dialtally.exe --add-machine w64 --log "$(url_of owner)" >"$work/added.txt" \
    2>"$work/program.log" || e2e_fail "--add-machine failed under wine: $(cat "$work/program.log")"
grep -q "sharedlog=$(url_of dialtally_w64)" "$work/added.txt" ||
    e2e_fail "--add-machine did not say what to put on the machine: $(cat "$work/added.txt")"
tail -1 "$work/added.txt" | tr -d '\r' >>"$appdata/postgresql/pgpass.conf"

# One connection through the stand-in service, online for 60 polls of 200 ms.
printf '[general]\nstartminimized=0\ntipoftheday=0\nmachine=w64\nsharedlog=%s\n' \
    "$(url_of dialtally_w64)" >config/config.ini
cp "$standin" .
WINE_OVERRIDES=rasapi32=n RASSTANDIN_DIALLING=2 RASSTANDIN_CONNECTED=60 DIALTALLY_POLL_MS=200 \
    RASSTANDIN_GONE_LOG=gone.log wine_run 64 "$prefix" dialtally.exe >"$work/program.log" 2>&1 &
pids+=($!)
local_rows() { sqlite3 -readonly config/log.db "SELECT id || ' ' || waktua FROM log ORDER BY id" 2>/dev/null; }
server_rows() { sql "SELECT local_id || ' ' || waktua FROM log WHERE machine = 'w64' ORDER BY local_id"; }
on_server() { [[ -n $(server_rows) ]]; }
wait_until 120 on_server || e2e_fail "the connection's row did not reach the server over TLS"
echo "ok: the row reached the server over TLS: $(server_rows)"

# The server goes away while the connection is online, and comes back after it has ended:
# its last rewrite waits in the machine's log meanwhile.
pg_stop
# The seconds are the program's clock's (a poll late on a loaded machine counts the time it
# took): the connection has ended once the stand-in lists it no more and the machine's row
# stops growing, at about its 60 polls or more.
wait_until 90 test -s gone.log || e2e_fail "the stand-in's connection did not end: $(local_rows)"
last=""
steady() { local now; now=$(local_rows); [[ $now == "$last" ]] || { last=$now; return 1; }; sleep 1; [[ $(local_rows) == "$last" ]]; }
wait_until 30 steady || e2e_fail "the machine's row did not stop growing: $(local_rows)"
ended() { [[ $(local_rows) =~ ^[0-9]+\ ([0-9]+)$ ]] && ((BASH_REMATCH[1] >= 59)); }
ended || e2e_fail "the connection was not recorded whole: $(local_rows)"
seconds=${last#* }
# What the server holds, as the machine's log notes it: the row waits with its first figures.
sleep 6
e2e_check "the row as sent before the server went away" \
    "$(sqlite3 -readonly config/log.db 'SELECT id || " " || waktua FROM sharedsent')" "1 0"
pg_start
same() { [[ $(server_rows) == "$(local_rows)" ]]; }
wait_until 30 same || e2e_fail "the server's row differs from the machine's: $(server_rows), local $(local_rows)"
e2e_check "rows on the server for the connection" "$(sql "SELECT COUNT(*) FROM log WHERE machine = 'w64'")" 1
e2e_check "the server's seconds, the machine's" "$(sql "SELECT SUM(waktua) FROM log")" "$seconds"
echo "PASS"
