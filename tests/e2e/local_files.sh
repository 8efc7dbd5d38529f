#!/usr/bin/env bash
# What others can leave in config/ cannot be turned against the program's user:
#  - symbolic links planted at config/log.db.reserve, log.db.checked and log.db.pending (to
#    files of someone else's) are never written through: the program records its connection,
#    says why it does not use them, and leaves them and what they point to as they were;
#  - a lock left by another user's copy that was killed, where the folder's own lock is free,
#    is taken over by this user's copy, which records (said on stderr); one this user cannot
#    remove is said with whose it is and what to do, and the program exits non-zero; a copy of
#    another user's running in the folder is said likewise, never taken for this user's;
#  - a pending file the user cannot read is kept aside, never deleted, once the log is
#    written again.
# The parts that need another user run where this one may become it (root), else skip, said.
#   local_files.sh DIALTALLY
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
program=$(realpath "$1")
need_commands sqlite3
e2e_enter_workdir
E2E_LOGS="$work/program.log"
export DIALTALLY_POLL_MS=100

service() { sim_put "$work/dialup.sim" "$@"; }
rows() { sqlite3 -readonly "$work/config/log.db" "$1" 2>/dev/null; }
# refused WHAT AS...: a copy run as AS says WHAT (in the message it shows, and on stderr),
# and, ended while the message is up, exits with status 1.
refused() {
    local what=$1 pid status=0
    shift
    "$@" "$program" --ras "sim:$work/dialup.sim" >"$work/program.log" 2>&1 &
    pid=$!
    said() { grep -qF -- "$what" "$work/program.log"; }
    wait_until 15 said || e2e_fail "it was not said: $what; $(cat "$work/program.log")"
    kill -TERM "$pid"
    wait "$pid" || status=$?
    e2e_check "the exit status once it said \"${what:0:40}...\"" "$status" 1
}
# record [AS...]: one connection recorded by a copy run as AS (none: this user) until it ends.
record() {
    service 'entry\tHome ISP\n'
    "$@" "$program" --ras "sim:$work/dialup.sim" >"$work/program.log" 2>&1 &
    local pid=$! before
    before=$(rows 'SELECT COUNT(*) FROM log' || echo 0)
    pids+=("$pid")
    sleep 1
    service 'entry\tHome ISP\nconn\t1\t8192\t0\tHome ISP\tmodem\tCOM1\n'
    more() { (($(rows 'SELECT COUNT(*) FROM log' || echo 0) > ${before:-0})); }
    wait_until 15 more || e2e_fail "the connection's row was not written: $(tail -3 program.log)"
    sleep 1
    service 'entry\tHome ISP\n'
    sleep 1
    kill -TERM "$pid"
    wait "$pid" || e2e_fail "the program did not end cleanly: $(tail -3 program.log)"
    pids=()
}

# Links planted beside the log, each to a file of someone else's.
mkdir elsewhere
for f in reserve checked pending; do
    echo "someone else's $f" >"elsewhere/$f"
    ln -s "$work/elsewhere/$f" "config/log.db.$f"
done
record
for f in reserve checked pending; do
    [[ -L config/log.db.$f ]] || e2e_fail "config/log.db.$f is no longer the link it was"
    e2e_check "what config/log.db.$f points to" "$(cat "elsewhere/$f")" "someone else's $f"
done
e2e_check "the connection's row" "$(rows 'SELECT COUNT(*) FROM log WHERE waktua > 0')" 1
grep -q 'log.db.checked is not written: it is a symbolic link' program.log ||
    e2e_fail "the link at config/log.db.checked was not said: $(cat program.log)"
echo "ok: links planted at the log's reserve, stamp and pending file are neither followed nor removed"
rm config/log.db.reserve config/log.db.checked config/log.db.pending

# The other user's parts: root may become nobody.
if [[ $(id -u) -ne 0 ]] || ! id nobody >/dev/null 2>&1 || ! command -v setpriv >/dev/null; then
    echo "SKIP part: another user's lock and an unreadable file need root and the user nobody"
    exit 0
fi
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
chmod 755 "$work"
chmod 777 "$work/config"
chmod 666 "$work/config/log.db" dialup.sim
mkdir -p "$work/state" && chown 65534:65534 "$work/state"
export XDG_STATE_HOME=$work/state

# A copy of root's killed: its lock left behind, the folder's lock free.
service 'entry\tHome ISP\n'
"$program" --ras "sim:$work/dialup.sim" >root.log 2>&1 &
root_pid=$!
wait_until 10 test -e config/dialtally.lock || e2e_fail "root's copy made no lock"
sleep 0.5
kill -KILL "$root_pid"
wait "$root_pid" 2>/dev/null || true
[[ $(stat -c %u config/dialtally.lock) -eq 0 ]] || e2e_fail "the lock left is not root's"
record "${as_nobody[@]}"
grep -q 'dialtally.lock, left by a copy of the user root (uid 0) that no longer runs, is taken over' \
    program.log || e2e_fail "the lock taken over was not said: $(cat program.log)"
e2e_check "the rows recorded by nobody after root's copy was killed" \
    "$(rows 'SELECT COUNT(*) FROM log')" 2
echo "ok: root's stale lock is taken over by nobody's copy, which records"

# The same lock in a folder where nobody may not remove it (sticky, as /tmp): said, exit 1.
"$program" --ras "sim:$work/dialup.sim" >root.log 2>&1 &
root_pid=$!
wait_until 10 test -e config/dialtally.lock || e2e_fail "root's copy made no lock"
sleep 0.5
# Running: the other user's copy is said, not taken for one of nobody's.
refused 'a copy of the program started by the user root (uid 0) runs in this folder' \
    "${as_nobody[@]}"
kill -KILL "$root_pid"
wait "$root_pid" 2>/dev/null || true
chmod 1777 config
refused 'remove it (as root (uid 0)) and start again' "${as_nobody[@]}"
echo "ok: another user's copy, running or leaving a lock this user cannot replace, is said; exit 1"
rm -f config/dialtally.lock
chmod 777 config

# A pending file nobody cannot read: kept aside once the log takes the rows again.
printf 'rows of somebody else\n' >config/log.db.pending
chmod 600 config/log.db.pending # root's, unreadable for nobody
record "${as_nobody[@]}"
grep -q 'log.db.pending cannot be read' program.log ||
    e2e_fail "the unreadable pending file was not said: $(cat program.log)"
aside=$(ls config | grep -c '^log.db.pending.damaged-' || true)
e2e_check "the unreadable pending file kept aside" "$aside" 1
e2e_check "what it held" "$(cat config/log.db.pending.damaged-*)" "rows of somebody else"
echo "ok: a pending file this user cannot read is kept aside, never deleted"
