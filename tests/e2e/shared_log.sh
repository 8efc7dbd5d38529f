#!/usr/bin/env bash
# The shared log on a real PostgreSQL server that the test starts itself, as an unprivileged
# user, in its temporary folder, on a Unix socket of its own, with passwords required. Three
# copies of the program, each with its own data folder and machine name, record simulated
# connections at once, writing as a role that may only read and write the log's tables; the
# server is stopped for 20 s in the middle and started again. Afterwards the server holds
# exactly one row per connection with every second the machines' own logs hold. A fourth
# copy lists them from the command line, and on a real desktop (Xvfb, openbox, trayer) picks
# one machine in its machine list with the mouse and clears it from the server. A wrong
# password, a wrong address and a server that takes the connection but never answers leave
# the program recording in its own log and ending at once when asked.
# The shared log's unit tests (TST_SHAREDLOG, when given) then run against the same server:
# every case that runs on an SQLite stand-in is checked against the real thing.
#   shared_log.sh DIALTALLY [TST_SHAREDLOG]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
program=$(realpath "$1")
unit_tests=${2:+$(realpath "$2")}
need_commands sqlite3 openssl python3 pdftotext pgrep Xvfb openbox trayer xdotool xprop xwininfo xdpyinfo
pg_find

e2e_enter_workdir
E2E_LOGS="$work/pg/server.log $work/m1.log $work/m2.log $work/m3.log"
pg_init
mkdir pgsock
[[ ${#as_server[@]} -eq 0 ]] || chown nobody pgsock
# Every statement logged, as a careful administrator's server does: no password may be in it.
server_start() { pg_start "-c listen_addresses='' -k $work/pgsock -c log_statement=all"; }
server_stop() { pg_stop; }
server_start
trap 'server_stop 2>/dev/null; e2e_leave_workdir' EXIT

# Passwords only from the password files, as libpq reads them.
printf '*:*:*:owner:owner-secret\n*:*:*:meter:meter-secret\n' >pgpass
chmod 600 pgpass
export PGPASSFILE=$work/pgpass
sql() { "$psql" -X -q -At -h "$work/pgsock" -U owner -d "${db:-shared}" -v ON_ERROR_STOP=1 -c "$1"; }
db=postgres sql "CREATE DATABASE shared"
url_of() { echo "postgresql://$1@/shared?host=$work/pgsock"; }

# The tables made by the program as their owner, then one role per machine, as the program
# makes them: the password line it prints goes into the password file as it stands.
"$program" --init-log "$(url_of owner)" || e2e_fail "--init-log failed"
add_machine() { # add_machine NAME [--reads-all]
    local out
    out=$("$program" --add-machine "$1" --log "$(url_of owner)" "${@:2}") ||
        e2e_fail "--add-machine $1 failed"
    [[ $out == *"sharedlog=$(url_of "dialtally_$1")"* && $out == *"machine=$1"* ]] ||
        e2e_fail "--add-machine $1 did not say what to put on the machine: $out"
    tail -1 <<<"$out" >>pgpass
}
for m in m1 m2 m3 m5; do add_machine $m; done
add_machine m6 --reads-all
url_of_machine() { url_of "dialtally_$1"; }
if [[ -n "$unit_tests" ]]; then
    (cd "$work" && DIALTALLY_TEST_SHARED_LOG="postgresql://owner@/postgres?host=$work/pgsock" \
        "$unit_tests" -silent) >"$work/unit.log" 2>&1 ||
        e2e_fail "the shared log's unit tests failed on the real server: $(grep -A3 FAIL "$work/unit.log" | head -12)"
    echo "ok: the shared log's unit tests pass on the real server ($(grep -o 'Totals: [0-9]* passed' "$work/unit.log"))"
fi
# A foreign database is refused and left as it is.
db=postgres sql "CREATE DATABASE other"
db=other sql "CREATE TABLE log (note text); INSERT INTO log VALUES ('theirs')"
if out=$("$program" --init-log "postgresql://owner@/other?host=$work/pgsock" 2>&1); then
    e2e_fail "a foreign database was taken: $out"
fi
[[ $out == *"left as it is"* ]] || e2e_fail "the refusal does not say why: $out"
e2e_check "the foreign table, untouched" "$(db=other sql "SELECT note FROM log")" theirs

# A copy: its own data folder, machine name, simulated dial-up file; a poll every 100 ms
# stands for a second.
export DIALTALLY_POLL_MS=100
start_copy() { # start_copy NAME URL
    local name=$1
    mkdir -p "$work/$name/config"
    printf '[general]\nstartminimized=0\ntipoftheday=0\nmachine=%s\nsharedlog=%s\n' \
        "$name" "$2" >"$work/$name/config/config.ini"
    [[ -f "$work/$name.sim" ]] || printf 'entry\tHome\n' >"$work/$name.sim"
    "$program" --data "$work/$name" --ras "sim:$work/$name.sim" >>"$work/$name.log" 2>&1 &
    eval "pid_$name=$!"
    pids+=($!)
}
service() { # service MACHINE FORMAT ARGS...: a machine's simulated service
    local file=$work/$1.sim
    shift
    sim_put "$file" "$@"
}
online() { service "$1" 'entry\tHome\nconn\t%s\t8192\t0\tHome\tmodem\tttyS0\n' "$2"; }
offline() { service "$1" 'entry\tHome\n'; }
stop_copy() {
    local pid_var=pid_$1
    kill -TERM "${!pid_var}"
    wait_until 10 bash -c "! kill -0 ${!pid_var} 2>/dev/null" || e2e_fail "$1 did not end on SIGTERM"
}
local_rows() { sqlite3 "$work/$1/config/log.db" "SELECT id || ' ' || waktua FROM log ORDER BY id"; }
server_rows() {
    sql "SELECT local_id || ' ' || waktua FROM log WHERE machine = '$1' ORDER BY local_id"
}
same_rows() { [[ "$(local_rows "$1")" == "$(server_rows "$1")" && -n "$(local_rows "$1")" ]]; }
seconds_of() { sqlite3 "$work/$1/config/log.db" "SELECT COALESCE(SUM(waktua), 0) FROM log"; }
grew() { (($(seconds_of "$1") > $2)); }

machines=(m1 m2 m3)
for m in "${machines[@]}"; do
    online "$m" 1
    start_copy "$m" "$(url_of_machine "$m")"
done
for m in "${machines[@]}"; do
    wait_until 20 same_rows "$m" || e2e_fail "$m's first row did not reach the server"
done
echo "ok: three machines' rows on the server"

# The server goes away for 20 s: the first connections end and second ones begin meanwhile.
server_stop
sleep 3
for m in "${machines[@]}"; do offline "$m"; done
sleep 2
for m in "${machines[@]}"; do online "$m" 2; done
sleep 15
for m in "${machines[@]}"; do
    grep -q "cannot be" "$work/$m.log" || e2e_fail "$m did not say the shared log is unreachable"
    (($(sqlite3 "$work/$m/config/log.db" "SELECT COUNT(*) FROM log") == 2)) ||
        e2e_fail "$m did not record its second connection while the server was away"
done
echo "ok: recorded locally while the server was away"
server_start
sleep 3
for m in "${machines[@]}"; do offline "$m"; done
for m in "${machines[@]}"; do
    wait_until 30 same_rows "$m" || e2e_fail "$m's rows did not reach the server: local
$(local_rows "$m")
server
$(server_rows "$m")"
done
for m in "${machines[@]}"; do stop_copy "$m"; done
for m in "${machines[@]}"; do
    same_rows "$m" || e2e_fail "$m's rows differ after the end"
    e2e_check "$m: one row per connection" "$(sql "SELECT COUNT(*) FROM log WHERE machine = '$m'")" 2
done
total_local=0
for m in "${machines[@]}"; do total_local=$((total_local + $(seconds_of "$m"))); done
e2e_check "the server's seconds are the sum of the machines'" \
    "$(sql "SELECT SUM(waktua) FROM log")" "$total_local"
e2e_check "no row twice" \
    "$(sql "SELECT COUNT(*) FROM (SELECT 1 FROM log GROUP BY machine, local_log, local_id HAVING COUNT(*) > 1) d")" 0

# Each machine's credentials, tried as anyone at that machine could with psql: every change
# to another machine's rows, to its own rows' past, to prices, plans, tariffs, erasures, the
# counter, the roles and the history is refused by the server, and the refusals are kept.
as_role() { "$psql" -X -q -At -h "$work/pgsock" -U "dialtally_$1" -d shared -v ON_ERROR_STOP=1 -c "$2" 2>&1; }
snapshot() {
    sql "SELECT string_agg(concat_ws(' ', l.machine, l.local_id, l.waktua, l.entry, l.tanggal,
                                     t.rx, t.tx, s.started), ';' ORDER BY l.machine, l.local_id)
         FROM log l LEFT JOIN traffic t ON t.id = l.id LEFT JOIN rowstart s ON s.id = l.id"
}
shared_state() {
    sql "SELECT (SELECT string_agg(entry || harga, ',') FROM harga),
                (SELECT COUNT(*) FROM plan), (SELECT string_agg(entry || body, ',') FROM tariff),
                (SELECT COUNT(*) FROM erasedrows),
                (SELECT string_agg(role || reads_all, ',' ORDER BY role) FROM dialtally_machines),
                (SELECT COUNT(*) FROM loghistory WHERE what <> 'refused')"
}
sql "INSERT INTO harga (entry, harga) VALUES ('Home', 1.5)"
sql "INSERT INTO plan (entry, billing_day, allowed_seconds, warn_at) VALUES ('Home', 1, 3600, '80')"
sql "INSERT INTO tariff (entry, body) VALUES ('Home', 'unit 60
fee 0.10')"
rows_before=$(snapshot)
state_before=$(shared_state)
revision_before=$(sql "SELECT value FROM logrevision")
e2e_check "m1 reads its own rows only" "$(as_role m1 "SELECT DISTINCT machine FROM log")" m1
e2e_check "m1 reads its own traffic only" \
    "$(as_role m1 "SELECT COUNT(*) FROM traffic") $(as_role m1 "SELECT COUNT(*) FROM rowstart")" \
    "$(sql "SELECT COUNT(*) FROM traffic t JOIN log l ON l.id = t.id WHERE machine = 'm1'") $(sql "SELECT COUNT(*) FROM rowstart s JOIN log l ON l.id = s.id WHERE machine = 'm1'")"
e2e_check "m1 reads the owner's tariffs" "$(as_role m1 "SELECT COUNT(*) FROM tariff")" 1
e2e_check "m6, which may read all, reads every machine's rows" \
    "$(as_role m6 "SELECT COUNT(DISTINCT machine) FROM log")" 3
attacks=(
    "UPDATE log SET waktua = 1 WHERE machine = 'm2'"
    "UPDATE log SET waktua = 1 WHERE machine = 'm1'"
    "UPDATE log SET entry = 'Other', tanggal = '01/01/2020' WHERE machine = 'm1'"
    "UPDATE log SET machine = 'm2' WHERE machine = 'm1'"
    "DELETE FROM log"
    "TRUNCATE log CASCADE"
    "DELETE FROM traffic"
    "UPDATE traffic SET rx = 0, tx = 0"
    "UPDATE rowstart SET started = '2000-01-01T00:00:00'"
    "UPDATE harga SET harga = 0"
    "INSERT INTO harga (entry, harga) VALUES ('Home2', 0)"
    "INSERT INTO plan (entry, billing_day, warn_at) VALUES ('Work', 1, '80')"
    "UPDATE tariff SET body = 'unit 1'"
    "INSERT INTO tariff (entry, body) VALUES ('Work', 'fee 9')"
    "DELETE FROM tariff"
    "INSERT INTO log (machine, local_log, local_id, waktua, revision) VALUES ('m2', 'forged', 1, 32400, 0)"
    "INSERT INTO erasedrows (id, revision) VALUES (1, 1)"
    "DELETE FROM erasedrows"
    "UPDATE logrevision SET value = 0"
    "UPDATE dialtally_machines SET reads_all = true"
    "DELETE FROM loghistory"
    "INSERT INTO loghistory (row_id, what) VALUES (1, 'forged')"
    "ALTER TABLE log DISABLE ROW LEVEL SECURITY"
    "DROP TRIGGER dialtally_guard ON log"
    "CREATE TABLE harga2 (entry TEXT)"
)
for attack in "${attacks[@]}"; do as_role m1 "$attack" >>"$work/attacks.log" || true; done
e2e_check "every machine's rows after m1's attacks" "$(snapshot)" "$rows_before"
e2e_check "prices, plans, tariffs, erasures, roles and history after m1's attacks" \
    "$(shared_state)" "$state_before"
(($(sql "SELECT value FROM logrevision") >= revision_before)) || e2e_fail "the counter went back"
(($(sql "SELECT COUNT(*) FROM loghistory WHERE by_role = 'dialtally_m1' AND what = 'refused'") >= 2)) ||
    e2e_fail "m1's refused changes were not kept: $(sql "SELECT * FROM loghistory")"
echo "ok: a machine's role can change nothing but its own rows' growth ($(grep -c 'ERROR' "$work/attacks.log") statements refused outright)"

# m1 records on after the attacks; its own log edited (seconds taken off a row) is sent as
# a change the server refuses and keeps, never as an overwrite.
refusal_count() {
    sql "SELECT COUNT(*) FROM loghistory WHERE by_role = 'dialtally_m1' AND what = 'refused'"
}
refusals=$(refusal_count)
first_row=$(sql "SELECT waktua FROM log WHERE machine = 'm1' AND local_id = 1")
sqlite3 "$work/m1/config/log.db" "UPDATE log SET waktua = 1 WHERE id = 1"
# Its third connection is on its mobile entry, billed on the machine and in the shared listing
# by the owner's tariff whose band prices each MB: its seconds and bytes by band go with it.
printf 'band flat all 00:00-00:00 1.50 2.00\n' >"$work/mobile-tariff.txt"
sql "INSERT INTO tariff (entry, body) VALUES ('Mobile', '$(cat "$work/mobile-tariff.txt")')"
sim_put "$work/m1.sim" 'entry\tHome\nentry\tMobile\n'
"$program" --data "$work/m1" --ras "sim:$work/m1.sim" --tariff Mobile "$work/mobile-tariff.txt" \
    >/dev/null || e2e_fail "m1's mobile tariff was not set"
mobile() { service m1 'entry\tHome\nentry\tMobile\nconn\t3\t8192\t0\tMobile\tmodem\tttyS0\t%s\t%s\n' "$1" "$2"; }
mobile 0 0
start_copy m1 "$(url_of_machine m1)"
wait_until 20 eval 'test "$(sql "SELECT COUNT(*) FROM log WHERE machine = '"'m1'"'")" = 3' ||
    e2e_fail "m1's third connection did not reach the server after the attacks"
wait_until 20 eval 'test "$(refusal_count)" -gt "$refusals"' ||
    e2e_fail "the edited row was not refused and kept: $(sql "SELECT * FROM loghistory")"
mobile 3000000 1000000
sleep 2
offline m1
local_bands() { sqlite3 "$work/m1/config/log.db" "SELECT band || ' ' || seconds || ' ' || bytes FROM rowband WHERE id = 3"; }
server_bands() {
    sql "SELECT string_agg(b.band || ' ' || b.seconds || ' ' || b.bytes, ';' ORDER BY l.machine, l.local_id, b.band)
         FROM rowband b JOIN log l ON l.id = b.id"
}
wait_until 20 eval '[[ $(local_bands) == *" 4000000" && $(server_bands) == "$(local_bands)" ]]' ||
    e2e_fail "m1's mobile row's bands did not reach the server: $(local_bands) here, $(server_bands) there"
stop_copy m1
e2e_check "m1's first row on the server after its own log was edited" \
    "$(sql "SELECT waktua FROM log WHERE machine = 'm1' AND local_id = 1")" "$first_row"
e2e_check "the refusal kept" "$(sql "SELECT old_seconds || ' ' || new_seconds FROM loghistory
    WHERE by_role = 'dialtally_m1' AND what = 'refused' ORDER BY id DESC LIMIT 1")" "$first_row 1"
echo "ok: m1 records on; a row edited in its own log is refused by the server and kept in its history"

[[ $(local_bands) == "flat "*" 4000000" ]] || e2e_fail "m1's mobile row has no bytes by band: $(local_bands)"
e2e_check "m1's row's bands on the server" "$(server_bands)" "$(local_bands)"
# What a customer could try on the bands with a machine's password: its own row's bands only
# grow, another machine's are out of its reach, and the plans' bands are the owner's.
mobile_id=$(sql "SELECT id FROM log WHERE machine = 'm1' AND local_id = 3")
bands_before=$(server_bands)
band_attacks=(
    "m1:UPDATE rowband SET bytes = 0, seconds = 0"
    "m1:UPDATE rowband SET band = 'night'"
    "m1:DELETE FROM rowband"
    "m1:INSERT INTO planband (entry, band, main_counts_all) VALUES ('Mobile', 'flat', 1)"
    "m2:UPDATE rowband SET bytes = 0"
    "m2:INSERT INTO rowband (id, band, seconds, bytes) VALUES ($mobile_id, 'forged', 1, 1)"
    "m2:DELETE FROM rowband"
)
refusals=$(refusal_count)
for attack in "${band_attacks[@]}"; do as_role "${attack%%:*}" "${attack#*:}" >>"$work/attacks.log" || true; done
e2e_check "the bands after the machines' attacks" "$(server_bands)" "$bands_before"
e2e_check "the plans' bands after them" "$(sql "SELECT COUNT(*) FROM planband")" 0
(($(refusal_count) > refusals)) || e2e_fail "m1's change to its bands was not refused and kept"
echo "ok: a row's bands go to the server with it, and only grow"

# What a machine's password could be used for to skew or stall the others: a row of
# -36,000 s, one of 10^11 s, one whose duration text says more than its seconds, one at an id
# of its choosing (which would keep the next ids from the other machines), its own row's
# duration text or speed changed, negative traffic and bands, a lock on a whole table. Each
# is refused: the log's count, seconds and rows as they were, every value refused kept in the
# history, the rest refused by the server's privileges.
count_seconds() { sql "SELECT COUNT(*) || ' ' || SUM(waktua) FROM log"; }
rows_before=$(snapshot)
counted_before=$(count_seconds)
speeds_before=$(sql "SELECT string_agg(speed || duration, ',' ORDER BY id) FROM log")
refusals=$(refusal_count)
m1_row=$(sql "SELECT id FROM log WHERE machine = 'm1' ORDER BY id LIMIT 1")
next_id=$(sql "SELECT max(id) + 1 FROM log")
skew_attacks=(
    "INSERT INTO log (machine, local_log, local_id, waktua, duration, revision) VALUES ('m1', 'skew', 1, -36000, '-10:0:0', 0)"
    "INSERT INTO log (machine, local_log, local_id, waktua, duration, revision) VALUES ('m1', 'skew', 2, 100000000000, '27777777:46:40', 0)"
    "INSERT INTO log (machine, local_log, local_id, waktua, duration, revision) VALUES ('m1', 'skew', 3, 60, '9:0:0', 0)"
    "INSERT INTO log (id, machine, local_log, local_id, waktua, duration, revision) VALUES ($next_id, 'm1', 'skew', 4, 60, '0:1:0', 0)"
    "UPDATE log SET duration = '99:0:0' WHERE id = $m1_row"
    "UPDATE log SET speed = 56000 WHERE id = $m1_row"
    "INSERT INTO traffic (id, rx, tx) VALUES ($m1_row, -5000000000, 0) ON CONFLICT (id) DO UPDATE SET rx = excluded.rx"
    "INSERT INTO rowband (id, band, seconds, bytes) VALUES ($m1_row, 'forged', 10, -5000000000)"
    "BEGIN; LOCK TABLE log IN ACCESS EXCLUSIVE MODE; COMMIT"
    "BEGIN; LOCK TABLE traffic IN SHARE MODE; COMMIT"
    "BEGIN; LOCK TABLE rowband IN EXCLUSIVE MODE; COMMIT"
)
for attack in "${skew_attacks[@]}"; do
    out=$(as_role m1 "$attack") || true
    echo "$attack: $out" >>"$work/attacks.log"
    case $attack in
    *LOCK* | *"(id, machine"*)
        [[ $out == *"permission denied"* ]] || e2e_fail "not refused by the privileges: $attack: $out" ;;
    esac
done
e2e_check "the log's count and seconds after m1's attempts" "$(count_seconds)" "$counted_before"
e2e_check "every machine's rows after them" "$(snapshot)" "$rows_before"
e2e_check "the rows' speeds and duration texts after them" \
    "$(sql "SELECT string_agg(speed || duration, ',' ORDER BY id) FROM log")" "$speeds_before"
e2e_check "the values refused and kept" "$(($(refusal_count) - refusals))" 7
e2e_check "how long m1's statements and idle transactions may hold the others" \
    "$(sql "SELECT array_to_string(rolconfig, ' ') FROM pg_roles WHERE rolname = 'dialtally_m1'")" \
    "statement_timeout=60s idle_in_transaction_session_timeout=60s"
echo "ok: a machine's role cannot skew the log (values no connection has, ids of its choosing) nor lock a table"
# The machines' passwords: kept by the server as SCRAM verifiers, never sent, never logged.
e2e_check "the machines' passwords as the server keeps them" \
    "$(sql "SELECT DISTINCT left(rolpassword, 14) FROM pg_authid WHERE rolname LIKE 'dialtally_%'")" \
    "SCRAM-SHA-256$"
while IFS=: read -r _ _ _ role password; do
    [[ $role == dialtally_* ]] || continue
    ! grep -qF -- "$password" "$work/pg/server.log" ||
        e2e_fail "the password of $role is in the server's statement log"
done <pgpass
echo "ok: the machines' passwords never reach the server's statement log"
status=0
out=$("$program" --add-machine 'm1 ' --log "$(url_of owner)" 2>&1) || status=$?
e2e_check "--add-machine 'm1 '" "$status $(grep -c 'begins or ends with a space' <<<"$out")" "1 1"

# A fourth machine, the owner's, lists all three, and one of them, from the shared log: the
# same rows and totals as their own logs.
mkdir -p m4/config
printf '[general]\nmachine=m4\nsharedlog=%s\n' "$(url_of owner)" >m4/config/config.ini
export_total() { # export_total MACHINE: "count seconds" of the export's totals
    "$program" --data "$work/m4" --export "$work/m4-$1.json" --machine "$1" >/dev/null ||
        e2e_fail "the export of machine $1 failed"
    python3 -c 'import json, sys
t = json.load(open(sys.argv[1]))["totals"]
print(t["count"], t["seconds"])' "$work/m4-$1.json"
}
e2e_check "the fourth machine's totals of All machines" "$(export_total All)" \
    "$(sql "SELECT COUNT(*) || ' ' || SUM(waktua) FROM log")"
e2e_check "the fourth machine's totals of m2" "$(export_total m2)" "2 $(seconds_of m2)"
# m1's mobile row, billed by the same tariff on the machine and on the server, costs the same in
# its own listing and in the shared one, its 4 MB priced at 2.00 each by its band in both.
"$program" --data "$work/m1" --export "$work/m1-own.json" --entry Mobile >/dev/null ||
    e2e_fail "m1's own export failed"
"$program" --data "$work/m4" --export "$work/m4-m1.json" --machine m1 --entry Mobile >/dev/null ||
    e2e_fail "the export of m1's mobile row failed"
python3 -c 'import json, sys
own, shared = (json.load(open(f)) for f in sys.argv[1:3])
costs = lambda log: [(r["entry"], r["seconds"], r["cost"]) for r in log["rows"]] + [log["totals"]["cost"]]
if costs(own) != costs(shared) or len(own["rows"]) != 1:
    sys.exit("m1 own: %s; shared: %s" % (costs(own), costs(shared)))
if own["rows"][0]["cost"] < 8:
    sys.exit("the mobile row is not charged 2.00 a MB for its 4 MB: %s" % costs(own))' \
    "$work/m1-own.json" "$work/m4-m1.json" || e2e_fail "m1's mobile row costs otherwise in the shared listing"
echo "ok: m1's mobile row costs the same in its own listing and the shared one"
# Every row is billed by the owner's tariffs: Home's per started minute at 1.50 an hour, and
# 0.10 a connection; m1's mobile row per second at 1.50 an hour and its 4 MB at 2.00 each
# (each rounded once to a ten-thousandth); the total is the rows' charges.
python3 -c 'import json, sys
from decimal import Decimal, ROUND_HALF_UP
log = json.load(open(sys.argv[1]))
total = Decimal(0)
for row in log["rows"]:
    if row["entry"] == "Mobile":
        charge = (row["seconds"] * Decimal("1.5") / 3600 + 8).quantize(Decimal("0.0001"), ROUND_HALF_UP)
    else:
        charge = (-(-row["seconds"] // 60)) * Decimal("0.025") + Decimal("0.10")
    total += charge
    want = charge.quantize(Decimal("0.01"), ROUND_HALF_UP)
    if Decimal(str(row["cost"])) != want:
        sys.exit("row of %d s costs %s, not %s" % (row["seconds"], row["cost"], want))
want = total.quantize(Decimal("0.01"), ROUND_HALF_UP)
if Decimal(str(log["totals"]["cost"])) != want:
    sys.exit("the total cost is %s, not %s" % (log["totals"]["cost"], want))' "$work/m4-All.json" ||
    e2e_fail "the shared listing does not bill by the owner's tariff"
echo "ok: the shared listing bills every row by the owner's tariff"
"$program" --data "$work/m4" --report-pdf "$work/m4.pdf" --machine m3 ||
    e2e_fail "the report of machine m3 failed"
pdftotext "$work/m4.pdf" - | grep -q "Machine" || e2e_fail "the report does not name the machine"
echo "ok: a fourth machine lists all three"

# A row no connection has, put on the server by its owner: the owner's listing of All says it
# cannot price it, at once, instead of pricing it for minutes.
absurd=$(sql "INSERT INTO log (machine, local_log, local_id, waktu, usera, entry, duration,
    tanggal, speed, bulan, tahun, waktua, revision) SELECT 'm3', 'absurd', 1, waktu, usera, entry,
    '27777777:46:40', tanggal, speed, bulan, tahun, 100000000000, 0 FROM log
    WHERE machine = 'm3' ORDER BY id LIMIT 1 RETURNING id")
started=$SECONDS
status=0
out=$(timeout 60 "$program" --data "$work/m4" --summary --machine All 2>&1) || status=$?
e2e_check "the owner's summary of All with a row of 10^11 s: its exit status" "$status" 1
grep -q 'holds 100000000000 s, which no connection can' <<<"$out" ||
    e2e_fail "the row no connection has was not said: $out"
((SECONDS - started <= 20)) || e2e_fail "the summary took $((SECONDS - started)) s"
echo "ok: a row of 10^11 s on the server is said, in $((SECONDS - started)) s, not priced for minutes"
erase_ids() { # the owner erases as the program does: the copies learn of it
    sql "WITH r AS (UPDATE logrevision SET value = value + 1 RETURNING value)
         INSERT INTO erasedrows (id, revision) SELECT $1, value FROM r"
    sql "DELETE FROM log WHERE id = $1"
}
erase_ids "$absurd"
"$program" --data "$work/m4" --summary --machine All >/dev/null ||
    e2e_fail "the summary of All failed once the row was erased"

# On a real desktop, the fourth machine picks m2 in its machine list with the mouse and
# clears what is listed: exactly m2's rows go from the server, and every machine's own log
# keeps its rows.
e2e_start_desktop
printf '[general]\nstartminimized=0\ntipoftheday=0\nmachine=m4\nsharedlog=%s\n' \
    "$(url_of owner)" >m4/config/config.ini
: >m4.sim
cp "$here/../../config/tip.cfg" "$here/../../config/iklan.cfg" m4/config/ # its texts, as shipped
QT_QPA_PLATFORM=xcb "$program" --data "$work/m4" --ras "sim:$work/m4.sim" >>"$work/m4.log" 2>&1 &
pid_m4=$!
pids+=($!)
main=$(wait_window Dialtally)
sleep 1 # the frame settles
read -r _ _ _ main_h <<<"$(client "$main")"
bar=$((main_h - 544)) # the menu bar above the designed client area
click "$main" 250 $((bar + 380))                       # the grid: the list is entered afresh
click "$main" 369 $((bar + 525))                       # the machine list
mapfile -t machines < <(printf 'This machine\n'
    sqlite3 m4/config/shared.db "SELECT DISTINCT machine FROM log ORDER BY machine COLLATE NOCASE"
    printf 'All\n')
for i in "${!machines[@]}"; do [[ ${machines[i]} == m2 ]] && break; done
[[ ${machines[i]} == m2 ]] || e2e_fail "m2 is not in the machine list: ${machines[*]}"
pick_in_list "$i" "${#machines[@]}"
click "$main" 474 $((bar + 526)) # "Sort log"
click "$main" 82 $((bar + 22))   # "Clear log"
confirm_yes
server_count() { sql "SELECT COUNT(*) FROM log WHERE machine = '$1'"; }
wait_until 15 eval 'test "$(server_count m2)" = 0' || e2e_fail "m2's rows were not erased from the server"
e2e_check "m1's and m3's rows on the server after clearing m2" \
    "$(server_count m1) $(server_count m3)" "3 2"
e2e_check "m2's own log after clearing it from the shared log" \
    "$(sqlite3 m2/config/log.db "SELECT COUNT(*) FROM log")" 2
stop_copy m4
echo "ok: clearing another machine's rows from the window erases them from the shared log"
e2e_check "the erase in the server's history" \
    "$(sql "SELECT COUNT(*) || ' ' || MIN(by_role) FROM loghistory WHERE what = 'erased' AND machine = 'm2'")" \
    "2 owner"

# The owner changes a row of m3 on the server: kept in the history, and the row is marked as
# changed in every copy, where the listing shows it.
sql "UPDATE log SET waktua = waktua + 100 WHERE machine = 'm3' AND local_id = 1"
e2e_check "the owner's change in the history" \
    "$(sql "SELECT by_role || ' ' || (new_seconds - old_seconds) FROM loghistory WHERE what = 'changed' AND machine = 'm3'")" \
    "owner 100"
export_total m3 >/dev/null
e2e_check "the changed row marked in the fourth machine's copy" \
    "$(sqlite3 m4/config/shared.db "SELECT altered FROM log WHERE machine = 'm3' ORDER BY id")" \
    "$(printf '1\n0')"

# The repair: the owner takes seconds off a row of m1; m1, started again, sends it again as
# its log holds it. m2, whose rows the owner erased, started
# again, leaves them erased.
m1_third=$(sql "SELECT waktua FROM log WHERE machine = 'm1' AND local_id = 3")
sql "UPDATE log SET waktua = 1 WHERE machine = 'm1' AND local_id = 3"
offline m2
for m in m1 m2; do start_copy $m "$(url_of_machine $m)"; done
wait_until 30 eval 'test "$(sql "SELECT waktua FROM log WHERE machine = '"'m1'"' AND local_id = 3")" = "$m1_third"' ||
    e2e_fail "m1's row changed on the server was not sent again: $(server_rows m1)"
sleep 3
e2e_check "m2's rows after it started again" "$(server_count m2)" 0
for m in m1 m2; do stop_copy $m; done
echo "ok: a row changed on the server is sent again by its machine; an erased one is not"

# A server that stops answering in the middle of a session (its processes stopped: the
# kernel still takes what is sent): the copy keeps recording, says the server does not
# answer, and ends in bounded time; once the server answers again, its rows reach it.
online m5 1
start_copy m5 "$(url_of_machine m5)"
wait_until 20 same_rows m5 || e2e_fail "m5's first row did not reach the server"
server_pids=$(cat "$work/pg/data/postmaster.pid" | head -1)
server_pids="$server_pids $(pgrep -P "$server_pids" | tr '\n' ' ')"
kill -STOP $server_pids
wait_until 50 grep -q "does not answer" "$work/m5.log" ||
    { kill -CONT $server_pids; e2e_fail "m5 did not say the server does not answer"; }
before=$(seconds_of m5)
wait_until 10 grew m5 "$before" || { kill -CONT $server_pids; e2e_fail "m5 stopped recording"; }
offline m5
started=$SECONDS
stop_copy m5
((SECONDS - started <= 10)) || { kill -CONT $server_pids; e2e_fail "m5 took $((SECONDS - started)) s to end"; }
kill -CONT $server_pids
start_copy m5 "$(url_of_machine m5)"
wait_until 30 same_rows m5 || e2e_fail "m5's rows did not reach the server after it answered again"
stop_copy m5
echo "ok: a server that stops answering costs no row and no hang"

# A refused password, a wrong address, and a server that takes the connection and never
# answers: each copy records in its own log, says why, and ends at once when asked.
python3 - "$work/blackhole.port" <<'EOF' &
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(16)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
held = []
while True:
    c, _ = s.accept()
    held.append(c)  # never answered
EOF
pids+=($!)
wait_until 5 test -s "$work/blackhole.port" || e2e_fail "the silent server did not start"
printf '*:*:*:meter:wrong\n' >wrongpass
chmod 600 wrongpass
PGPASSFILE=$work/wrongpass start_copy refused "$(url_of meter)"
start_copy badurl "mysql://nowhere/shared"
start_copy silent "postgresql://meter@127.0.0.1:$(cat "$work/blackhole.port")/shared"
for m in refused badurl silent; do online "$m" 1; done
for m in refused badurl silent; do
    wait_until 15 grew "$m" 3 || e2e_fail "$m did not record in its own log"
done
sleep 8 # past the bound on connecting
grep -q "password authentication failed" "$work/refused.log" ||
    e2e_fail "the refused password was not said: $(tail -3 "$work/refused.log")"
grep -q "postgresql://\[user@\]host" "$work/badurl.log" ||
    e2e_fail "the wrong address was not said: $(tail -3 "$work/badurl.log")"
grep -q "timeout expired" "$work/silent.log" ||
    e2e_fail "the silent server was not said: $(tail -3 "$work/silent.log")"
for m in refused badurl silent; do
    before=$(seconds_of "$m")
    wait_until 10 grew "$m" "$before" || e2e_fail "$m stopped recording"
    started=$SECONDS
    stop_copy "$m"
    ((SECONDS - started <= 8)) || e2e_fail "$m took $((SECONDS - started)) s to end"
done
e2e_check "nothing from the refused copies on the server" \
    "$(sql "SELECT COUNT(*) FROM log WHERE machine IN ('refused', 'badurl', 'silent')")" 0
echo "ok: refused, wrong and silent servers leave the program recording"

# A shared log of the format before this one (any price twice, no roles) is brought up to
# date by --init-log as its owner: the first price of an entry kept, the rows as they were.
db=postgres sql "CREATE DATABASE older"
db=older sql "CREATE TABLE log (id BIGSERIAL PRIMARY KEY, machine TEXT NOT NULL,
    local_log TEXT NOT NULL, local_id BIGINT NOT NULL, waktu TEXT, usera TEXT, entry TEXT,
    duration TEXT, tanggal TEXT, speed INTEGER, bulan TEXT, tahun TEXT, waktua BIGINT,
    revision BIGINT NOT NULL, UNIQUE (machine, local_log, local_id));
  CREATE TABLE traffic (id BIGINT PRIMARY KEY REFERENCES log (id) ON DELETE CASCADE, rx BIGINT, tx BIGINT);
  CREATE TABLE rowstart (id BIGINT PRIMARY KEY REFERENCES log (id) ON DELETE CASCADE, started TEXT NOT NULL);
  CREATE TABLE harga (entry TEXT, harga DOUBLE PRECISION);
  CREATE TABLE erasedrows (id BIGINT PRIMARY KEY, revision BIGINT NOT NULL);
  CREATE TABLE logrevision (value BIGINT NOT NULL);
  CREATE TABLE plan (entry TEXT PRIMARY KEY, billing_day INTEGER NOT NULL, per_mb BIGINT,
    allowed_seconds BIGINT, allowed_bytes BIGINT, allowed_money BIGINT, warn_at TEXT NOT NULL);
  CREATE TABLE dialtally_shared (name TEXT PRIMARY KEY, value TEXT NOT NULL);
  INSERT INTO dialtally_shared VALUES ('format', '1');
  INSERT INTO logrevision VALUES (1);
  INSERT INTO log (machine, local_log, local_id, waktua, entry, revision) VALUES ('m1', 'k', 1, 600, 'Home', 1);
  INSERT INTO harga VALUES ('Home', 1.5), ('home', 3), ('Work', 2)"
older_url="postgresql://owner@/older?host=$work/pgsock"
if out=$("$program" --data "$work/m4" --export "$work/older.csv" --machine All --log "$older_url" 2>&1); then
    e2e_fail "a log of the older format was listed without being brought up to date: $out"
fi
[[ $out == *"--init-log"* ]] || e2e_fail "the older format's refusal does not say what to do: $out"
"$program" --init-log "$older_url" >/dev/null || e2e_fail "--init-log did not bring the older log up to date"
e2e_check "the older log's prices, one per entry" \
    "$(db=older sql "SELECT string_agg(entry || ' ' || harga, ', ' ORDER BY entry) FROM harga")" \
    "Home 1.5, Work 2"
e2e_check "the older log's row" "$(db=older sql "SELECT machine || ' ' || waktua || ' ' || altered FROM log")" "m1 600 0"
e2e_check "the older log's tariffs, a table of its own now" "$(db=older sql "SELECT COUNT(*) FROM tariff")" 0
e2e_check "the older log's bands, tables of their own now" \
    "$(db=older sql "SELECT (SELECT COUNT(*) FROM rowband) || ' ' || (SELECT COUNT(*) FROM planband)")" "0 0"
echo "ok: a shared log of the older format is brought up to date by its owner"

# A shared log made before rows' bands were kept (its tables of bands dropped here, as an
# earlier version made it) gains them when its owner runs --init-log again: guarded, and open
# to the machines it already has as to those it gets later.
db=postgres sql "CREATE DATABASE beforebands"
bands_url="postgresql://owner@/beforebands?host=$work/pgsock"
"$program" --init-log "$bands_url" >/dev/null || e2e_fail "--init-log of beforebands failed"
out=$("$program" --add-machine m8 --log "$bands_url") || e2e_fail "--add-machine m8 failed: $out"
tail -1 <<<"$out" >>pgpass
db=beforebands sql "DROP TABLE rowband; DROP TABLE planband"
"$program" --init-log "$bands_url" >/dev/null || e2e_fail "--init-log did not add the tables of bands"
m8_sql() { "$psql" -X -q -At -h "$work/pgsock" -U dialtally_m8 -d beforebands -v ON_ERROR_STOP=1 -c "$1" 2>&1; }
e2e_check "m8 reads the bands added after it" \
    "$(m8_sql "SELECT (SELECT COUNT(*) FROM rowband) || ' ' || (SELECT COUNT(*) FROM planband)")" "0 0"
e2e_check "the added bands are guarded" \
    "$(db=beforebands sql "SELECT COUNT(*) FROM pg_trigger WHERE tgname = 'dialtally_guard' AND tgrelid = 'rowband'::regclass") $(db=beforebands sql "SELECT relrowsecurity FROM pg_class WHERE relname = 'rowband'")" "1 t"
m8_sql "INSERT INTO planband (entry, band, main_counts_all) VALUES ('Home', 'night', 0)" >/dev/null || true
e2e_check "the plans' bands stay the owner's" "$(db=beforebands sql "SELECT COUNT(*) FROM planband")" 0
echo "ok: a shared log made before the bands gains them, guarded, for every machine"

# TLS: with no sslmode, the server's certificate and name are checked; a self-signed server
# is refused unless its root certificate is the one libpq finds, and a weaker sslmode written
# out is used with a warning.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
    -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
    -keyout "$work/pg/server.key" -out "$work/server.crt" >/dev/null 2>&1 ||
    e2e_fail "openssl could not make the server's certificate"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
    -keyout "$work/other.key" -out "$work/other.crt" >/dev/null 2>&1
cp "$work/server.crt" "$work/pg/server.crt"
chmod 600 "$work/pg/server.key"
[[ ${#as_server[@]} -eq 0 ]] || chown nobody "$work/pg/server.key" "$work/pg/server.crt"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
server_stop
tls_options="-c ssl=on -c ssl_cert_file=$work/pg/server.crt -c ssl_key_file=$work/pg/server.key"
pg_start "-c listen_addresses=127.0.0.1 -p $port -k $work/pgsock $tls_options"
tls_url="postgresql://owner@localhost:$port/shared"
if out=$(PGSSLROOTCERT=$work/none.crt "$program" --init-log "$tls_url" 2>&1); then
    e2e_fail "a server was taken with no root certificate to check it by: $out"
fi
[[ $out == *"root certificate"* ]] || e2e_fail "the refusal does not say why: $out"
if out=$(PGSSLROOTCERT=$work/other.crt "$program" --init-log "$tls_url" 2>&1); then
    e2e_fail "a self-signed server was taken: $out"
fi
[[ $out == *"certificate verify failed"* ]] || e2e_fail "the refusal does not say why: $out"
out=$(PGSSLROOTCERT=$work/server.crt "$program" --init-log "$tls_url" 2>&1) ||
    e2e_fail "the server was refused with its own root certificate: $out"
echo "ok: verify-full by default: a self-signed server refused, accepted with its root certificate"
online weak 1
PGSSLROOTCERT=$work/none.crt start_copy weak "$tls_url?sslmode=require"
wait_until 15 grep -q "is not checked (sslmode=require)" "$work/weak.log" ||
    e2e_fail "a weaker sslmode was used without a warning: $(tail -3 "$work/weak.log")"
weak_rows() {
    PGSSLROOTCERT=$work/server.crt "$psql" -X -q -At \
        "host=localhost port=$port dbname=shared user=owner sslmode=verify-full" \
        -c "SELECT COUNT(*) FROM log WHERE machine = 'weak'"
}
wait_until 20 eval 'test "$(weak_rows)" = 1' ||
    e2e_fail "the copy with sslmode=require did not send its row"
offline weak
stop_copy weak
echo "ok: a weaker sslmode written out is used, with a warning"

# No message of any copy, command or refusal holds a password.
cut -d: -f5 pgpass | grep -v '^$' >"$work/passwords"
for log in "$work"/*.log; do
    if grep -q -F -f "$work/passwords" "$log"; then
        e2e_fail "$(basename "$log") holds a password"
    fi
done
for url in "postgresql://owner:owner-secret@localhost/shared" \
    "postgresql://owner:owner-secret@localhost:x/shared" "postgresql://localhost/shared?password=owner-secret"; do
    out=$("$program" --init-log "$url" 2>&1) && e2e_fail "an address with a password was taken"
    [[ $out != *owner-secret* ]] || e2e_fail "the refusal of $url shows the password: $out"
done
echo "ok: no message holds a password"
