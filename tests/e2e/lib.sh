# Shared by the end-to-end tests: skipping with a reason, failing with a screenshot, waiting.
# A test that cannot run here exits 77, which CTest reports as skipped, with the reason.

E2E_ARTIFACTS=${E2E_ARTIFACTS:-${TMPDIR:-/tmp}}

e2e_skip() {
    echo "SKIP: $*"
    exit 77
}

e2e_fail() {
    echo "FAIL: $*" >&2
    local log
    for log in ${E2E_LOGS:-}; do
        [[ -s "$log" ]] && { echo "--- $(basename "$log"):" >&2; tail -5 "$log" >&2; }
    done
    if [[ -n "${DISPLAY:-}" ]] && command -v import >/dev/null; then
        local shot="$E2E_ARTIFACTS/$(basename "$0" .sh)-failure.png"
        import -window root "$shot" 2>/dev/null && echo "screenshot: $shot" >&2
    fi
    exit 1
}

e2e_check() { # e2e_check DESCRIPTION ACTUAL EXPECTED
    if [[ "$2" != "$3" ]]; then
        e2e_fail "$1: got '$2', expected '$3'"
    fi
    echo "ok: $1 ($2)"
}

# The simulated service's file, replaced whole (a program polls it while it is written):
#   sim_put FILE FORMAT [ARG...]
sim_put() {
    local file=$1
    shift
    # shellcheck disable=SC2059
    printf "$@" >"$file.new" && mv -f "$file.new" "$file"
}

# wait_until SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# e2e_start_desktop [WxH]: a desktop for the test's $work and pids: Xvfb (1024x768 unless
# said), a window manager (openbox) and a system tray (trayer); sets DISPLAY and tray_pid.
# Skips where Xvfb cannot start.
e2e_start_desktop() {
    rm -f "$work/display" # a second desktop's number is read afresh
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    pids+=($!)
    wait_until 10 test -s "$work/display" || e2e_skip "Xvfb does not start here: $(tail -1 "$work/xvfb.log")"
    export DISPLAY=":$(head -1 "$work/display")"
    wait_until 10 xdpyinfo || e2e_fail "cannot connect to Xvfb on $DISPLAY"

    # start_helper NAME CHECK COMMAND...: starts COMMAND in the background until CHECK succeeds.
    # Right after Xvfb starts, a client now and then fails to open the display, so each helper
    # gets a few tries.
    start_helper() {
        local name=$1 check=$2 try
        shift 2
        for try in 1 2 3; do
            "$@" >"$work/$name.log" 2>&1 &
            local pid=$!
            if wait_until 5 "$check"; then
                pids+=("$pid")
                return 0
            fi
            kill "$pid" 2>/dev/null || true
            sleep 0.5
        done
        e2e_fail "$name did not start"
    }
    wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
    tray_running() { xdotool search --onlyvisible --name '^panel$'; }
    start_helper openbox wm_running openbox
    start_helper trayer tray_running trayer --edge bottom --align right --widthtype request --height 24
    tray_pid=${pids[-1]}
}

# Windows of the desktop (e2e_start_desktop): found by their exact title; the geometry of
# the client area; a click in it.
window() { xdotool search --onlyvisible --name "^$1\$" | head -1; }
shown() { [[ -n $(window "$1") ]]; }
gone() { [[ -z $(window "$1") ]]; }
framed() { xprop -id "$(window "$1")" _NET_FRAME_EXTENTS | grep -q ' = '; }
wait_window() { # waits until the window is shown and framed by the window manager
    wait_until 10 shown "$1" || e2e_fail "no window \"$1\""
    wait_until 10 framed "$1" || e2e_fail "the window manager did not frame \"$1\""
    window "$1"
}
client() { # X Y W H of the client area
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                             /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}
click() { # click WINDOW X Y: a left click at X, Y of the window's client area
    local x y w h
    read -r x y w h <<<"$(client "$1")"
    xdotool mousemove $((x + $2)) $((y + $3)) click 1
    sleep 0.3
}
# pick_in_list INDEX COUNT: clicks line INDEX (from 0) of the COUNT lines of the selection
# list just opened: a window the manager leaves alone, at least 100 pixels wide.
pick_in_list() {
    local popup="" w x y pw ph
    find_popup() {
        popup=""
        for w in $(xdotool search --onlyvisible --name ''); do
            xwininfo -id "$w" | grep -q 'Override Redirect State: yes' || continue
            read -r x y pw ph <<<"$(client "$w")"
            ((x >= 0 && ph > 30 && pw >= 100)) && popup=$w
        done
        [[ -n $popup ]]
    }
    wait_until 5 find_popup || e2e_fail "the list did not open"
    find_popup
    read -r x y pw ph <<<"$(client "$popup")"
    click "$popup" $((pw / 2)) $(((2 * $1 + 1) * ph / (2 * $2)))
    wait_until 5 bash -c "! xwininfo -id $popup | grep -q IsViewable" || e2e_fail "the list stayed open"
    sleep 0.3
}
# Answers a confirmation with its default button, "&Yes", after checking its title.
confirm_yes() {
    local box
    box=$(wait_window Confirm)
    e2e_check "confirmation title" "$(title "$box")" "Confirm"
    xdotool windowactivate --sync "$box" key Return
    wait_until 5 gone Confirm || e2e_fail "the confirmation stayed open"
}
title() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }

need_commands() {
    local c
    for c in "$@"; do
        command -v "$c" >/dev/null || e2e_skip "$c is not installed (scripts/install-deps --e2e installs it)"
    done
}

# e2e_enter_workdir: a temporary folder becomes the working folder and HOME, with an empty
# config/, and the program runs offscreen on its default backend and poll. At exit the
# processes listed in pids are ended (resumed first, should a test have stopped one) and the
# folder is removed.
e2e_enter_workdir() {
    work=$(mktemp -d)
    pids=()
    trap e2e_leave_workdir EXIT
    cd "$work"
    mkdir config
    export HOME=$work XDG_CONFIG_HOME=$work/.config QT_QPA_PLATFORM=offscreen
    unset DIALTALLY_RAS DIALTALLY_POLL_MS
}

e2e_leave_workdir() {
    local p
    for p in "${pids[@]}"; do
        kill -CONT "$p" 2>/dev/null || true
        kill "$p" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    cd /
    rm -rf "$work"
}

# wine_loader BITS: prints the wine loader that runs BITS-bit (32 or 64) Windows programs on
# this machine, or the reason there is none, and fails. The 64-bit loader is called directly:
# Debian's /usr/bin/wine starts the 32-bit one first whenever the 32-bit wine is installed,
# which fails on a kernel that cannot execute 32-bit programs. The kernel itself is asked.
wine_loader() {
    local loader=/usr/lib/wine/wine64 why
    if [[ $1 == 32 ]]; then
        loader=/usr/lib/wine/wine
        why=$("$(dirname "${BASH_SOURCE[0]}")/../../scripts/runs-i386" 2>&1) || { echo "$why"; return 1; }
    fi
    [[ -x $loader ]] || { echo "no $1-bit wine ($loader; scripts/install-deps --windows)"; return 1; }
    echo "$loader"
}

# wine_run BITS PREFIX PROGRAM ARGS...: runs a Windows program with the BITS-bit wine in PREFIX
# (made on first use), quietly and without wine's .NET and HTML engines (which it would offer
# to download), ended after WINE_TIMEOUT seconds (180); WINE_OVERRIDES adds DLL overrides,
# such as "rasapi32=n".
wine_run() {
    local bits=$1 prefix=$2 loader arch=win64
    shift 2
    loader=$(wine_loader "$bits") || return 1
    [[ $bits == 32 ]] && arch=win32
    WINEPREFIX=$prefix WINEARCH=$arch WINEDEBUG=-all \
        WINEDLLOVERRIDES="mscoree,mshtml=${WINE_OVERRIDES:+;$WINE_OVERRIDES}" \
        timeout "${WINE_TIMEOUT:-180}" "$loader" "$@"
}

# wine_stop PREFIX: ends every wine process of PREFIX.
wine_stop() {
    WINEPREFIX=$1 timeout 20 /usr/lib/wine/wineserver -k 2>/dev/null || true
}

# wine_enter_workdir: a temporary folder "work" for the wine tests, whose prefixes are
# $work/prefix32 and $work/prefix64, and an Xvfb display for the windows platform; at exit
# the processes listed in pids and every wine process of those prefixes are ended and the
# folder is removed.
wine_enter_workdir() {
    work=$(mktemp -d)
    pids=()
    trap wine_leave_workdir EXIT
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    pids+=($!)
    wait_until 10 test -s "$work/display" || e2e_skip "Xvfb does not start here"
    export DISPLAY=":$(head -1 "$work/display")"
}

wine_leave_workdir() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wine_stop "$work/prefix32"
    wine_stop "$work/prefix64"
    wait 2>/dev/null || true
    cd /
    rm -rf "$work"
}

# windows_path PATH: the absolute PATH as wine's programs see it (drive Z: is the root).
windows_path() { echo "Z:${1//\//\\}"; }

# reg_value BITS PREFIX KEY NAME: a registry value's data, empty when there is none.
reg_value() {
    wine_run "$1" "$2" reg query "$3" /v "$4" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$4 *REG_[A-Z_]* *//p"
}

# wine_login_starts BITS PREFIX COMMAND DATA: runs exactly COMMAND (as a login Run value holds
# it) through cmd from the root folder, and waits up to 90 s for the program it starts to open
# its log in the data folder DATA. The command goes into a batch file as it stands: wine would
# escape its quotes on the way through a command line of its own.
wine_login_starts() {
    rm -f "$4/config/log.db"
    printf '%s\r\n' "$3" >"$work/login.bat"
    (cd / && wine_run "$1" "$2" cmd /c "$(windows_path "$work/login.bat")" >"$work/login.log" 2>&1) &
    pids+=($!)
    wait_until 90 test -s "$4/config/log.db"
}

# A PostgreSQL server of the test's own, in $work/pg, run as an unprivileged user (PostgreSQL
# refuses root), with scram passwords; its owner role is "owner" with the password
# owner-secret. pg_find skips where PostgreSQL or psql is missing; pg_init makes the cluster;
# pg_start OPTIONS starts it with the server options given (where it listens), pg_stop ends it.
pg_find() {
    pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
    [[ -n "$pg_bin" && -x "$pg_bin/initdb" ]] ||
        e2e_skip "PostgreSQL is not installed (scripts/install-deps installs postgresql-15)"
    psql=$(command -v psql) || e2e_skip "psql is not installed (scripts/install-deps installs it)"
}
pg_init() {
    as_server=()
    if [[ $(id -u) -eq 0 ]]; then
        id nobody >/dev/null 2>&1 || e2e_skip "no unprivileged user (nobody) to run PostgreSQL as"
        as_server=(runuser -u nobody --)
    fi
    chmod 755 "$work"
    mkdir -p "$work/pg"
    echo owner-secret >"$work/pg/pwfile"
    [[ ${#as_server[@]} -eq 0 ]] || chown -R nobody "$work/pg"
    "${as_server[@]}" "$pg_bin/initdb" -D "$work/pg/data" -U owner --pwfile="$work/pg/pwfile" \
        --auth=scram-sha-256 >"$work/initdb.log" 2>&1 ||
        e2e_fail "initdb failed: $(tail -3 "$work/initdb.log")"
}
pg_start() {
    pg_options=${1:-${pg_options:-}}
    "${as_server[@]}" "$pg_bin/pg_ctl" -D "$work/pg/data" -l "$work/pg/server.log" -w -t 30 \
        -o "$pg_options" start >/dev/null || e2e_fail "the PostgreSQL server did not start"
}
pg_stop() {
    "${as_server[@]}" "$pg_bin/pg_ctl" -D "$work/pg/data" -m fast -w stop >/dev/null
}

# e2e_ppp_namespace SCRIPT ARGS...: runs SCRIPT again in a private network and mount namespace
# (skipped where the machine cannot make one); there, mounts the namespace's sysfs and a /run
# of its own (for pppd's pid file, and no system bus), and sets program and pppd from ARGS
# (DIALTALLY FAKE_PPPD).
e2e_ppp_namespace() {
    local script=$1
    shift
    if [[ "${1:-}" != --inside ]]; then
        [[ $(id -u) -eq 0 ]] || e2e_skip "a private network namespace needs root (CI runs as root)"
        [[ -c /dev/net/tun ]] || e2e_skip "this machine has no /dev/net/tun"
        need_commands unshare ip sqlite3 mount
        unshare -n -m true 2>/dev/null || e2e_skip "network and mount namespaces are not permitted here"
        exec unshare -n -m "$script" --inside "$@"
    fi
    program=$(realpath "$2")
    pppd=$(realpath "$3")
    [[ $(basename "$pppd") == pppd ]] || e2e_fail "the stand-in must be called pppd, not $pppd"
    mount -t sysfs sysfs /sys
    mount -t tmpfs tmpfs /run
}
