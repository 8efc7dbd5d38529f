#!/usr/bin/env bash
# The Windows installers under wine, each in the architecture this machine runs (the 64-bit
# one everywhere, the 32-bit one where the kernel executes 32-bit programs): a silent install
# puts the program in Program Files with a Start menu entry and an entry in "Apps & features";
# the installed program keeps its data in %LOCALAPPDATA%\dialtally (the shipped texts copied
# in) and records a simulated connection there; --autostart on writes a Run value whose
# command starts the installed program with that data folder; the silent uninstall removes
# the program, its entries and the Run value, and leaves the user's log.
#   wine_installer.sh SOURCE_DIR     (dist/dialtally-VERSION-setup-x86.exe, -x64.exe there)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
source_dir=$(realpath "$1")
need_commands sqlite3 Xvfb

wine_enter_workdir
E2E_LOGS="$work/program.log $work/login.log"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Dialtally'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

try_installer() { # try_installer BITS LABEL SETUP
    local bits=$1 label=$2 setup=$3
    prefix=$work/prefix$bits
    wine_run "$bits" "$prefix" "$setup" /S >"$work/program.log" 2>&1 ||
        e2e_fail "$bits-bit: the silent install failed"
    local installed="$prefix/drive_c/Program Files/Dialtally"
    local program='C:\Program Files\Dialtally\bin\dialtally.exe'
    [[ -f $installed/bin/dialtally.exe && -f $installed/share/dialtally/config/tip.cfg ]] ||
        e2e_fail "$bits-bit: nothing installed in $installed"
    local menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Dialtally.lnk"
    [[ -f $menu ]] || e2e_fail "$bits-bit: no Start menu entry ($menu)"
    e2e_check "$bits-bit: Apps & features entry" "$(reg_value "$bits" "$prefix" "$uninstall_key" DisplayName)|$(
        reg_value "$bits" "$prefix" "$uninstall_key" DisplayVersion)|$(
        reg_value "$bits" "$prefix" "$uninstall_key" UninstallString)" \
        'Dialtally|'"$version"'|"C:\Program Files\Dialtally\uninstall.exe"'

    # The installed program, started from its installed path in another folder, keeps its
    # data in the user's profile.
    local data
    data=$(ls -d "$prefix"/drive_c/users/*/AppData/Local 2>/dev/null | head -1)/dialtally
    sim_put "$work/dialup.sim" 'entry\tHome ISP\nconn\t1\t8192\t0\tHome ISP\tmodem\tCOM1\n'
    (cd "$work" && DIALTALLY_POLL_MS=100 wine_run "$bits" "$prefix" "$program" \
        --ras "sim:$(windows_path "$work/dialup.sim")" >"$work/program.log" 2>&1) &
    pids+=($!)
    recorded() { [[ -n $(sqlite3 -readonly "$data/config/log.db" 'SELECT Entry FROM log' 2>/dev/null) ]]; }
    wait_until 120 recorded || e2e_fail "$bits-bit: the installed program recorded nothing in $data"
    [[ -f $data/config/tip.cfg && -f $data/config/iklan.cfg ]] ||
        e2e_fail "$bits-bit: the shipped texts were not copied into $data/config"
    echo "ok: $bits-bit: the installed program records in %LOCALAPPDATA%\\dialtally"
    wine_stop "$prefix"

    # Starting at login: the Run value starts the installed program with that data folder.
    wine_run "$bits" "$prefix" "$program" --autostart on || e2e_fail "$bits-bit: --autostart on failed"
    local value
    value=$(reg_value "$bits" "$prefix" "$run_key" dialtally)
    [[ $value == "\"$program\" --data \"C:\\users\\"*"\\AppData\\Local\\dialtally\"" ]] ||
        e2e_fail "$bits-bit: the Run value is \"$value\""
    echo "ok: $bits-bit: Run value $value"
    wine_login_starts "$bits" "$prefix" "$value" "$data" ||
        e2e_fail "$bits-bit: the Run value's command did not start the installed program"
    echo "ok: $bits-bit: the Run value's command starts the installed program"
    wine_stop "$prefix"
    # The user's log as the program left it (read only until it is there: sqlite3 would make
    # an empty file of a missing one).
    logged() { sqlite3 -readonly "$data/config/log.db" 'SELECT 1 FROM log LIMIT 1'; }
    wait_until 10 logged ||
        e2e_fail "$bits-bit: no log in $data/config after the login start: $(ls -la "$data/config")"
    sqlite3 "$data/config/log.db" "INSERT INTO log (Entry) VALUES ('kept')"

    # The uninstaller (it runs from a copy of itself, so its end is waited for).
    wine_run "$bits" "$prefix" 'C:\Program Files\Dialtally\uninstall.exe' /S >/dev/null 2>&1 ||
        e2e_fail "$bits-bit: the uninstaller failed"
    uninstalled() { [[ ! -e $installed ]]; }
    wait_until 60 uninstalled || e2e_fail "$bits-bit: the uninstaller left $(ls -R "$installed")"
    [[ ! -f $menu ]] || e2e_fail "$bits-bit: the uninstaller left the Start menu entry"
    e2e_check "$bits-bit: Apps & features entry after uninstalling" \
        "$(reg_value "$bits" "$prefix" "$uninstall_key" DisplayName)" ""
    e2e_check "$bits-bit: Run value after uninstalling" "$(reg_value "$bits" "$prefix" "$run_key" dialtally)" ""
    e2e_check "$bits-bit: the user's log after uninstalling" \
        "$(sqlite3 -readonly "$data/config/log.db" "SELECT COUNT(*) FROM log WHERE Entry = 'kept'")" 1
    wine_stop "$prefix"
}

version=$(sed -n 's/^project(dialtally VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
ran=()
for bits in 32 64; do
    label=x86
    [[ $bits == 64 ]] && label=x64
    setup=$source_dir/dist/dialtally-$version-setup-$label.exe
    if ! why=$(wine_loader $bits); then
        echo "skipped: the $label installer: $why"
        continue
    fi
    if [[ -f $source_dir/dist/windows-$label.skipped ]]; then
        echo "skipped: the $label installer: $(cat "$source_dir/dist/windows-$label.skipped")"
        continue
    fi
    [[ -f $setup ]] || e2e_fail "the $label installer is not built ($setup; make windows)"
    try_installer $bits $label "$setup"
    ran+=("$label")
done
[[ ${#ran[@]} -gt 0 ]] || e2e_skip "no Windows installer runs here"
echo "ran the installers: ${ran[*]}"
echo "PASS"
