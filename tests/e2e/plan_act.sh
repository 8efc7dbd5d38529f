#!/usr/bin/env bash
# A plan's limit that hangs up, on a real kernel interface. In a private network and mount
# namespace, a stand-in pppd ("pppd call NAME", with pppd's pid file) holds ppp0; the real
# program records its connection; a time allowance with act-at=100 act=hang-up is set from the
# command line while it runs. At 100 % the program must end the link as poff does (SIGTERM to
# the pppd that owns the interface), the row must hold the seconds up to then, and the action
# is kept for the period: the next connection of the entry is left alone.
#   plan_act.sh DIALTALLY FAKE_PPPD
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

e2e_ppp_namespace "$0" "$@"

e2e_enter_workdir

row_count() { sqlite3 config/log.db "SELECT COUNT(*) FROM log"; }
has_rows() { [[ $(row_count) == "$1" ]]; }
ended() { ! kill -0 "$1" 2>/dev/null; }
dial() {
    "$pppd" call "My ISP" >>"$work/pppd.log" 2>&1 &
    pppd_pid=$!
    pids+=("$pppd_pid")
    wait_until 5 test -e /sys/class/net/ppp0 || e2e_fail "ppp0 was not created"
    ip link set ppp0 up
}

"$program" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
E2E_LOGS="$work/program.log $work/pppd.log"
wait_until 10 test -s config/log.db || e2e_fail "the program did not open its log"

dial
up_at=$SECONDS
wait_until 3 has_rows 1 || e2e_fail "no row within 3 s of the link coming up"
"$program" --plan "My ISP" time=8s act-at=100 act=hang-up || e2e_fail "--plan was refused"
e2e_check "the limit as --status says it" \
    "$("$program" --status | grep limit: | xargs)" "limit: hang-up at 100 %"

wait_until 20 ended "$pppd_pid" || e2e_fail "the program did not hang up at 100 % ($((SECONDS - up_at)) s up)"
echo "ok: hung up after $((SECONDS - up_at)) s"
wait_until 5 test ! -e /sys/class/net/ppp0 || e2e_fail "ppp0 did not go away"
sleep 2
seconds=$(sqlite3 config/log.db "SELECT waktua FROM log")
((seconds >= 8 && seconds <= 10)) || e2e_fail "the row holds $seconds s, not the 8 s allowed (+2)"
echo "ok: the row holds $seconds s"
e2e_check "the action kept for the period" \
    "$(sqlite3 config/log.db "SELECT entry || '|' || percent || '|' || done FROM planacted")" \
    "My ISP|100|hang-up"
grep -q 'reached 100 % of its plan: it was hung up' "$work/program.log" ||
    echo "note: the confirmation went to the window's plan line (no notification service here)"

# Once per period: the next connection stays up.
dial
wait_until 3 has_rows 2 || e2e_fail "no row for the second connection"
sleep 4
kill -0 "$pppd_pid" 2>/dev/null || e2e_fail "the second connection was hung up too"
echo "ok: the second connection of the period was left alone"
kill "$pppd_pid"
wait_until 5 test ! -e /sys/class/net/ppp0 || e2e_fail "ppp0 did not go away"
kill -TERM "$program_pid"
wait_until 10 ended "$program_pid" || e2e_fail "the program did not end on SIGTERM"
echo "PASS"
