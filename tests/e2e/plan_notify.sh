#!/usr/bin/env bash
# Plan warnings on a real desktop (Xvfb, openbox, trayer) with a notification service on a
# private session bus (python-dbusmock's notification_daemon template). The real program,
# hidden in the tray, records a simulated connection whose entry has a plan: crossing 80 %
# and 100 % of its time allowance gives exactly two Notify calls with the entry's name and
# figures; a restart with the connection still online gives none again; a limit that runs a
# command says so in a notification of its own. Without any notification service the program
# keeps recording.
#   plan_notify.sh DIALTALLY SOURCE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
program=$(realpath "$1")
source_dir=$(realpath "$2")
need_commands Xvfb openbox trayer xdotool xprop xdpyinfo dbus-daemon sqlite3
[[ -x /usr/bin/python3 ]] && /usr/bin/python3 -c 'import dbusmock' 2>/dev/null ||
    e2e_skip "python3-dbusmock is not installed (scripts/install-deps installs it)"

e2e_enter_workdir
unset QT_QPA_PLATFORM SESSION_MANAGER
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 run
E2E_LOGS="$work/program.log $work/notify.log $work/mock.log"
e2e_start_desktop

dbus-daemon --session --nofork --print-address=3 3>"$work/address" >/dev/null 2>&1 &
pids+=($!)
wait_until 5 test -s "$work/address" || e2e_fail "dbus-daemon did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/address")
/usr/bin/python3 -m dbusmock --session -t notification_daemon -l "$work/notify.log" \
    >"$work/mock.log" 2>&1 &
mock_pid=$!
pids+=("$mock_pid")
service_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications | grep -q true
}
wait_until 10 service_up || e2e_fail "the notification service did not start"

# Hidden in the tray from the start; a poll every 50 ms stands for a second.
cp "$source_dir/config/tip.cfg" "$source_dir/config/iklan.cfg" config/
printf '[general]\nstartminimized=1\ntipoftheday=0\n' >config/config.ini
sim_put dialup.sim 'entry\tHome ISP\n'
export DIALTALLY_RAS=sim:$work/dialup.sim DIALTALLY_POLL_MS=50
"$program" --plan "Home ISP" time=100s warn=80,100 || e2e_fail "--plan was refused"

notified() { grep -c ' Notify ' "$work/notify.log" 2>/dev/null || true; }
notified_at_least() { (($(notified) >= $1)); }
seconds() { sqlite3 config/log.db "SELECT COALESCE(SUM(waktua), 0) FROM log"; }
recorded_beyond() { (($(seconds) > $1)); }
start_program() {
    "$program" >>"$work/program.log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")
}
stop_program() {
    kill -TERM "$program_pid"
    wait_until 10 ended || e2e_fail "the program did not end on SIGTERM"
}
ended() { ! kill -0 "$program_pid" 2>/dev/null; }
main_window_shown() { xdotool search --onlyvisible --name '^Dialtally$' >/dev/null; }

start_program
wait_until 10 test -s config/log.db || e2e_fail "the program did not open its log"
sim_put dialup.sim 'entry\tHome ISP\nconn\t1\t8192\t0\tHome ISP\tmodem\tCOM1\n'
wait_until 20 notified_at_least 1 || e2e_fail "no notification at 80 %"
main_window_shown && e2e_fail "the main window is shown; it should be in the tray"
e2e_check "one notification at 80 %" "$(notified)" 1
grep ' Notify ' "$work/notify.log" | grep -q 'Home ISP has used 8[0-9] % of its plan: 0:1:2[0-9] of 0:1:40' ||
    e2e_fail "the first notification does not say the entry and its figures: $(cat "$work/notify.log")"
wait_until 20 notified_at_least 2 || e2e_fail "no notification at 100 %"
grep ' Notify ' "$work/notify.log" | tail -1 | grep -qE 'Home ISP has used 1[0-9]{2} % of its plan' ||
    e2e_fail "the second notification is not the 100 %: $(cat "$work/notify.log")"
sleep 1
e2e_check "still two notifications while over" "$(notified)" 2
stop_program
over=$(seconds)
((over >= 100)) || e2e_fail "the log holds $over seconds, fewer than the allowance"

# Started again, still online and over: nothing is said again.
start_program
wait_until 20 recorded_beyond "$over" || e2e_fail "the restarted program does not record"
sleep 1
e2e_check "no notification after a restart" "$(notified)" 2
stop_program

# A limit that runs a command, set while the plan is over: it runs at the next start, once,
# and a notification says what was done.
"$program" --plan "Home ISP" act-at=100 'act=command:touch acted' || e2e_fail "--plan was refused"
start_program
wait_until 20 test -e acted || e2e_fail "the limit's command did not run"
wait_until 10 notified_at_least 3 || e2e_fail "no notification of what the limit did"
grep ' Notify ' "$work/notify.log" | tail -1 | grep 'reached 100 % of its plan' | grep -q 'was started' ||
    e2e_fail "the last notification does not say the command was started: $(cat "$work/notify.log")"
echo "ok: the limit ran its command once and said so"
stop_program
e2e_check "the limit kept as done for the period" \
    "$(sqlite3 config/log.db "SELECT percent || '|' || done FROM planacted")" "100|command:touch acted"
e2e_check "no notification after the limit but its own" "$(notified)" 3

# The stand-in checked against a real notification service (dunst): it takes the program's
# call as the stand-in did, and shows it.
if command -v dunst >/dev/null && command -v dunstctl >/dev/null; then
    kill "$mock_pid"
    wait_until 5 eval '! service_up' || e2e_fail "the stand-in did not leave the bus"
    dunst >"$work/dunst.log" 2>&1 &
    pids+=($!)
    wait_until 10 service_up || e2e_fail "dunst did not start"
    "$program" --plan "Home ISP" warn=50 || e2e_fail "--plan was refused"
    start_program
    shown_by_dunst() {
        (($(dunstctl count displayed) + $(dunstctl count waiting) + $(dunstctl count history) >= 1))
    }
    wait_until 20 shown_by_dunst || e2e_fail "dunst shows no notification: $(cat "$work/dunst.log")"
    echo "ok: the real notification service took the warning"
    stop_program
else
    echo "note: dunst is not installed; the stand-in was not checked against a real service"
fi

# No notification service at all: the program records all the same.
DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus start_program
before=$(seconds)
wait_until 20 recorded_beyond "$before" || e2e_fail "nothing recorded without a notification service"
stop_program
echo "PASS"
