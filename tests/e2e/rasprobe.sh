#!/usr/bin/env bash
# rasprobe, the remote access layer without Qt: on Linux over a sim: file, and the Windows
# builds (32-bit and 64-bit) under wine over wine's rasapi32.dll, which is a stub: no entries,
# no connections. The output is checked, not only the exit status: a 32-bit program without
# the 32-bit wine exits 0 and prints nothing.
#   rasprobe.sh LINUX_PROBE [WIN32_EXE WIN64_EXE]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
probe=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

expect() { # expect WHAT OUTPUT LINE...: every line must be in the output
    local what=$1 output=$2 line
    shift 2
    for line in "$@"; do
        grep -qxF -- "$line" <<<"$output" ||
            e2e_fail "$what: no line \"$line\" in:"$'\n'"$output"
    done
    echo "ok: $what"
}

printf 'entry\tHome ISP\nentry\tWork\nconn\t7\t8192\t0\tHome ISP\tmodem\tUSB Modem\nconn\t9\t3\t691\tWork\tmodem\tCOM1\nerrortext\t691\tAccess denied.\n' >"$work/dialup.sim"
expect "probe over sim:" "$("$probe" "sim:$work/dialup.sim")" \
    "records: RASENTRYNAMEA 264 bytes, RASCONNA 412 bytes, RASCONNSTATUSA 160 bytes" \
    "RasEnumEntriesA(dwSize 264, cb 26400) = 0: 2 entries" \
    "entry: Home ISP" "entry: Work" \
    "RasEnumConnectionsA(dwSize 412, cb 41200) = 0: 2 connections" \
    'connection: handle 7, state 8192 "Connected", error 0, entry "Home ISP", device "modem" "USB Modem"' \
    'connection: handle 9, state 3 "Access denied.", error 691, entry "Work", device "modem" "COM1"'
printf 'fail\tconnections\t668\nerrortext\t668\tThe connection was terminated.\n' >"$work/fail.sim"
output=$("$probe" "sim:$work/fail.sim") && status=0 || status=$?
e2e_check "exit status when the service answers an error" "$status" 1
expect "an error from the service" "$output" \
    "RasEnumConnectionsA(dwSize 412, cb 41200) = 668: 0 connections" \
    "error 668: The connection was terminated."

[[ $# -ge 3 ]] || { echo "PASS"; exit 0; }
win32=$2
win64=$3
[[ -f $win32 && -f $win64 ]] || e2e_skip "the Windows probes are not built (make windows)"
need_commands wine
wine_run() { # wine_run ARCH EXE: the probe in a fresh prefix of that architecture
    local prefix="$work/prefix-$1"
    WINEPREFIX=$prefix WINEARCH=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        DISPLAY= timeout 180 wine "$2" 2>"$work/wine-$1.log" | tr -d '\r'
}
for arch in win32 win64; do
    exe=$win32
    bits=32
    [[ $arch == win64 ]] && exe=$win64 bits=64
    output=$(wine_run "$arch" "$exe") || true
    [[ -n $output ]] || e2e_fail "the $bits-bit probe printed nothing under wine: $(tail -3 "$work/wine-$arch.log")"
    expect "$bits-bit probe under wine" "$output" \
        "rasprobe: $bits-bit, backend win" \
        "records: RASENTRYNAMEA 264 bytes, RASCONNA 412 bytes, RASCONNSTATUSA 160 bytes" \
        "rasapi32.dll: loaded; RasEnumEntriesA, RasEnumConnectionsA, RasGetConnectStatusA, RasGetErrorStringA found" \
        "RasEnumEntriesA(dwSize 264, cb 26400) = 0: 0 entries" \
        "RasEnumConnectionsA(dwSize 412, cb 41200) = 0: 0 connections"
done
echo "PASS"
