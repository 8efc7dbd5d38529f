#!/usr/bin/env bash
# The ppp backend on a real kernel interface. In a private network and mount namespace, a
# point-to-point interface ppp0, owned by a process that looks like "pppd call NAME" and has
# written pppd's pid file, is created, brought up and brought down; the real program, on its
# default backend, must record exactly one row for NAME with the seconds the link was up,
# nothing while it was only dialling, and nothing after the hang-up. What is sent over the link
# while it is up is the row's traffic, as the interface's own counters count it.
#   ppp_kernel.sh DIALTALLY FAKE_PPPD
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

e2e_ppp_namespace "$0" "$@"

e2e_enter_workdir

rows() { sqlite3 config/log.db "SELECT Entry || '|' || waktua || '|' || Duration FROM log ORDER BY id"; }
row_count() { sqlite3 config/log.db "SELECT COUNT(*) FROM log"; }
has_rows() { [[ $(row_count) == "$1" ]]; }
ended() { ! kill -0 "$1" 2>/dev/null; }

"$program" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
wait_until 10 test -s config/log.db || e2e_fail "the program did not open its log"
e2e_check "rows before any connection" "$(row_count)" 0

"$pppd" call "My ISP" >"$work/pppd.log" 2>&1 &
pppd_pid=$!
pids+=("$pppd_pid")
wait_until 5 test -e /sys/class/net/ppp0 || e2e_fail "ppp0 was not created"
echo "ppp0 created: flags $(cat /sys/class/net/ppp0/flags), operstate $(cat /sys/class/net/ppp0/operstate)"
sleep 2.5
e2e_check "rows while only dialling" "$(row_count)" 0

ip link set ppp0 up
up_at=$(date +%s.%N)
echo "ppp0 up: flags $(cat /sys/class/net/ppp0/flags), operstate $(cat /sys/class/net/ppp0/operstate)"
wait_until 3 has_rows 1 || e2e_fail "no row within 3 s of the link coming up"
# Ten UDP datagrams of 100 bytes go out over the link: 128 bytes each with their headers.
ip addr add 10.99.0.1 peer 10.99.0.2 dev ppp0
for _ in 1 2 3 4 5 6 7 8 9 10; do printf '%0100d' 0 >/dev/udp/10.99.0.2/9; done
sleep 5
kernel_tx=$(cat /sys/class/net/ppp0/statistics/tx_bytes)
kernel_rx=$(cat /sys/class/net/ppp0/statistics/rx_bytes)
ip link set ppp0 down
down_at=$(date +%s.%N)
up_seconds=$(awk -v a="$up_at" -v b="$down_at" 'BEGIN { printf "%d", b - a + 0.5 }')
sleep 2.5

IFS='|' read -r entry seconds duration <<<"$(rows)"
e2e_check "rows after the hang-up" "$(row_count)" 1
e2e_check "entry name from pppd's call argument" "$entry" "My ISP"
# The seconds are the steady clock's from the first poll that saw the link up to the last;
# the polls that see it come and go may each be up to a second late.
diff=$((seconds - up_seconds))
((diff >= -2 && diff <= 1)) || e2e_fail "recorded $seconds s for a link up $up_seconds s"
echo "ok: recorded $seconds s for a link up $up_seconds s"
# The duration text is that of the seconds recorded.
e2e_check "duration text" "$duration" "0:0:$seconds"
IFS='|' read -r rx tx <<<"$(sqlite3 config/log.db "SELECT rx || '|' || tx FROM traffic")"
# The stand-in echoes them: they come back as received.
((tx >= 1280 && tx <= kernel_tx)) ||
    e2e_fail "recorded $tx bytes sent; 1280 were sent, the interface counted $kernel_tx in all"
((rx >= 1280 && rx <= kernel_rx)) ||
    e2e_fail "recorded $rx bytes received; 1280 came back, the interface counted $kernel_rx"
echo "ok: recorded $rx bytes received and $tx sent of the interface's $kernel_rx and $kernel_tx"

# Hung up: the interface goes away, the program ends; nothing more is written.
kill "$pppd_pid"
wait_until 5 test ! -e /sys/class/net/ppp0 || e2e_fail "ppp0 did not go away"
sleep 2
kill -TERM "$program_pid"
wait_until 10 ended "$program_pid" || e2e_fail "the program did not end on SIGTERM"
e2e_check "the log at the end" "$(rows)" "My ISP|$seconds|$duration"
echo "PASS"
