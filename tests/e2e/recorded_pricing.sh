#!/usr/bin/env bash
# A connection recorded by the real program whatever prices its entry: here the README's own
# tariff without bands (units of a minute, a fee and a minimum: "--plan ENTRY unit=60 fee=0.10
# minimum=0.50") over a cost per hour of 1.20. The row grows at each minute and ends with every
# second, the log refuses nothing, nothing waits in a pending file, its seconds are kept under
# the empty band name (the moments no band holds), and its charge is the units at the cost per
# hour plus the fee, at least the minimum, read back with sqlite3; the export bills the same.
# The cost per hour (30.00, 0.50 a minute) makes the units and the fee show past the minimum.
#   recorded_pricing.sh DIALTALLY
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
program=$(realpath "$1")
need_commands sqlite3
e2e_enter_workdir
E2E_LOGS="$work/program.log"
export DIALTALLY_POLL_MS=50

entry='Home ISP'
sim_put dialup.sim 'entry\t%s\n' "$entry"
"$program" --ras "sim:$work/dialup.sim" --plan "$entry" unit=60 fee=0.10 minimum=0.50 \
    >program.log 2>&1 || e2e_fail "--plan refused the README's tariff without bands"
sqlite3 config/log.db "INSERT INTO harga (entry, harga) VALUES ('$entry', 30)"

# Connected from the start, its counters at zero; its bytes come once its row is written.
service() { sim_put dialup.sim "$@"; }
online() {
    service 'entry\t%s\nconn\t1\t8192\t0\t%s\tmodem\tCOM1\t%s\t%s\n' "$entry" "$entry" "$1" "$2"
}
online 0 0
"$program" --ras "sim:$work/dialup.sim" >>program.log 2>&1 &
pid=$!
pids+=("$pid")
rows() { sqlite3 -readonly config/log.db "$1" 2>/dev/null; }
reached() { (($(rows 'SELECT COALESCE(MAX(waktua), -1) FROM log' || echo -1) >= $1)); }
wait_until 10 reached 0 || e2e_fail "the connection's row was not written"
online 1000 500
wait_until 30 reached 60 || e2e_fail "the connection's row did not reach its first minute"
sleep 1 # some twenty seconds more
service 'entry\t%s\n' "$entry" # hang up
stopped() {
    local first
    first=$(rows 'SELECT waktua FROM log')
    sleep 0.3
    [[ $(rows 'SELECT waktua FROM log') == "$first" ]]
}
wait_until 20 stopped || e2e_fail "the row did not stop growing after the hang-up"
kill -TERM "$pid"
wait "$pid" || e2e_fail "the program did not end cleanly"
pids=()

! grep -q 'cannot be written' program.log || e2e_fail "a write was refused: $(grep -m1 'cannot be written' program.log)"
[[ ! -e config/log.db.pending ]] || e2e_fail "rows were left waiting in config/log.db.pending"
read -r seconds duration charge <<<"$(rows "SELECT a.waktua, a.Duration, c.charge FROM log a
    LEFT JOIN rowcharge c ON c.id = a.id" | tr '|' ' ')"
e2e_check "the connection's rows" "$(rows 'SELECT count(*) FROM log')" 1
((seconds > 60)) || e2e_fail "the row holds $seconds s"
e2e_check "the row's duration text" "$duration" \
    "$((seconds / 3600)):$((seconds / 60 % 60)):$((seconds % 60))"
units=$(((seconds + 59) / 60))
want=$((units * 5000 + 1000)) # a minute at 30.00 an hour is 0.50; the fee 0.10
((want >= 5000)) || want=5000 # the minimum
e2e_check "the row's charge (ten-thousandths) for $seconds s" "$charge" "$want"
e2e_check "the row's bands: its seconds and bytes under the empty name" \
    "$(rows "SELECT quote(band), seconds, bytes FROM rowband")" "''|$seconds|1500"
"$program" --export export.csv >/dev/null 2>&1 || e2e_fail "the export failed"
cents=$(((want + 50) / 100))
cost=$(printf '%d.%02d' $((cents / 100)) $((cents % 100)))
grep -Eq ",$seconds,$cost(,|\$)" <(tr -d '\r' <export.csv) ||
    e2e_fail "the export does not bill the row $cost: $(cat export.csv)"
echo "ok: a connection of $seconds s under a tariff without bands is recorded and billed $cost"
