#!/usr/bin/env bash
# rasprobe, the remote access layer without Qt: on Linux over a sim: file, and the Windows
# builds (32-bit and 64-bit, each where this machine runs it) under wine. The output is
# checked, not only the exit status: a 32-bit program without the 32-bit wine exits 0 and
# prints nothing.
#   rasprobe.sh LINUX_PROBE [SOURCE_DIR]   (the Windows probes in SOURCE_DIR/build-win32, -win64)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
probe=$(realpath "$1")
work=$(mktemp -d)
trap 'wine_stop "$work/prefix32"; wine_stop "$work/prefix64"; rm -rf "$work"' EXIT

expect() { # expect WHAT OUTPUT LINE...: every line must be in the output
    local what=$1 output=$2 line
    shift 2
    for line in "$@"; do
        grep -qxF -- "$line" <<<"$output" ||
            e2e_fail "$what: no line \"$line\" in:"$'\n'"$output"
    done
    echo "ok: $what"
}

sim_put "$work/dialup.sim" 'entry\tHome ISP\nentry\tWork\nconn\t7\t8192\t0\tHome ISP\tmodem\tUSB Modem\nconn\t9\t3\t691\tWork\tmodem\tCOM1\nerrortext\t691\tAccess denied.\n'
expect "probe over sim:" "$("$probe" "sim:$work/dialup.sim")" \
    "records: RASENTRYNAMEA 264 bytes, RASCONNA 412 bytes, RASCONNSTATUSA 160 bytes" \
    "RasEnumEntriesA(dwSize 264, cb 26400) = 0: 2 entries" \
    "entry: Home ISP" "entry: Work" \
    "RasEnumConnectionsA(dwSize 412, cb 41200) = 0: 2 connections" \
    'connection: handle 7, state 8192 "Connected", error 0, entry "Home ISP", device "modem" "USB Modem"' \
    'connection: handle 9, state 3 "Access denied.", error 691, entry "Work", device "modem" "COM1"' \
    'the program records: "Home ISP" (handle 7)'
sim_put "$work/fail.sim" 'fail\tconnections\t668\nerrortext\t668\tThe connection was terminated.\n'
output=$("$probe" "sim:$work/fail.sim") && status=0 || status=$?
e2e_check "exit status when the service answers an error" "$status" 1
expect "an error from the service" "$output" \
    "RasEnumConnectionsA(dwSize 412, cb 41200) = 668: 0 connections" \
    "error 668: The connection was terminated."

[[ $# -ge 2 ]] || { echo "PASS"; exit 0; }
# The Windows probes, each in every architecture this machine runs: over wine's own
# rasapi32.dll (a stub: no entries, no connections), then over the stand-in rasapi32.dll built
# from the Windows SDK's record layouts (cross/rasstandin), which checks every record size as
# Windows does.
windows=$2
ran=()
for bits in 32 64; do
    exe=$windows/build-win$bits/rasprobe.exe
    standin=$windows/build-win$bits/standin/rasapi32.dll
    if ! why=$(wine_loader $bits); then
        echo "skipped: the $bits-bit probe: $why"
        continue
    fi
    [[ -f $exe && -f $standin ]] || e2e_fail "the $bits-bit probe is not built (make windows): $exe"
    conn=412 prefix=$work/prefix$bits
    [[ $bits == 64 ]] && conn=416
    mkdir -p "$work/stub$bits" "$work/standin$bits"
    cp "$exe" "$work/stub$bits/"
    cp "$exe" "$standin" "$work/standin$bits/"
    probe_in() { # probe_in FOLDER: the probe there, its output without carriage returns
        (cd "$1" && DISPLAY= wine_run $bits "$prefix" rasprobe.exe 2>"$work/wine.log" |
            tr -d '\r')
    }
    output=$(probe_in "$work/stub$bits") || true
    [[ -n $output ]] || e2e_fail "the $bits-bit probe printed nothing under wine: $(tail -3 "$work/wine.log")"
    expect "$bits-bit probe over wine's rasapi32" "$output" \
        "rasprobe: $bits-bit, backend win" \
        "rasapi32.dll: loaded; RasEnumEntriesA, RasEnumConnectionsA, RasGetConnectStatusA, RasGetErrorStringA found" \
        "records: RASENTRYNAMEA 264 bytes, RASCONNA $conn bytes, RASCONNSTATUSA 160 bytes" \
        "RasEnumEntriesA(dwSize 264, cb 26400) = 0: 0 entries" \
        "RasEnumConnectionsA(dwSize $conn, cb ${conn}00) = 0: 0 connections"

    export WINE_OVERRIDES=rasapi32=n
    output=$(probe_in "$work/standin$bits")
    expect "$bits-bit probe over the stand-in service" "$output" \
        "records: RASENTRYNAMEA 264 bytes, RASCONNA $conn bytes, RASCONNSTATUSA 160 bytes" \
        "RasEnumEntriesA(dwSize 264, cb 26400) = 0: 2 entries" "entry: Home ISP" "entry: Work" \
        "RasEnumConnectionsA(dwSize $conn, cb ${conn}00) = 0: 1 connections" \
        'connection: handle 10833, state 2 "Connecting device", error 0, entry "Home ISP", device "modem" "Stand-in Modem"' \
        "traffic: 1000 bytes received, 100 bytes sent"
    long=$(printf 'N%.0s' {1..256})
    output=$(RASSTANDIN_NAME=$long RASSTANDIN_ENTRIES=100 probe_in "$work/standin$bits")
    expect "$bits-bit probe: 100 entries and a name of 256 bytes, whole" "$output" \
        "RasEnumEntriesA(dwSize 264, cb 26400) = 0: 100 entries" "entry: Entry 100" \
        "connection: handle 10833, state 2 \"Connecting device\", error 0, entry \"$long\", device \"modem\" \"Stand-in Modem\""
    output=$(RASSTANDIN_ENTRIES=101 probe_in "$work/standin$bits") || true
    expect "$bits-bit probe: 101 entries do not fit" "$output" \
        "RasEnumEntriesA(dwSize 264, cb 26400) = 603: 0 entries" \
        "the program lists at most 100 phone-book entries; this phone-book has more (26664 bytes needed)"
    output=$(RASSTANDIN_CONNSIZE=676 probe_in "$work/standin$bits") && status=0 || status=$?
    e2e_check "$bits-bit probe's exit status on a record size the service does not take" "$status" 1
    expect "$bits-bit probe: a record size the service does not take" "$output" \
        "RasEnumConnectionsA(dwSize $conn, cb ${conn}00) = 632: 0 connections" \
        "error 632: The structure size is incorrect."
    unset WINE_OVERRIDES
    wine_stop "$prefix"
    ran+=("$bits-bit")
done
[[ ${#ran[@]} -gt 0 ]] || e2e_skip "no Windows architecture runs here"
echo "ran the Windows probes: ${ran[*]}"
echo "PASS"
