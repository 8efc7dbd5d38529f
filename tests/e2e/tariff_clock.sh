#!/usr/bin/env bash
# A tariff's band edge passed by a connection as it is recorded: the real program runs under
# libfaketime (its clock alone), in Berlin, on a Monday from 17:59:00 at ten times the speed,
# with a simulated connection whose entry has a per-minute tariff of peak hours until 18:00.
# The row's charge, written by the poll, prices each started minute by the band in force when
# it began (0.05 at the peak, 0.02 after), the off-peak bytes at 1.00 a MB, and adds the fee:
# computed here from the row's own start and seconds, it must be the charge kept and the
# export's cost. The seconds and bytes
# kept beside the row by band are those before and after 18:00: the connection carries 1200
# bytes before, 4800 after. The entry's plan has an allowance of the off-peak band of 4000
# bytes beside a main one of 2000 that counts the rest: the off-peak bytes alone warn of the
# band's 50 and 100 %, the peak's alone of the main 50 %. Then a connection at 21:00 under a
# tariff whose one band holds the day: every second kept under the empty band name and
# charged at the entry's cost per hour, with nothing refused.
#   tariff_clock.sh DIALTALLY
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
program=$(realpath "$1")
need_commands sqlite3
# The library itself, preloaded into the program (the faketime command would run it as a
# child of its own, out of reach of the test's signal).
fake_lib=$(ls /usr/lib/*/faketime/libfaketimeMT.so.1 2>/dev/null | head -1 || true)
[[ -n $fake_lib ]] || e2e_skip "libfaketime is not installed (scripts/install-deps installs it)"
e2e_enter_workdir
E2E_LOGS="$work/program.log"
export TZ=Europe/Berlin
[[ $(date -d '2026-03-02 12:00' +%z) == +0100 ]] ||
    e2e_skip "this machine has no time zone data for Europe/Berlin (tzdata)"

sim_put dialup.sim 'entry\tHome\n'
cat >tariff.txt <<'TARIFF'
unit 60
fee 0.10
band peak mon-fri 08:00-18:00 3.00
band offpeak all 00:00-24:00 1.20 1.00
TARIFF
"$program" --ras "sim:$work/dialup.sim" --tariff Home tariff.txt >program.log 2>&1 ||
    e2e_fail "--tariff refused the tariff"
"$program" --ras "sim:$work/dialup.sim" --plan Home traffic=2000 traffic@offpeak=4000 \
    warn=50,100 >>program.log 2>&1 || e2e_fail "--plan refused the allowance of a band"

# The faked clock is checked first: a machine where it does not take skips.
faked=$(LD_PRELOAD=$fake_lib FAKETIME='@2026-03-02 17:59:50' date +%H:%M 2>/dev/null || true)
[[ $faked == 17:59 ]] || e2e_skip "libfaketime does not set the clock here (date says \"$faked\")"

online() { sim_put dialup.sim 'entry\tHome\nconn\t1\t8192\t0\tHome\tmodem\tCOM1\t%s\t%s\n' "$1" "$2"; }
online 0 0
LD_PRELOAD=$fake_lib FAKETIME='@2026-03-02 17:59:00 x10' "$program" --ras "sim:$work/dialup.sim" \
    >>program.log 2>&1 &
pid=$!
pids+=("$pid")
rows() { sqlite3 -readonly config/log.db "$1" 2>/dev/null; }
reached() { (($(rows 'SELECT COALESCE(MAX(waktua), -1) FROM log' || echo -1) >= $1)); }
# Online from about 17:59:05 of the faked clock: 1200 bytes at once, 4800 more once the row's
# first minute is written (after 18:00), hung up after its second (about 12 s of the real
# clock in all).
wait_until 30 reached 0 || e2e_fail "the connection's row was not written"
online 1000 200
wait_until 30 reached 60 || e2e_fail "the connection's row did not reach a minute"
online 5000 1000
wait_until 30 reached 120 || e2e_fail "the connection's row did not reach two minutes"
sim_put dialup.sim 'entry\tHome\n' # hang up
stopped() {
    local first
    first=$(rows 'SELECT waktua FROM log')
    sleep 0.3 # three seconds of the faked clock
    [[ $(rows 'SELECT waktua FROM log') == "$first" ]]
}
wait_until 20 stopped || e2e_fail "the row did not stop growing after the hang-up"
kill -TERM "$pid"
wait "$pid" || e2e_fail "the program did not end cleanly"
pids=()

read -r started seconds charge <<<"$(rows "SELECT s.started, a.waktua, c.charge FROM log a
    JOIN rowstart s ON s.id = a.id LEFT JOIN rowcharge c ON c.id = a.id" | tr '|' ' ')"
[[ $started =~ ^2026-03-02T17:59:([0-5][0-9])\+01:00$ ]] ||
    e2e_fail "the row began at $started, not in the minute before 18:00"
first=$((17 * 3600 + 59 * 60 + 10#${BASH_REMATCH[1]})) # seconds of the day
edge=$((18 * 3600))
((first + seconds > edge)) || e2e_fail "the row ($started, $seconds s) does not cross 18:00"
want=1000 # the fee, in ten-thousandths
for ((k = 0; k * 60 < seconds; k++)); do
    ((want += first + 60 * k < edge ? 500 : 200))
done
((want += 48)) # 4800 off-peak bytes at 1.00 a MB
e2e_check "the row's charge (ten-thousandths)" "$charge" "$want"
e2e_check "the row's seconds and bytes by band" \
    "$(rows 'SELECT band, seconds, bytes FROM rowband ORDER BY band' | tr '\n' ' ')" \
    "offpeak|$((seconds - (edge - first)))|4800 peak|$((edge - first))|1200 "
"$program" --export export.csv >/dev/null 2>&1 || e2e_fail "the export failed"
cost=$(printf '%d.%02d' $((want / 10000)) $((want % 10000 / 100)))
grep -Eq ",$seconds,$cost(,|\$)" <(tr -d '\r' <export.csv) ||
    e2e_fail "the export does not bill the row $cost: $(cat export.csv)"
echo "ok: a connection from $started for $seconds s across 18:00 is billed $cost"

e2e_check "the main allowance's warnings (the rest: 1200 of 2000 bytes)" \
    "$(rows 'SELECT percent FROM planwarning' | tr '\n' ' ')" "50 "
e2e_check "the off-peak allowance's warnings (4800 of 4000 bytes)" \
    "$(rows 'SELECT band, percent FROM planbandwarning ORDER BY percent' | tr '\n' ' ')" \
    "offpeak|50 offpeak|100 "
status=$(LD_PRELOAD=$fake_lib FAKETIME='@2026-03-02 18:10:00' "$program" --status --format json \
    2>>program.log || true)
grep -q '"bands": \[{"band": "offpeak", "used_seconds": [0-9]*, "used_bytes": 4800, ' \
    <<<"$status" || e2e_fail "--status does not show the off-peak band's 4800 bytes: $status"
grep -q '"main_used_bytes": 1200,' <<<"$status" ||
    e2e_fail "--status does not count the rest (1200 bytes) for the main allowance: $status"
echo "ok: the off-peak allowance counted its band's bytes alone, the main one the rest"

# Hours no band holds: an entry whose one band holds the day, connected at 21:00. Each of its
# seconds is kept under the empty band name and charged at the entry's cost per hour (1.20);
# the log refuses nothing and nothing waits in a pending file.
printf 'band day all 08:00-20:00 3.00\n' >day-tariff.txt
service() { sim_put dialup.sim "$@"; }
service 'entry\tLate\n'
"$program" --ras "sim:$work/dialup.sim" --tariff Late day-tariff.txt >>program.log 2>&1 ||
    e2e_fail "--tariff refused the day's tariff"
sqlite3 config/log.db "INSERT INTO harga (entry, harga) VALUES ('Late', 1.2)"
service 'entry\tLate\nconn\t2\t8192\t0\tLate\tmodem\tCOM1\t0\t0\n'
LD_PRELOAD=$fake_lib FAKETIME='@2026-03-02 21:00:00 x10' "$program" --ras "sim:$work/dialup.sim" \
    >>program.log 2>&1 &
pid=$!
pids+=("$pid")
late() { rows "SELECT COALESCE(MAX(waktua), -1) FROM log WHERE Entry = 'Late'"; }
late_minute() { (($(late || echo -1) >= 60)); }
wait_until 30 late_minute || e2e_fail "the late connection's row did not reach a minute"
service 'entry\tLate\n' # hang up
last=""
still() { local now; now=$(late); [[ $now == "$last" ]] || { last=$now; return 1; }; }
wait_until 20 still || e2e_fail "the late row did not stop growing after the hang-up"
kill -TERM "$pid"
wait "$pid" || e2e_fail "the program did not end cleanly"
pids=()
! grep -q 'cannot be written' program.log ||
    e2e_fail "a write was refused: $(grep -m1 'cannot be written' program.log)"
[[ ! -e config/log.db.pending ]] || e2e_fail "rows were left waiting in config/log.db.pending"
read -r seconds charge <<<"$(rows "SELECT a.waktua, c.charge FROM log a
    JOIN rowcharge c ON c.id = a.id WHERE a.Entry = 'Late'" | tr '|' ' ')"
e2e_check "the late row's bands: every second under the empty name" \
    "$(rows "SELECT quote(b.band), b.seconds FROM rowband b JOIN log a ON a.id = b.id
             WHERE a.Entry = 'Late'")" "''|$seconds"
# 1.20 an hour is a third of a ten-thousandth a second, rounded half away from zero.
e2e_check "the late row's charge (ten-thousandths) for $seconds s at the cost per hour" \
    "$charge" "$(((seconds * 12000 + 1800) / 3600))"
