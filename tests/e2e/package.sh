#!/usr/bin/env bash
# The Debian package: built with CPack, checked by lintian, installed with dpkg, and the
# installed program started offscreen in a fresh home: it makes its data folder, records a
# simulated connection, and its --export prints what it recorded. The package is removed again.
#   package.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=$(realpath "$1")
[[ $(id -u) -eq 0 ]] || e2e_skip "installing a package needs root (CI runs as root)"
need_commands cpack dpkg dpkg-deb lintian sqlite3
if dpkg-query -W -f='${Status}' dialtally 2>/dev/null | grep -q "install ok installed"; then
    e2e_skip "a dialtally package is installed on this machine already; not touching it"
fi

work=$(mktemp -d)
installed=false
cleanup() {
    [[ -n ${program_pid:-} ]] && kill "$program_pid" 2>/dev/null || true
    $installed && dpkg -r dialtally >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
E2E_LOGS="$work/cpack.log $work/dpkg.log $work/program.log"

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    e2e_fail "cpack failed"
deb=$(ls "$work"/out/dialtally_*.deb)
echo "ok: built $(basename "$deb")"
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
    e2e_fail "lintian reports errors: $(grep '^E:' "$work/lintian.log")"
echo "ok: lintian shows no error"
listing=$(dpkg-deb -c "$deb")
for path in ./usr/bin/dialtally ./usr/share/applications/dialtally.desktop \
    ./usr/share/icons/hicolor/scalable/apps/dialtally.svg \
    ./usr/share/metainfo/dialtally.metainfo.xml ./usr/share/man/man1/dialtally.1.gz \
    "./usr/share/dialtally/config/tip.cfg" "./usr/share/dialtally/dialtally help/dialtally.chm"; do
    grep -qF -- " $path" <<<"$listing" || e2e_fail "the package lacks $path"
done
echo "ok: the package holds the program, its texts, help, desktop entry, icon, metainfo, man page"
[[ $(dpkg-deb -f "$deb" Depends) == *xdg-utils* ]] || e2e_fail "the package does not depend on xdg-utils"

dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || e2e_fail "dpkg -i failed"
installed=true
echo "ok: installed"

# The installed program in a fresh home, away from any source folder.
home="$work/home"
mkdir -p "$home" "$work/elsewhere"
cd "$work/elsewhere"
sim_put "$work/dialup.sim" 'conn\t1\t8192\t0\tHome ISP\tmodem\tUSB Modem\n'
env -i HOME="$home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen DIALTALLY_POLL_MS=50 \
    LC_ALL=C.UTF-8 /usr/bin/dialtally --ras "sim:$work/dialup.sim" >"$work/program.log" 2>&1 &
program_pid=$!
data="$home/.local/share/dialtally"
logged() { [[ $(sqlite3 "$data/config/log.db" "SELECT COUNT(*) FROM log" 2>/dev/null) == 1 ]]; }
wait_until 15 logged || e2e_fail "the installed program recorded nothing in $data"
: >"$work/dialup.sim" # hang up
sleep 1
kill -TERM "$program_pid"
wait "$program_pid" || e2e_fail "the installed program did not end cleanly"
program_pid=
[[ -f $data/config/tip.cfg && -f $data/config/iklan.cfg ]] ||
    e2e_fail "the shipped texts were not copied into $data/config"
echo "ok: data folder $data with the log and the shipped texts"
[[ ! -e $work/elsewhere/config ]] || e2e_fail "the installed program wrote into its working folder"

export_csv=$(env -i HOME="$home" PATH=/usr/bin:/bin LC_ALL=C.UTF-8 \
    /usr/bin/dialtally --export "$work/usage.csv" && cat "$work/usage.csv")
seconds=$(sqlite3 "$data/config/log.db" "SELECT waktua FROM log")
grep -q "Home ISP,[^,]*,$seconds" <<<"$(tr -d '\r' <<<"$export_csv")" ||
    e2e_fail "the export does not hold the recorded row ($seconds s): $export_csv"
echo "ok: --export prints the recorded row"
echo "PASS"
