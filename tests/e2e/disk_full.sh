#!/usr/bin/env bash
# A real full disk under the log: in a private mount namespace the data folder's config/ is a
# small tmpfs, filled up while a (simulated) connection starts. The program must keep counting,
# say on standard error that the log cannot be written, and write the row with the connection's
# full time once space is free again; one row, never two. Exports, charts and reports written
# there meanwhile fail with the reason and leave a file they would replace as it was.
#   disk_full.sh DIALTALLY
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

if [[ "${1:-}" != --inside ]]; then
    [[ $(id -u) -eq 0 ]] || e2e_skip "a private mount namespace needs root (CI runs as root)"
    need_commands unshare mount sqlite3 dd
    unshare -m true 2>/dev/null || e2e_skip "mount namespaces are not permitted here"
    exec unshare -m "$0" --inside "$@"
fi
shift
program=$(realpath "$1")
work=$(mktemp -d)
program_pid=
cleanup() {
    [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    umount "$work/config" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
E2E_LOGS="$work/program.log"
mkdir "$work/config"
mount -t tmpfs -o size=256k tmpfs "$work/config"
cd "$work"
export HOME=$work QT_QPA_PLATFORM=offscreen DIALTALLY_POLL_MS=100
: >dialup.sim
"$program" --ras "sim:$work/dialup.sim" >"$work/program.log" 2>&1 &
program_pid=$!
wait_until 10 test -s config/log.db || e2e_fail "the program did not create its log"
sleep 1

printf 'kept\n' >config/old.csv # an earlier export, for the outputs below
dd if=/dev/zero of=config/filler bs=4k 2>/dev/null || true # until the disk is full
sim_put dialup.sim 'conn\t1\t8192\t0\tHome ISP\tmodem\tCOM1\n'
told() { grep -q "the usage log cannot be written" "$work/program.log"; }
wait_until 10 told || e2e_fail "nothing said the log cannot be written"
sleep 2
e2e_check "rows while the disk is full" "$(sqlite3 -readonly config/log.db 'SELECT COUNT(*) FROM log')" 0
echo "ok: the full disk is reported: $(grep -m1 'cannot be written' "$work/program.log")"

# Outputs on the full disk: each fails with the reason, and a file it would replace keeps
# what it held.
for output in "--export config/old.csv" "--export config/small.json" "--chart config/c.png" \
    "--report-pdf config/r.pdf"; do
    # shellcheck disable=SC2086
    if "$program" --ras "sim:$work/dialup.sim" $output >"$work/output.log" 2>&1; then
        e2e_fail "$output on a full disk exited 0"
    fi
    grep -q "No space left on device" "$work/output.log" ||
        e2e_fail "$output on a full disk did not say why: $(cat "$work/output.log")"
done
e2e_check "the export's old file after a failed export" "$(cat config/old.csv)" kept
[[ ! -s config/small.json && ! -s config/c.png ]] || e2e_fail "a failed output left a file: $(ls -l config)"
echo "ok: outputs on the full disk fail with the reason: $(tail -1 "$work/output.log")"

rm config/filler
written() { [[ $(sqlite3 -readonly config/log.db 'SELECT COUNT(*) FROM log' 2>/dev/null) == 1 ]]; }
wait_until 10 written || e2e_fail "the row was not written once space was free"
grep -q "the usage log is written again" "$work/program.log" || e2e_fail "the recovery was not told"
first=$(sqlite3 -readonly config/log.db 'SELECT waktua FROM log')
((first >= 5)) || e2e_fail "the row holds $first s, not the time counted while the disk was full"
echo "ok: written with $first s once space was free"

sleep 1
: >dialup.sim # hang up
closed() { (($(sqlite3 -readonly config/log.db 'SELECT waktua FROM log') > first)); }
wait_until 10 closed || e2e_fail "the row was not closed at the hang-up"
kill -TERM "$program_pid"
wait "$program_pid" || e2e_fail "the program did not end cleanly"
program_pid=
e2e_check "rows at the end" "$(sqlite3 -readonly config/log.db 'SELECT COUNT(*) FROM log')" 1
echo "ok: one row of $(sqlite3 -readonly config/log.db 'SELECT waktua FROM log') s"

# The program ended while the disk is full, and while the folder is read-only: the
# connection's last seconds wait (beside the log in the room reserved for them; in the user's
# state folder when the folder cannot be written at all), and the next start writes them.
export XDG_STATE_HOME=$work/state
seconds_of() { sqlite3 -readonly config/log.db "SELECT waktua FROM log WHERE id = $1" 2>/dev/null; }
end_while() { # end_while full|read-only ID: a connection online, ended in that state
    local state=$1 id=$2 as=()
    : >dialup.sim
    if [[ $state == read-only ]]; then
        # An unprivileged user, for whom a folder without write permission is read-only
        # (remounting read-only is refused while the log is open).
        need_commands setpriv
        chmod 755 "$work"
        mkdir -p "$work/state"
        chown -R 65534:65534 "$work/config" "$work/state" "$work/dialup.sim"
        as=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
    fi
    "${as[@]}" "$program" --ras "sim:$work/dialup.sim" >"$work/program.log" 2>&1 &
    program_pid=$!
    sleep 1
    sim_put dialup.sim 'conn\t%s\t8192\t0\tHome ISP\tmodem\tCOM1\n' "$id"
    inserted() { [[ -n $(seconds_of "$id") ]]; }
    wait_until 10 inserted || e2e_fail "$state: the connection's row was not inserted"
    if [[ $state == full ]]; then
        dd if=/dev/zero of=config/filler bs=4k 2>/dev/null || true
    else
        chmod a-w "$work/config"
    fi
    sleep 2 # seconds that only the last rewrite holds
    kill -TERM "$program_pid"
    wait "$program_pid" || e2e_fail "$state: the program did not end cleanly"
    program_pid=
    grep -q "they are kept in" "$work/program.log" ||
        e2e_fail "$state: the program did not say where the rows wait: $(cat "$work/program.log")"
    if [[ $state == full ]]; then
        [[ -s config/log.db.pending ]] || e2e_fail "full: nothing kept beside the log"
        rm config/filler
    else
        grep -q "kept in $work/state/dialtally/pending-" "$work/program.log" ||
            e2e_fail "read-only: not kept in the state folder: $(cat "$work/program.log")"
        chmod u+w "$work/config"
    fi
    echo "ok: $state: $(grep -m1 'they are kept in' "$work/program.log")"
    : >dialup.sim
    "$program" --ras "sim:$work/dialup.sim" >"$work/program.log" 2>&1 &
    program_pid=$!
    whole() { (($(seconds_of "$id") >= 15)); } # 2 s at 100 ms a poll, and more
    wait_until 10 whole || e2e_fail "$state: the next start wrote $(seconds_of "$id") s, not the seconds counted"
    kill -TERM "$program_pid"
    wait "$program_pid" || true
    program_pid=
    echo "ok: $state: the next start wrote the connection's $(seconds_of "$id") s"
}
end_while full 2
end_while read-only 3
e2e_check "rows at the very end" "$(sqlite3 -readonly config/log.db 'SELECT COUNT(*) FROM log')" 3
echo "PASS"
