#!/usr/bin/env bash
# The whole program built for 32-bit Windows, run under wine: with the sim: backend it records a
# simulated connection into config/log.db (read back with sqlite3 here); --report-pdf, with the
# windows platform plugin under Xvfb, writes a one-page PDF; the default backend starts against
# wine's rasapi32 (a stub: no entries, no connections) without an error. pdftotext reads the
# report (wine has no Arial: the program has Liberation Sans stand in for it).
#   wine_program.sh DIST_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
dist=$1
[[ -f $dist/dialtally.exe ]] ||
    e2e_skip "the Windows build is not there ($dist): no Qt for Windows on this machine (make windows)"
need_commands wine sqlite3 pdftotext Xvfb

work=$(mktemp -d)
pids=()
export WINEPREFIX=$work/prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wineserver -k 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
E2E_LOGS="$work/sim.log $work/default.log $work/report.log"
cp -r "$dist" "$work/app"
cd "$work/app"
rows() { sqlite3 -readonly config/log.db "SELECT Entry || '|' || waktua FROM log" 2>/dev/null; }
recorded() { [[ -n $(rows) ]]; }

# A simulated connection, recorded.
printf 'entry\tHome ISP\nconn\t1\t8192\t0\tHome ISP\tmodem\tCOM1\n' >dialup.sim
DISPLAY= QT_QPA_PLATFORM=offscreen DIALTALLY_POLL_MS=100 \
    wine dialtally.exe --ras sim:dialup.sim >"$work/sim.log" 2>&1 &
pids+=($!)
wait_until 120 recorded || e2e_fail "the Windows program recorded nothing"
sleep 2
printf 'entry\tHome ISP\n' >dialup.sim # hang up
hung_up() { [[ $(rows) =~ ^Home\ ISP\|[1-9][0-9]*$ ]]; }
wait_until 10 hung_up || e2e_fail "the row was not closed: $(rows)"
sleep 1
e2e_check "rows" "$(sqlite3 -readonly config/log.db 'SELECT COUNT(*) FROM log')" 1
echo "ok: recorded $(rows) s under wine"
wineserver -k 2>/dev/null || true
sleep 1

# The report, with the windows platform on a display.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_until 10 test -s "$work/display" || e2e_skip "Xvfb does not start here"
DISPLAY=":$(head -1 "$work/display")" timeout 120 wine dialtally.exe --report-pdf report.pdf \
    >"$work/report.log" 2>&1 || e2e_fail "--report-pdf failed under wine"
[[ -s report.pdf ]] || e2e_fail "no report.pdf"
text=$(pdftotext -layout report.pdf -)
for expected in "Dial up networking usage report" "Home ISP" "Summary"; do
    grep -qF "$expected" <<<"$text" || e2e_fail "the report lacks \"$expected\": $text"
done
echo "ok: the report reads back with pdftotext"

# The default backend: wine's rasapi32.dll, a stub that lists nothing.
mkdir "$work/default" && cp -r "$work/app/." "$work/default/" && rm -f "$work/default/config/log.db"
cd "$work/default"
DISPLAY= QT_QPA_PLATFORM=offscreen wine dialtally.exe >"$work/default.log" 2>&1 &
default_pid=$!
pids+=("$default_pid")
wait_until 60 test -s config/log.db || e2e_fail "the program did not start on wine's rasapi32"
sleep 3
kill -0 "$default_pid" 2>/dev/null || e2e_fail "the program ended on wine's rasapi32: $(cat "$work/default.log")"
! grep -qiE "unknown dial-up backend|not installed|lacks the remote access" "$work/default.log" ||
    e2e_fail "the default backend failed: $(cat "$work/default.log")"
e2e_check "rows with wine's rasapi32" "$(sqlite3 -readonly config/log.db 'SELECT COUNT(*) FROM log')" 0
echo "ok: the default backend runs on wine's rasapi32"
echo "PASS"
