#!/usr/bin/env bash
# The whole program built for Windows, run under wine in each architecture this machine runs
# (64-bit everywhere; 32-bit where the kernel executes 32-bit programs), with the windows
# platform on an Xvfb display as a user would run it:
# - with the sim: backend it records a simulated connection (read back with sqlite3);
# - over the stand-in rasapi32.dll (cross/rasstandin, the Windows SDK's record layouts) it
#   records exactly one row with the entry's name and its connected seconds, keeps a name of
#   256 bytes whole, and records nothing when the service refuses its record size;
# - --report-pdf writes a report whose text pdftotext reads (wine has no Arial: the program
#   has Liberation Sans stand in for it); --export writes CSV and JSON, to a file and to
#   standard output (byte for byte, one CR LF a line); an argument outside the ANSI code page
#   (Cyrillic) arrives whole; a connection named in the ANSI code page ("Café" in 1252,
#   "Домашний" in 1251) is recorded and its phone-book name taken by --plan; dialtally.com
#   passes a command's output, errors and exit status to the console; its windows draw a
#   capital I;
# - the phone book is listed whole with 101 and 250 entries (more than the first buffer);
# - on wine's own rasapi32 (a stub: no entries, no connections) it starts without an error;
# - --autostart on writes the Run value, and exactly the command it holds starts the program
#   with its data folder; --autostart off removes it;
# - the exe carries its icon, version and manifest, and nothing shipped has debugging data.
#   wine_program.sh SOURCE_DIR     (dist/windows-x86, -x64 and build-win32, -win64 there)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
source_dir=$(realpath "$1")
need_commands sqlite3 pdftotext python3 Xvfb xdotool convert import

wine_enter_workdir
E2E_LOGS="$work/program.log $work/login.log"

rows() { sqlite3 -readonly config/log.db "SELECT Entry || '|' || waktua FROM log" 2>/dev/null; }
recorded() { [[ -n $(rows) ]]; }
row_count() { sqlite3 -readonly config/log.db 'SELECT COUNT(*) FROM log' 2>/dev/null; }

# start_program BITS ARGS...: the program in the background in the current folder.
start_program() {
    local bits=$1
    shift
    wine_run "$bits" "$prefix" dialtally.exe "$@" >"$work/program.log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")
}
stop_program() {
    wine_stop "$prefix"
    wait "$program_pid" 2>/dev/null || true
}

try_architecture() { # try_architecture BITS LABEL
    local bits=$1 label=$2
    local dist=$source_dir/dist/windows-$label standin=$source_dir/build-win$bits/standin/rasapi32.dll
    prefix=$work/prefix$bits
    [[ -f $dist/dialtally.exe ]] ||
        e2e_fail "the $bits-bit Windows program is not built ($dist; make windows)"
    cp -r "$dist" "$work/app$bits"
    cd "$work/app$bits"

    # A simulated connection, recorded.
    sim_put dialup.sim 'entry\tHome ISP\nconn\t1\t8192\t0\tHome ISP\tmodem\tCOM1\n'
    DIALTALLY_POLL_MS=100 start_program "$bits" --ras sim:dialup.sim
    wait_until 120 recorded || e2e_fail "$bits-bit: the program recorded nothing"
    sleep 1
    sim_put dialup.sim 'entry\tHome ISP\n' # hang up
    hung_up() { [[ $(rows) =~ ^Home\ ISP\|[1-9][0-9]*$ ]]; }
    wait_until 20 hung_up || e2e_fail "$bits-bit: the row was not closed: $(rows)"
    sleep 1
    e2e_check "$bits-bit: rows over sim:" "$(row_count)" 1
    stop_program

    # The report.
    wine_run "$bits" "$prefix" dialtally.exe --report-pdf report.pdf >"$work/program.log" 2>&1 ||
        e2e_fail "$bits-bit: --report-pdf failed under wine"
    local text expected
    text=$(pdftotext -layout report.pdf -)
    for expected in "Dial up networking usage report" "Home ISP" "Summary"; do
        grep -qF "$expected" <<<"$text" || e2e_fail "$bits-bit: the report lacks \"$expected\": $text"
    done
    echo "ok: $bits-bit: the report reads back with pdftotext"

    # The export, CSV and JSON, to a file and to standard output: the row recorded, its seconds.
    local seconds format out
    seconds=$(sqlite3 -readonly config/log.db 'SELECT waktua FROM log')
    for format in csv json; do
        wine_run "$bits" "$prefix" dialtally.exe --export "rows.$format" >"$work/program.log" 2>&1 ||
            e2e_fail "$bits-bit: --export rows.$format failed under wine: $(cat "$work/program.log")"
        wine_run "$bits" "$prefix" dialtally.exe --export - --format $format >"stdout.$format" \
            2>"$work/program.log" ||
            e2e_fail "$bits-bit: --export - --format $format failed under wine: $(cat "$work/program.log")"
        cmp "stdout.$format" "rows.$format" ||
            e2e_fail "$bits-bit: the $format export to standard output differs from the file's" \
                "($(od -c "stdout.$format" | head -3))"
        echo "ok: $bits-bit: the $format export to standard output, byte for byte as to a file"
    done
    ! grep -q $'\r\r' stdout.csv || e2e_fail "$bits-bit: CR CR LF in the CSV on standard output"
    e2e_check "$bits-bit: the rows Python's csv reads from standard output" \
        "$(python3 -c 'import csv, sys; print(len(list(csv.reader(open(sys.argv[1], newline="")))))' stdout.csv)" 2
    e2e_check "$bits-bit: the JSON export's row and totals" "$(python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
print(len(d["rows"]), d["rows"][0]["entry"], d["rows"][0]["seconds"], d["totals"]["seconds"])' rows.json)" \
        "1 Home ISP $seconds $seconds"
    e2e_check "$bits-bit: the CSV export's row" "$(tr -d '\r' <rows.csv | sed -n 2p | cut -d, -f4,6)" \
        "Home ISP,$seconds"

    # An argument outside the ANSI code page arrives whole (the wide command line).
    local name='Café Интернет €'
    sim_put dialup.sim 'entry\t%s\n' "$name"
    wine_run "$bits" "$prefix" dialtally.exe --ras sim:dialup.sim --plan "$name" time=10h \
        >"$work/program.log" 2>&1 || e2e_fail "$bits-bit: --plan \"$name\" failed: $(cat "$work/program.log")"
    e2e_check "$bits-bit: the plan's entry, from a Cyrillic argument" \
        "$(sqlite3 -readonly config/log.db 'SELECT entry FROM plan')" "$name"
    rm -f dialup.sim

    # The stand-in service: dialling for 3 polls, connected for 5, then gone.
    rm -f config/log.db dialup.sim
    cp "$standin" .
    export WINE_OVERRIDES=rasapi32=n RASSTANDIN_DIALLING=3 RASSTANDIN_CONNECTED=5
    DIALTALLY_POLL_MS=200 start_program "$bits"
    wait_until 120 recorded || e2e_fail "$bits-bit: nothing recorded over the stand-in service"
    # Five polls of 200 ms on a clock five times as fast: five seconds, more where a loaded
    # machine held the polls back (the seconds are the clock's).
    clocked() { [[ $(rows) =~ ^"$1|"([0-9]+)$ ]] && ((BASH_REMATCH[1] >= 5 && BASH_REMATCH[1] <= 12)); }
    done_row() { clocked "Home ISP"; }
    wait_until 30 done_row || e2e_fail "$bits-bit: over the stand-in service: $(rows), not Home ISP|5"
    sleep 1
    e2e_check "$bits-bit: rows over the stand-in service" "$(row_count)" 1
    stop_program

    # A name in the ANSI code page, as Windows' A functions hand it over (the stand-in reads it
    # from the environment in that code page: 1252 here): recorded as written, and the phone
    # book's name is the one --plan takes.
    rm -f config/log.db
    RASSTANDIN_NAME='Café' DIALTALLY_POLL_MS=200 start_program "$bits"
    cafe_row() { clocked 'Café'; }
    wait_until 120 cafe_row || e2e_fail "$bits-bit: the connection \"Café\" was recorded as: $(rows)"
    echo "ok: $bits-bit: the connection \"Café\" recorded as $(rows)"
    stop_program
    RASSTANDIN_NAME='Café' wine_run "$bits" "$prefix" dialtally.exe --plan 'Café' time=1h \
        >"$work/program.log" 2>&1 || e2e_fail "$bits-bit: --plan Café failed: $(cat "$work/program.log")"
    e2e_check "$bits-bit: the plan of the phone book's \"Café\"" \
        "$(sqlite3 -readonly config/log.db "SELECT entry FROM plan WHERE entry = 'Café'")" 'Café'

    # And a Russian system's: code page 1251, which wine takes from the locale's name; the
    # stand-in hands over the name's bytes in it.
    rm -f config/log.db
    LC_ALL=ru_RU.UTF-8 RASSTANDIN_NAME_HEX=c4eeece0f8ede8e9 DIALTALLY_POLL_MS=200 start_program "$bits"
    russian_row() { clocked 'Домашний'; }
    wait_until 120 russian_row ||
        e2e_fail "$bits-bit: \"Домашний\" (code page 1251) was recorded as: $(rows)"
    echo "ok: $bits-bit: \"Домашний\" in code page 1251 recorded as $(rows)"
    stop_program

    # A limit that hangs up: RasHangUpA on the connection's own handle at 100 % of 4 s.
    rm -f config/log.db hangup.log
    wine_run "$bits" "$prefix" dialtally.exe --plan "Home ISP" time=4s act-at=100 act=hang-up \
        >"$work/program.log" 2>&1 || e2e_fail "$bits-bit: --plan with a limit failed: $(cat "$work/program.log")"
    RASSTANDIN_CONNECTED=60 RASSTANDIN_HANGUP_LOG=hangup.log DIALTALLY_POLL_MS=200 start_program "$bits"
    wait_until 120 test -s hangup.log || e2e_fail "$bits-bit: RasHangUpA was not called: $(rows)"
    e2e_check "$bits-bit: the handle hung up" "$(cut -d' ' -f1,2 hangup.log | tr -d '\r')" "RasHangUpA 0x2a51"
    # Hung up at 4 s; where a loaded machine held the polls back, the seconds it lasted until
    # then (the clock runs five times as fast: each 200 ms late is a second more).
    hung_row() { [[ $(rows) =~ ^"Home ISP|"([0-9]+)$ ]] && ((BASH_REMATCH[1] >= 4 && BASH_REMATCH[1] <= 12)); }
    wait_until 30 hung_row || e2e_fail "$bits-bit: after the hang-up: $(rows), not Home ISP|4"
    echo "ok: $bits-bit: hung up at 100 %: $(rows)"
    stop_program

    local long
    long=$(printf 'N%.0s' {1..256})
    rm -f config/log.db
    RASSTANDIN_NAME=$long DIALTALLY_POLL_MS=200 start_program "$bits"
    long_row() { clocked "$long"; }
    wait_until 120 long_row || e2e_fail "$bits-bit: a 256-byte name was not kept whole: $(rows)"
    echo "ok: $bits-bit: a 256-byte entry name kept whole"
    stop_program

    # Phone books larger than the first buffer are listed whole.
    local entries
    for entries in 101 250; do
        RASSTANDIN_ENTRIES=$entries wine_run "$bits" "$prefix" dialtally.exe --plan "Entry $entries" \
            time=1h >"$work/program.log" 2>&1 ||
            e2e_fail "$bits-bit: entry $entries of $entries is not in the phone book: $(cat "$work/program.log")"
    done
    echo "ok: $bits-bit: phone books of 101 and 250 entries listed whole"

    rm -f config/log.db
    RASSTANDIN_CONNSIZE=676 DIALTALLY_POLL_MS=200 start_program "$bits"
    wait_until 60 test -s config/log.db || e2e_fail "$bits-bit: the program did not start"
    sleep 4
    kill -0 "$program_pid" 2>/dev/null || e2e_fail "$bits-bit: the program ended on error 632"
    e2e_check "$bits-bit: rows when the service refuses the record size" "$(row_count)" 0
    stop_program
    rm -f rasapi32.dll
    unset WINE_OVERRIDES RASSTANDIN_DIALLING RASSTANDIN_CONNECTED

    # Wine's own rasapi32.dll, a stub that lists nothing.
    rm -f config/log.db
    start_program "$bits"
    wait_until 60 test -s config/log.db || e2e_fail "$bits-bit: the program did not start on wine's rasapi32"
    sleep 3
    kill -0 "$program_pid" 2>/dev/null ||
        e2e_fail "$bits-bit: the program ended on wine's rasapi32: $(cat "$work/program.log")"
    ! grep -qiE "unknown dial-up backend|not installed|lacks the remote access" "$work/program.log" ||
        e2e_fail "$bits-bit: the default backend failed: $(cat "$work/program.log")"
    e2e_check "$bits-bit: rows with wine's rasapi32" "$(row_count)" 0
    stop_program

    # The forms' face draws every glyph: a window listing "Home ISP" has the ink of a capital I
    # more than the same window listing "Home SP" (a face that drops the I's stem at this size
    # draws both alike). The promotion panel's texts, which change, are left out.
    rm -f config/iklan.cfg
    local ink=() listed
    for listed in 'Home ISP' 'Home SP'; do
        rm -f config/log.db
        wine_run "$bits" "$prefix" dialtally.exe --ras sim:dialup.sim --plan "$listed" time=1h \
            >/dev/null 2>&1 || true # makes the log
        sqlite3 config/log.db "DELETE FROM plan; INSERT INTO log (waktu,Usera,Entry,Duration,
            tanggal,speed,bulan,tahun,waktua) VALUES ('10:00:00','Local','$listed','0:1:0',
            '01/01/01',0,strftime('%m','now','localtime'),strftime('%Y','now','localtime') % 100,60)"
        : >dialup.sim
        start_program "$bits" --ras sim:dialup.sim
        wait_until 60 xdotool search --name '^Dialtally$' >/dev/null ||
            e2e_fail "$bits-bit: no window: $(cat "$work/program.log")"
        sleep 5
        import -window "$(xdotool search --name '^Dialtally$' | head -1)" "$work/listed.png"
        cp "$work/listed.png" "$E2E_ARTIFACTS/wine-$bits-${listed// /-}.png" 2>/dev/null || true
        ink+=("$(convert "$work/listed.png" -colorspace gray -threshold 50% -negate -format '%[fx:round(mean*w*h)]' info:)")
        stop_program
    done
    ((ink[0] - ink[1] >= 4)) ||
        e2e_fail "$bits-bit: \"Home ISP\" is drawn with ${ink[0]} dark pixels, \"Home SP\" with ${ink[1]}: the capital I is missing"
    echo "ok: $bits-bit: the capital I drawn (${ink[0]} dark pixels against ${ink[1]})"
    rm -f dialup.sim config/log.db

    # The console face: dialtally.com, which a console runs for "dialtally", passes the
    # command's output, errors and exit status through.
    sim_put dialup.sim 'entry\tHome ISP\n'
    wine_run "$bits" "$prefix" dialtally.com --ras sim:dialup.sim --plan "Home ISP" time=1h \
        >"$work/program.log" 2>&1 || e2e_fail "$bits-bit: dialtally.com --plan failed: $(cat "$work/program.log")"
    local status=0
    wine_run "$bits" "$prefix" dialtally.com --status >status.txt 2>"$work/program.log" || status=$?
    e2e_check "$bits-bit: dialtally.com --status's exit status" "$status" 0
    grep -q '^Home ISP: ' status.txt || e2e_fail "$bits-bit: dialtally.com --status printed: $(cat status.txt)"
    status=0
    wine_run "$bits" "$prefix" dialtally.com --ras sim:dialup.sim --plan Nobody time=1h \
        >/dev/null 2>"$work/program.log" || status=$?
    e2e_check "$bits-bit: dialtally.com's exit status for a refused plan" "$status" 2
    grep -q 'no entry "Nobody"' "$work/program.log" ||
        e2e_fail "$bits-bit: dialtally.com's error: $(cat "$work/program.log")"
    rm -f dialup.sim

    # Starting at login: the Run value holds a command that starts this program with this
    # data folder, from any working folder.
    wine_run "$bits" "$prefix" dialtally.exe --autostart on || e2e_fail "$bits-bit: --autostart on failed"
    check_run_value "$bits" "$work/app$bits"
    wine_run "$bits" "$prefix" dialtally.exe --autostart off || e2e_fail "$bits-bit: --autostart off failed"
    [[ -z $(run_value "$bits") ]] || e2e_fail "$bits-bit: --autostart off left the Run value"
    echo "ok: $bits-bit: --autostart off removes the Run value"
    wine_stop "$prefix"
    cd "$work"
}

# run_value BITS: the data of the login Run value "dialtally", empty when there is none.
run_value() {
    reg_value "$1" "$prefix" 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' dialtally
}

# check_run_value BITS DATA_DIR: the Run value names the program and DATA_DIR, and running
# exactly that command line (through cmd, from the root folder) starts the program there.
check_run_value() {
    local bits=$1 data=$2 value
    value=$(run_value "$bits")
    [[ $value == \"*dialtally.exe\"\ --data\ \"*\" ]] ||
        e2e_fail "$bits-bit: the Run value is \"$value\", not a command that starts the program"
    echo "ok: $bits-bit: Run value $value"
    wine_login_starts "$bits" "$prefix" "$value" "$data" ||
        e2e_fail "$bits-bit: the Run value's command did not start the program in $data"
    echo "ok: $bits-bit: the Run value's command starts the program in its data folder"
    wine_stop "$prefix"
}

# The exe's resources (icon, version from the project's version, manifest) and stripped DLLs:
# read from the files, so checked wherever the builds are, whatever wine can run here.
version=$(sed -n 's/^project(dialtally VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
for label in x86 x64; do
    dist=$source_dir/dist/windows-$label
    [[ -f $dist/dialtally.exe ]] || continue
    need_commands wrestool objdump
    resources=$(wrestool -l "$dist/dialtally.exe")
    for kind in "type=group_icon" "type=version" "--type=24 --name=1"; do
        grep -qF -- "$kind" <<<"$resources" || e2e_fail "$label: dialtally.exe has no $kind resource: $resources"
    done
    wrestool -x --raw --type=version "$dist/dialtally.exe" | tr -d '\0' | grep -qaF "ProductVersion$version" ||
        e2e_fail "$label: the version resource does not say $version"
    wrestool -x --raw --type=24 "$dist/dialtally.exe" | grep -qaF 'level="asInvoker"' ||
        e2e_fail "$label: the manifest does not ask for asInvoker"
    wrestool -x --raw --type=24 "$dist/dialtally.exe" | grep -qaF '<longPathAware' ||
        e2e_fail "$label: the manifest does not declare the program long-path aware"
    for file in "$dist"/*.dll "$dist"/*/*.dll "$dist/dialtally.exe"; do
        ! objdump -h "$file" | grep -q '\.debug_' || e2e_fail "$label: $(basename "$file") is not stripped"
    done
    [[ ! -e $dist/platforms/qoffscreen.dll ]] || e2e_fail "$label: the offscreen plugin is shipped"
    echo "ok: $label: icon, version $version and manifest in dialtally.exe; DLLs stripped"
done

ran=()
for bits in 32 64; do
    label=x86
    [[ $bits == 64 ]] && label=x64
    if ! why=$(wine_loader $bits); then
        echo "skipped: the $bits-bit program: $why"
        continue
    fi
    if [[ -f $source_dir/dist/windows-$label.skipped ]]; then
        echo "skipped: the $bits-bit program: $(cat "$source_dir/dist/windows-$label.skipped")"
        continue
    fi
    try_architecture $bits $label
    ran+=("$bits-bit")
done
[[ ${#ran[@]} -gt 0 ]] || e2e_skip "no Windows build of the program runs here"
echo "ran the Windows program: ${ran[*]}"
echo "PASS"
