#!/usr/bin/env bash
# The real program on its default backend with NetworkManager on the system bus: a private bus
# with python-dbusmock's NetworkManager template, a modem and its mobile broadband connection.
# The connection dials, is activated, carries traffic and is removed: exactly one row with its
# name, its seconds and its traffic. Then NetworkManager stops answering: the program keeps
# running, ends the row, and records again once it answers. Without NetworkManager, without
# any system bus, or with a bus whose daemon is stopped, the program starts as quickly as ever.
# Two connections at once are recorded each in its own row. A plan's limit that hangs up asks
# NetworkManager to deactivate the connection (DeactivateConnection on its active connection).
#   nm_dbus.sh DIALTALLY NMMOCK
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

program=$(realpath "$1")
nmmock=$(realpath "$2")
need_commands dbus-daemon sqlite3
[[ -x /usr/bin/python3 ]] && /usr/bin/python3 -c 'import dbusmock' 2>/dev/null ||
    e2e_skip "python3-dbusmock is not installed (scripts/install-deps installs it)"

e2e_enter_workdir
E2E_LOGS="$work/program.log $work/mock.log"

dbus-daemon --session --nofork --print-address=3 3>"$work/address" >/dev/null 2>&1 &
pids+=($!)
wait_until 5 test -s "$work/address" || e2e_fail "dbus-daemon did not start"
address=$(head -n1 "$work/address")
export DBUS_SYSTEM_BUS_ADDRESS=$address

rows() { sqlite3 config/log.db "SELECT Entry || '|' || waktua FROM log ORDER BY id"; }
row_count() { sqlite3 config/log.db "SELECT COUNT(*) FROM log"; }
has_rows() { [[ $(row_count) == "$1" ]]; }
alive() { kill -0 "$1" 2>/dev/null; }
ended() { ! alive "$1"; }
mock() { /usr/bin/python3 "$nmmock" "$address" "$@"; }
seconds_since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%d", b - a + 0.5 }'; }
start_program() {
    "$program" >>"$work/program.log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")
    wait_until 10 test -s config/log.db || e2e_fail "the program did not open its log"
}
stop_program() {
    kill -TERM "$program_pid"
    wait_until 10 ended "$program_pid" || e2e_fail "the program did not end on SIGTERM"
}

# A system bus whose daemon is stopped: it takes connections and never answers.
dbus-daemon --session --nofork --print-address=3 3>"$work/stopped" >/dev/null 2>&1 &
stopped_pid=$!
pids+=("$stopped_pid")
wait_until 5 test -s "$work/stopped" || e2e_fail "the second dbus-daemon did not start"
kill -STOP "$stopped_pid"

# No NetworkManager on the bus, then no bus at all, then a bus that does not answer: the
# program falls back to pppd at once.
for bus in "$address" "unix:path=$work/no-such-bus" "$(head -n1 "$work/stopped")"; do
    rm -f config/log.db # each start is seen by the log it opens
    started=$(date +%s.%N)
    DBUS_SYSTEM_BUS_ADDRESS=$bus start_program
    took=$(seconds_since "$started")
    ((took <= 3)) || e2e_fail "the program took $took s to start without NetworkManager"
    alive "$program_pid" || e2e_fail "the program ended without NetworkManager"
    stop_program
done
grep -q "the system bus does not answer" "$work/program.log" ||
    e2e_fail "the program did not say that the system bus does not answer: $(cat "$work/program.log")"
kill -CONT "$stopped_pid"
echo "ok: starts without NetworkManager, without a system bus and with a bus that does not answer"
rm -f config/log.db

DBUS_SYSTEM_BUS_ADDRESS=$address DBUS_SESSION_BUS_ADDRESS=$address \
    /usr/bin/python3 -m dbusmock --template networkmanager >"$work/mock.log" 2>&1 &
mock_pid=$!
pids+=("$mock_pid")
mock wait || e2e_fail "the NetworkManager mock did not start"
# Its IP interface has no counters on this machine: the device's statistics count.
device=$(mock modem modem0 ttyUSB2 wwan-e2e0)
connection=$(mock connection "My Mobile" gsm)
mock connection "Home Wi-Fi" 802-11-wireless >/dev/null

start_program
active=$(mock activate "$device" "$connection" 1 1)
sleep 2.5
e2e_check "rows while only dialling" "$(row_count)" 0

mock state "$active" 2
up_at=$(date +%s.%N)
wait_until 3 has_rows 1 || e2e_fail "no row within 3 s of the connection being activated"
mock stats "$device" 1000 100
sleep 2
mock stats "$device" 250000 30000
sleep 2
mock deactivate "$device" "$active"
up_seconds=$(seconds_since "$up_at")
sleep 2.5

IFS='|' read -r entry seconds <<<"$(rows)"
e2e_check "rows after the hang-up" "$(row_count)" 1
e2e_check "entry name from NetworkManager's connection id" "$entry" "My Mobile"
diff=$((seconds - up_seconds))
((diff >= -2 && diff <= 1)) || e2e_fail "recorded $seconds s for a connection up $up_seconds s"
echo "ok: recorded $seconds s for a connection up $up_seconds s"
e2e_check "traffic" "$(sqlite3 config/log.db "SELECT rx || '|' || tx FROM traffic")" "250000|30000"

# NetworkManager stops answering: the connection is unknown once the background check times
# out (within 5 + 1 s), its row ends, the program runs on; answering again, it is recorded again.
active=$(mock activate "$device" "$connection" 2 2)
wait_until 3 has_rows 2 || e2e_fail "no row for the second connection"
kill -STOP "$mock_pid"
sleep 8
second=$(sqlite3 config/log.db "SELECT waktua FROM log ORDER BY id DESC LIMIT 1")
sleep 2
alive "$program_pid" || e2e_fail "the program ended while NetworkManager did not answer"
e2e_check "the row ended while NetworkManager did not answer" \
    "$(sqlite3 config/log.db "SELECT waktua FROM log ORDER BY id DESC LIMIT 1")" "$second"
kill -CONT "$mock_pid"
wait_until 8 has_rows 3 || e2e_fail "not recorded again once NetworkManager answered"
stop_program
e2e_check "rows at the end" "$(sqlite3 config/log.db "SELECT Entry FROM log ORDER BY id" | tr '\n' ',')" \
    "My Mobile,My Mobile,My Mobile,"

# Two connections at once: a second modem dials and connects while the first is online. Each
# gets its own row with its own seconds; the first's row does not end when the second dials.
mock deactivate "$device" "$active" # the one still up from before
rm -f config/log.db
device2=$(mock modem modem1 ttyUSB3 wwan-e2e1)
connection2=$(mock connection "Work Mobile" gsm)
start_program
first=$(mock activate "$device" "$connection" 10 2)
first_at=$(date +%s.%N)
wait_until 5 has_rows 1 || e2e_fail "no row for the first connection"
sleep 2
second=$(mock activate "$device2" "$connection2" 11 1) # dialling
sleep 1.5
mock state "$second" 2
second_at=$(date +%s.%N)
wait_until 5 has_rows 2 || e2e_fail "no row of its own for the second connection: $(rows)"
sleep 3
mock deactivate "$device" "$first"
first_up=$(seconds_since "$first_at")
sleep 2
mock deactivate "$device2" "$second"
second_up=$(seconds_since "$second_at")
sleep 2.5
stop_program
e2e_check "rows for two connections at once" "$(row_count)" 2
while IFS='|' read -r entry seconds; do
    case $entry in
    "My Mobile") up=$first_up ;;
    "Work Mobile") up=$second_up ;;
    *) e2e_fail "a row for \"$entry\"" ;;
    esac
    diff=$((seconds - up))
    ((diff >= -2 && diff <= 1)) || e2e_fail "$entry: recorded $seconds s for a connection up $up s"
    echo "ok: $entry: recorded $seconds s for a connection up $up s"
done <<<"$(rows)"

# A limit that hangs up: at 100 % of a 5 s allowance the program asks NetworkManager to
# deactivate the active connection; the mock's manager removes it as NetworkManager does.
rm -f config/log.db
"$program" --plan "My Mobile" time=5s act-at=100 act=hang-up || e2e_fail "--plan was refused"
start_program
limited=$(mock activate "$device" "$connection" 20 2)
asked() { grep -q "DeactivateConnection \"$limited\"\|DeactivateConnection dbus.ObjectPath('$limited')" "$work/mock.log"; }
wait_until 15 asked || e2e_fail "the program did not ask NetworkManager to deactivate $limited"
echo "ok: DeactivateConnection asked for $limited"
sleep 2.5
seconds=$(sqlite3 config/log.db "SELECT waktua FROM log")
((seconds >= 5 && seconds <= 7)) || e2e_fail "the row holds $seconds s, not the 5 s allowed (+2)"
e2e_check "the action kept for the period" \
    "$(sqlite3 config/log.db "SELECT entry || '|' || done FROM planacted")" "My Mobile|hang-up"
stop_program
echo "PASS"
