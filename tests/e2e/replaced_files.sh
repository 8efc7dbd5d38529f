#!/usr/bin/env bash
# Files changed behind the running program's back, as people do with copies and backups:
#  - config/ replaced by a copy of itself while a connection is recorded: the running copy
#    holds the new folder at once, a second copy started then does not record, and the one row
#    ends with the connection's whole time;
#  - a damaged log whose modification time was set back (touch -r), or a damaged copy put back
#    over it with its times (cp -p): the program does not take it for the log it checked and
#    wrote last, and writes nothing into it.
#   replaced_files.sh DIALTALLY
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

need_commands sqlite3 cp touch sha256sum
program=$(realpath "$1")
work=$(mktemp -d)
pids=()
cleanup() {
    kill "${pids[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
E2E_LOGS="$work/first.log $work/second.log $work/damaged.log"
cd "$work"
export HOME=$work QT_QPA_PLATFORM=offscreen DIALTALLY_POLL_MS=100 XDG_STATE_HOME=$work/state
rows() { sqlite3 -readonly config/log.db "SELECT $1 FROM log" 2>/dev/null; }
one_row() { [[ $(rows 'COUNT(*)') == 1 ]]; }

# config/ replaced by a copy of itself.
: >dialup.sim
"$program" --ras "sim:$work/dialup.sim" >first.log 2>&1 &
first=$!
pids+=("$first")
wait_until 10 test -s config/log.db || e2e_fail "the program did not create its log"
sim_put dialup.sim 'conn\t1\t8192\t0\tHome ISP\tmodem\tCOM1\n'
wait_until 10 one_row || e2e_fail "the connection's row was not written"
cp -a config config.copy
rm config.copy/dialtally.lock # as a copy made while the program was not running has none
mv config config.old
mv config.copy config
wait_until 10 grep -q "config was replaced; this copy holds the new one" first.log ||
    e2e_fail "the running copy did not notice config/ replaced"
echo "ok: $(grep -m1 'was replaced' first.log)"
started=$SECONDS
timeout 30 "$program" --ras "sim:$work/dialup.sim" >second.log 2>&1 ||
    e2e_fail "the second copy did not end at once with status 0"
echo "ok: the second copy ended after $((SECONDS - started)) s"
sleep 2 # polls of the first copy, which a second copy recording would double
before=$(rows waktua)
: >dialup.sim # hang up
# Closed: the row no longer grows, and holds at least what it held before the hang-up.
stopped() {
    local first
    first=$(rows waktua)
    sleep 1.5 # more than a second of a connection still counted
    [[ $(rows waktua) == "$first" ]] && ((first >= before))
}
wait_until 10 stopped || e2e_fail "the row was not closed at the hang-up"
kill -TERM "$first"
wait "$first" || e2e_fail "the first copy did not end cleanly"
pids=()
e2e_check "rows in the new config/" "$(rows 'COUNT(*)')" 1
seconds=$(rows waktua)
((seconds >= 3)) || e2e_fail "the row holds $seconds s, not the whole connection"
echo "ok: one row of $seconds s"

# A damaged log that looks as it was left: its modification time restored, or a damaged
# copy put back with its times.
damage() { # damage FILE: rows' bytes overwritten in place, the size kept
    printf 'ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ' |
        dd of="$1" bs=1 seek=$((2 * 4096 + 8)) conv=notrunc 2>/dev/null
}
sqlite3 config/log.db "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<300)
  INSERT INTO log (Usera, Entry, waktua) SELECT 'Local', printf('%080d', i), i FROM n"
# The program opens it once and leaves it as checked and written.
"$program" --ras "sim:$work/dialup.sim" >damaged.log 2>&1 &
pids+=($!)
wait_until 10 grep -q . config/log.db.checked 2>/dev/null || true
sleep 1
kill -TERM "${pids[@]}"
wait "${pids[@]}" || true
pids=()
test -s config/log.db.checked || e2e_fail "the program left no stamp of its check"

try_damaged() { # try_damaged HOW: the program started on the damaged log writes nothing into it
    local sum
    sum=$(sha256sum <config/log.db)
    "$program" --ras "sim:$work/dialup.sim" >damaged.log 2>&1 &
    pids+=($!)
    sleep 3 # a start that took it for the checked log would have written a row by now
    kill -TERM "${pids[@]}" 2>/dev/null || true
    wait "${pids[@]}" 2>/dev/null || true
    pids=()
    e2e_check "the damaged log ($1) after a start" "$(sha256sum <config/log.db)" "$sum"
    grep -q "damaged" damaged.log || e2e_fail "the start did not say the log is damaged ($1)"
    echo "ok: $(grep -m1 damaged damaged.log)"
}
cp -p config/log.db log.good
damage config/log.db
touch -r log.good config/log.db
try_damaged "touch -r"

cp -p log.good config/log.db # as it was, and checked again
cp -p config/log.db log.damaged
damage log.damaged
touch -r log.good log.damaged
cp -p log.damaged config/log.db
try_damaged "cp -p"
