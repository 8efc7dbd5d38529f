#!/usr/bin/env bash
# The NetworkManager backend against the real NetworkManager, where it is installed: run in a
# private network and mount namespace on a private bus, with saved connections made by nmcli
# (their settings as NetworkManager itself fills them in). The phone-book must be exactly the
# dial-up ones; active connections of other kinds (loopback, a wired connection) are not
# dial-up connections; a PPPoE connection that never gets past dialling records nothing, in
# the real program on its default backend.
#   nm_real.sh DIALTALLY RASPROBE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

if [[ "${1:-}" != --inside ]]; then
    [[ $(id -u) -eq 0 ]] || e2e_skip "a private network namespace needs root (CI runs as root)"
    command -v NetworkManager >/dev/null ||
        e2e_skip "NetworkManager is not installed (scripts/install-deps --network-manager, only on a machine NetworkManager may not take over)"
    need_commands unshare ip nmcli dbus-daemon sqlite3 mount
    unshare -n -m true 2>/dev/null || e2e_skip "network and mount namespaces are not permitted here"
    exec unshare -n -m "$0" --inside "$@"
fi
shift
program=$(realpath "$1")
rasprobe=$(realpath "$2")

# This namespace's sysfs, read-only as in a container (NetworkManager then manages devices
# without udev), and its own runtime and state folders.
mount -t sysfs -o ro sysfs /sys
mount -t tmpfs tmpfs /run
for dir in /var/lib/NetworkManager /etc/NetworkManager/system-connections; do
    mkdir -p "$dir" && mount -t tmpfs tmpfs "$dir"
done

e2e_enter_workdir
E2E_LOGS="$work/nm.log $work/program.log"

ip link set lo up
ip link add veth0 type veth peer name veth1
ip link set veth0 up
ip link set veth1 up

dbus-daemon --session --nofork --print-address=3 3>"$work/address" >/dev/null 2>&1 &
pids+=($!)
wait_until 5 test -s "$work/address" || e2e_fail "dbus-daemon did not start"
export DBUS_SYSTEM_BUS_ADDRESS=$(head -n1 "$work/address")
cat >"$work/nm.conf" <<'EOF'
[main]
plugins=keyfile
auth-polkit=false
no-auto-default=*
[keyfile]
unmanaged-devices=interface-name:veth1
EOF
NetworkManager --no-daemon --config="$work/nm.conf" >"$work/nm.log" 2>&1 &
pids+=($!)
wait_until 10 nmcli -t general status || e2e_fail "NetworkManager did not start"

nmcli con add type gsm con-name "My Mobile" ifname '*' gsm.apn internet gsm.pin 1234 >/dev/null
nmcli con add type ethernet con-name Office ifname veth0 ipv4.method manual \
    ipv4.addresses 10.1.0.1/24 ipv6.method disabled >/dev/null
nmcli con add type pppoe con-name "My DSL" ifname veth0 pppoe.username user \
    pppoe.password secret ipv6.method ignore >/dev/null
nmcli con add type bluetooth con-name "Phone DUN" bluetooth.type dun \
    bluetooth.bdaddr 00:11:22:33:44:55 gsm.apn internet >/dev/null
nmcli con add type bluetooth con-name "Phone PAN" bluetooth.type panu \
    bluetooth.bdaddr 00:11:22:33:44:66 >/dev/null
nmcli con up Office >/dev/null || e2e_fail "the wired connection did not come up"

"$rasprobe" nm >"$work/probe.txt" || e2e_fail "rasprobe nm failed: $(cat "$work/probe.txt")"
cat "$work/probe.txt"
e2e_check "the phone-book: the dial-up connections" \
    "$(sed -n 's/^entry: //p' "$work/probe.txt" | sort | tr '\n' ',')" "My DSL,My Mobile,Phone DUN,"
grep -q "= 0: 0 connections" "$work/probe.txt" ||
    e2e_fail "loopback and wired connections were taken for dial-up connections"
echo "ok: active loopback and wired connections are not dial-up connections"

# The real program on its default backend: NetworkManager is on the bus.
"$program" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
wait_until 10 test -s config/log.db || e2e_fail "the program did not open its log"
# Without a PPPoE server (and, on some kernels, without /dev/ppp) it never gets past dialling.
nmcli con up "My DSL" >/dev/null 2>&1 &
sleep 4
nmcli con down "My DSL" >/dev/null 2>&1 || true
sleep 1.5
e2e_check "rows for a connection that never connected" \
    "$(sqlite3 config/log.db "SELECT COUNT(*) FROM log")" 0
kill -0 "$program_pid" 2>/dev/null || e2e_fail "the program ended"
kill -TERM "$program_pid"
wait_until 10 bash -c "! kill -0 $program_pid 2>/dev/null" || e2e_fail "the program did not end"
echo "PASS"
