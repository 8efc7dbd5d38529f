#!/usr/bin/env bash
# A connection's seconds are what the wall clock gave it, however long the program was held:
# the real program at its real poll, on a simulated connection held about 35 s with the program
# stopped (SIGSTOP) for 15 s in the middle, then one held about 25 s with its GUI thread kept
# busy for 15 s (a debugger makes it sleep, as a long dialog or query would hold it). Each row
# holds the connection's seconds as the wall clock measured them here (within a second, and
# the second under way at the hang-up, which the program counts), with the matching duration
# text, and the poll right after the stall has written them all.
#   stalled_clock.sh DIALTALLY
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
program=$(realpath "$1")
need_commands sqlite3 gdb
e2e_enter_workdir
E2E_LOGS="$work/program.log"

service() { sim_put dialup.sim "$@"; }
service 'entry\tHome ISP\n'
rows() { sqlite3 -readonly config/log.db "$1" 2>/dev/null; }
now() { date +%s.%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%d", b - a + 0.5 }'; }

# connection HANDLE HOLD STALL_AT STALL_KIND: connected for about HOLD seconds, held STALL_AT
# seconds in for 15 s by STALL_KIND (stop or busy); says the row's seconds and the wall's.
connection() {
    local handle=$1 hold=$2 at=$3 kind=$4 start row after
    service "entry\tHome ISP\nconn\t$handle\t8192\t0\tHome ISP\tmodem\tCOM1\n"
    row_of() { rows "SELECT waktua FROM log WHERE id = (SELECT max(id) FROM log)"; }
    written() { (($(rows 'SELECT count(*) FROM log' || echo 0) >= handle)); }
    wait_until 10 written || e2e_fail "the connection's row was not written"
    start=$(now)
    sleep "$at"
    case $kind in
    stop)
        kill -STOP "$pid"
        sleep 15
        kill -CONT "$pid"
        ;;
    busy)
        # The GUI thread sleeps in the debugger's call: no poll runs for 15 s.
        timeout 60 gdb -q -batch -p "$pid" -ex 'call (unsigned int) sleep(15)' \
            >gdb.log 2>&1 || e2e_fail "the debugger could not hold the program: $(tail -3 gdb.log)"
        ;;
    esac
    sleep 2 # the poll after it has written every second
    after=$(row_of)
    local held
    held=$(seconds_since "$start")
    ((after >= held - 3)) || e2e_fail "after the $kind, the row holds $after s of $held"
    echo "ok: the poll after the $kind wrote $after s of the $held s so far"
    sleep $((hold - at - 15 - 2))
    service 'entry\tHome ISP\n' # hang up
    held=$(seconds_since "$start")
    stopped() {
        local first
        first=$(row_of)
        sleep 1.5
        [[ $(row_of) == "$first" && $first != "$after" ]]
    }
    wait_until 20 stopped || e2e_fail "the row was not closed at the hang-up"
    row=$(rows "SELECT waktua, Duration FROM log WHERE id = (SELECT max(id) FROM log)")
    local secs=${row%%|*} text=${row#*|}
    ((secs >= held - 1 && secs <= held + 2)) ||
        e2e_fail "a connection of $held s with a 15 s $kind is recorded with $secs s"
    e2e_check "the duration text of its $secs s" "$text" \
        "$((secs / 3600)):$((secs / 60 % 60)):$((secs % 60))"
    echo "ok: a connection of $held s with the program held 15 s ($kind) is recorded with $secs s"
}

"$program" --ras "sim:$work/dialup.sim" >program.log 2>&1 &
pid=$!
pids+=("$pid")
wait_until 10 test -e config/log.db || e2e_fail "the program did not start"
# Can a debugger hold this program here? (Not where ptrace is forbidden.)
timeout 30 gdb -q -batch -p "$pid" -ex 'call (unsigned int) sleep(0)' >gdb.log 2>&1 &&
    grep -q '= 0' gdb.log && can_hold=true || can_hold=false
connection 1 35 10 stop
if $can_hold; then
    connection 2 25 5 busy
else
    echo "SKIP part: a debugger cannot hold the program here: $(tail -1 gdb.log)"
fi
kill -TERM "$pid"
wait "$pid" || e2e_fail "the program did not end cleanly"
pids=()
