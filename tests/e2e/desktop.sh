#!/usr/bin/env bash
# The program on a real desktop: Xvfb, a window manager (openbox) and a system tray (trayer),
# driven with the mouse through xdotool. It checks what a user sees and clicks: the windows'
# titles and places, choosing an entry in the filter with the mouse, and that "Clear log"
# then erases that entry's rows only, also after a visit to the report preview; Delete and
# Ctrl+Z in the grid; the filter, "Sort log" and the toolbar with the keyboard alone; the live
# line while a connection is online, and its speed graph under the pointer; the window at 1x,
# 1.5x and 2x scale.
#   desktop.sh DIALTALLY SOURCE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
program=$(realpath "$1")
source_dir=$(realpath "$2")
need_commands Xvfb openbox trayer xdotool xprop xwininfo xdpyinfo sqlite3 import convert realpath

work=$(mktemp -d)
pids=()
cleanup() {
    local p
    for ((p = ${#pids[@]} - 1; p >= 0; p--)); do kill "${pids[p]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
E2E_LOGS="$work/xvfb.log $work/openbox.log $work/trayer.log $work/program.log"
export HOME=$work XDG_CONFIG_HOME=$work/.config XDG_RUNTIME_DIR=$work/run LC_ALL=C.UTF-8
mkdir -m 700 run
unset DIALTALLY_RAS DIALTALLY_POLL_MS QT_QPA_PLATFORM SESSION_MANAGER

e2e_start_desktop

# A log with three entries this month, made by the program itself, then filled.
mkdir config
cp "$source_dir/config/tip.cfg" "$source_dir/config/iklan.cfg" config/
printf '[general]\nstartminimized=0\ntipoftheday=1\n' >config/config.ini
: >dialup.sim
QT_QPA_PLATFORM=offscreen "$program" --ras "sim:$work/dialup.sim" >"$work/first.log" 2>&1 &
first=$!
wait_until 10 test -s config/log.db || e2e_fail "the program did not create its log: $(cat "$work/first.log")"
kill -TERM "$first"
wait "$first" || true
for entry in Home Work Spare Home Work Spare; do
    sqlite3 config/log.db "INSERT INTO log (waktu,Usera,Entry,Duration,tanggal,speed,bulan,tahun,waktua)
        VALUES ('10:00:00','Local','$entry','0:1:0','01/01/01',0,
                strftime('%m','now','localtime'),strftime('%Y','now','localtime') % 100,60)"
done
logged() { sqlite3 config/log.db "SELECT Entry FROM log ORDER BY id" | tr '\n' ' ' | sed 's/ $//'; }

"$program" --ras "sim:$work/dialup.sim" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")

# Where windows are, with their frames.
outer() { # X Y W H with the window manager's frame
    local x y w h l r t b
    read -r x y w h <<<"$(client "$1")"
    IFS=', ' read -r l r t b <<<"$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //')"
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}
centre() { local x y w h; read -r x y w h <<<"$1"; echo "$((2 * x + w)) $((2 * y + h))"; }
near() { # near WHAT "X Y" "X Y" TOLERANCE (in half pixels, as centre() doubles)
    local ax ay bx by
    read -r ax ay <<<"$2"
    read -r bx by <<<"$3"
    ((ax - bx <= $4 && bx - ax <= $4 && ay - by <= $4 && by - ay <= $4)) ||
        e2e_fail "$1: centre (${ax}/2, ${ay}/2) is not at (${bx}/2, ${by}/2)"
    echo "ok: $1"
}

main=$(wait_window Dialtally)
tip=$(wait_window "Tip of the day")
sleep 1 # the frames settle
e2e_check "main window title" "$(title "$main")" "Dialtally"
e2e_check "tip window title" "$(title "$tip")" "Tip of the day"
# The desktop's work area: the screen less the tray's strip, when it reserves one.
IFS=', ' read -r wx wy ww wh _ <<<"$(xprop -root _NET_WORKAREA | sed 's/.*= //')"
near "main window centred on the desktop" "$(centre "$(outer "$main")")" \
    "$(centre "$wx $wy $ww $wh")" 3
near "tip window centred over the main window" "$(centre "$(outer "$tip")")" \
    "$(centre "$(outer "$main")")" 3
click "$tip" 336 241 # "Close"
wait_until 5 gone "Tip of the day" || e2e_fail "the tip window did not close"

# Places inside the main window's client area, below its menu bar.
read -r _ _ _ main_h <<<"$(client "$main")"
bar=$((main_h - 544))
entry_box=(323 $((bar + 462)))
grid_space=(250 $((bar + 380)))
sort_log=(474 $((bar + 526)))
clear_log=(82 $((bar + 22)))
report=(132 $((bar + 22)))
config_button=(32 $((bar + 22)))
exit_button=(182 $((bar + 22)))

# Picks ENTRY in the entry filter with the mouse: enters the list from the grid (entering
# refills it), opens it, clicks the entry's line.
choose_entry() {
    click "$main" "${grid_space[@]}"
    click "$main" "${entry_box[@]}"
    mapfile -t items < <(printf 'All\n'; sqlite3 config/log.db "SELECT DISTINCT entry FROM log")
    local i
    for i in "${!items[@]}"; do [[ ${items[i]} == "$1" ]] && break; done
    [[ ${items[i]} == "$1" ]] || e2e_fail "$1 is not in the entry list"
    pick_in_list "$i" "${#items[@]}"
}
open_report_and_come_back() {
    click "$main" "${report[@]}"
    local preview
    preview=$(wait_window "Dial up networking usage report")
    sleep 0.5
    xdotool windowactivate --sync "$preview" key Escape
    wait_until 5 gone "Dial up networking usage report" || e2e_fail "the preview did not close"
    sleep 0.5
}

# A pick made with the mouse is what "Sort log" lists and "Clear log" erases.
choose_entry Work
click "$main" "${sort_log[@]}"
click "$main" "${clear_log[@]}"
confirm_yes
e2e_check "the log after clearing Work" "$(logged)" "Home Spare Home Spare"

# Coming back from the report preview keeps the pick.
choose_entry Home
click "$main" "${sort_log[@]}"
open_report_and_come_back
open_report_and_come_back
click "$main" "${clear_log[@]}"
confirm_yes
e2e_check "the log after clearing Home" "$(logged)" "Spare Spare"

# Ctrl+Z puts back what "Clear log" erased; Delete erases the row clicked in the grid, once
# confirmed, and Ctrl+Z brings that back too. The grid lists Home, newest first.
wait_logged() { # wait_logged WHAT EXPECTED: the log's entries, read back with sqlite3
    local deadline=$((SECONDS + 5))
    until [[ $(logged) == "$2" ]]; do
        ((SECONDS < deadline)) || e2e_check "$1" "$(logged)" "$2"
        sleep 0.1
    done
    echo "ok: $1"
}
first_row=(150 $((bar + 191))) # the middle of the first row, under the titles
click "$main" "${first_row[@]}"
xdotool key ctrl+z
wait_logged "the log after undoing the clear" "Home Spare Home Spare"
click "$main" "${first_row[@]}"
xdotool key Delete
confirm_yes
wait_logged "the log after deleting the newest Home" "Home Spare Spare"
click "$main" "${first_row[@]}"
xdotool key ctrl+z
wait_logged "the log after undoing the delete" "Home Spare Home Spare"

# The keyboard alone, from the grid: Tab leaves it for the entry list (letters pick in it),
# then the month and year lists and "Sort log" (Space presses it); Tab goes on round to the
# toolbar, Config then "Clear log", whose question Return answers. Spare's rows are erased,
# and Ctrl+Z in the grid puts them back.
click "$main" "${first_row[@]}" # where the walk starts
xdotool key Tab s Tab Tab Tab space
sleep 0.5
xdotool key Tab Tab space
confirm_yes
wait_logged "the log after choosing and clearing Spare with the keyboard" "Home Home"
click "$main" "${first_row[@]}"
xdotool key ctrl+z
wait_logged "the log after undoing the keyboard's clear" "Home Spare Home Spare"

# The promotion panel shows its text on a real display (its picture is drawn outside the
# label's painting: drawn within, it came out blank here while the offscreen tests passed).
import -window "$main" "$work/promotion.png"
blue=$(convert "$work/promotion.png" -crop "501x90+9+$((bar + 66))" -depth 8 txt:- |
    awk -F'[(),]' 'NR > 1 && $5 > 150 && $3 < 100 && $4 < 100 {n++} END {print n + 0}')
((blue > 200)) || e2e_fail "no promotion text in its panel ($blue blue pixels; see $work/promotion.png)"
echo "ok: the promotion text shows ($blue blue pixels)"

# Online, the line under the summary counts the connection in green.
sim_put dialup.sim 'entry\tLive\nconn\t1\t8192\t0\tLive\tmodem\tttyS0\n'
wait_logged "the log while online" "Home Spare Home Spare Live"
sleep 2.5 # a few seconds counted
import -window "$main" "$work/online.png"
# Lines of "X,Y: (R,G,B...)": green where G stands out from the bluish window.
green=$(convert "$work/online.png" -crop "420x18+8+$((bar + 518))" -depth 8 txt:- |
    awk -F'[(),]' 'NR > 1 && $4 > $3 + 40 && $4 > $5 + 20 {n++} END {print n + 0}')
((green > 20)) || e2e_fail "no live line in green under the summary ($green green pixels; see $work/online.png)"
echo "ok: the live line shows while online ($green green pixels)"
# The pointer resting on the live line shows the last ten minutes above it, in the chart's
# colours (its key's "received" at least); moved away, the graph goes.
chart_blue() { # pixels of the chart's bar colour on the whole screen
    import -window root "$work/screen.png"
    convert "$work/screen.png" -depth 8 txt:- |
        awk -F'[(),]' 'NR > 1 && $3 == 40 && $4 == 90 && $5 == 170 {n++} END {print n + 0}'
}
before=$(chart_blue)
xdotool mousemove --window "$main" 60 $((bar + 526))
sleep 1
over=$(chart_blue)
((over > before + 20)) || e2e_fail "no speed graph over the live line ($before, then $over pixels; see $work/screen.png)"
xdotool mousemove --window "$main" 250 $((bar + 300))
sleep 1
after=$(chart_blue)
((after <= before)) || e2e_fail "the speed graph stayed after the pointer left ($after pixels)"
echo "ok: the speed graph shows over the live line ($over pixels of its colour) and goes"
: >dialup.sim
sleep 1.5 # hung up: the row is final

# The usage chart opens from the toolbar with what is listed and follows a filter picked with
# the mouse: Home's rows (dated in no known format) give no bar this month; Live's, begun
# today, give one.
chart_button=(282 $((bar + 22)))
bar_pixels() { # the chart's bars: pixels of their colour in a screenshot of its window
    xdotool windowactivate --sync "$1"
    sleep 0.5
    import -window "$1" "$work/chart.png"
    convert "$work/chart.png" -depth 8 txt:- |
        awk -F'[(),]' 'NR > 1 && $3 == 40 && $4 == 90 && $5 == 170 {n++} END {print n + 0}'
}
click "$main" "${chart_button[@]}"
chart=$(wait_window "usage chart")
# Kept above the main window: put where it leaves the grid and the filter free.
xdotool windowsize --sync "$chart" 440 380 windowmove --sync "$chart" 0 0
e2e_check "bars of Home this month" "$(bar_pixels "$chart")" 0
choose_entry Live
click "$main" "${sort_log[@]}"
sleep 0.5
lit=$(bar_pixels "$chart")
((lit > 20)) || e2e_fail "no bar for Live in the chart ($lit pixels; see $work/chart.png)"
echo "ok: the chart follows the filter to Live's bar ($lit pixels)"
xdotool windowactivate --sync "$chart" key Escape
wait_until 5 gone "usage chart" || e2e_fail "the chart window did not close"

# The configuration dialog opens centred on the main window, each time at the same place.
click "$main" "${config_button[@]}"
config=$(wait_window config)
sleep 0.7
e2e_check "configuration dialog title" "$(title "$config")" "config"
first_place=$(client "$config")
near "configuration dialog centred on the main window" "$(centre "$(outer "$config")")" \
    "$(centre "$(outer "$main")")" 3
click "$config" 352 196 # "close"
wait_until 5 gone config || e2e_fail "the configuration dialog did not close"
click "$main" "${config_button[@]}"
config=$(wait_window config)
sleep 0.7
e2e_check "configuration dialog at its second opening" "$(client "$config")" "$first_place"
click "$config" 352 196
wait_until 5 gone config || e2e_fail "the configuration dialog did not close"

# An entry's tariff, from the configuration's "plan..." and "tariff...": a band added and
# typed with the keyboard alone, from cell to cell with Tab, then its name changed with a
# double click of the mouse; "save " keeps what the table shows.
sim_put dialup.sim 'entry\tHome\n' # the phone book's entry the configuration shows first
ok_box() { # the program's message (titled as its main window): answered with Return
    local box=""
    find_box() { box=$(xdotool search --onlyvisible --name '^Dialtally$' | grep -vx "$main" | head -1); [[ -n $box ]]; }
    wait_until 10 find_box || e2e_fail "no message after \"$1\""
    xdotool windowactivate --sync "$box" key Return
    wait_until 5 bash -c "! xdotool search --onlyvisible --name '^Dialtally\$' | grep -vqx $main" ||
        e2e_fail "the message after \"$1\" stayed open"
}
click "$main" "${config_button[@]}"
config=$(wait_window config)
sleep 0.7
click "$config" 334 72 # "plan..." (the entry's plan)
plan=$(wait_window "plan of Home")
sleep 0.7
click "$plan" 96 330 # "tariff..."
tariff=$(wait_window "tariff of Home")
sleep 0.7
click "$tariff" 50 310 # "add band": the new band's name is being edited
xdotool type --delay 50 night
xdotool key Tab Tab # past the days ("all")
xdotool type --delay 50 22:00
xdotool key Tab
xdotool type --delay 50 06:00
xdotool key Tab
xdotool type --delay 50 0.50
xdotool key Return
click "$tariff" 210 310 # "save "
ok_box "save "
e2e_check "the tariff typed in the table" \
    "$("$program" --ras "sim:$work/dialup.sim" --tariff Home --show 2>&1 | grep '^band')" \
    "band night all 22:00-06:00 0.50"
xdotool mousemove --window "$tariff" 40 160 click --repeat 2 --delay 80 1 # the band's name
sleep 0.3
xdotool key ctrl+a
xdotool type --delay 50 nights
xdotool key Return
click "$tariff" 210 310
ok_box "save "
e2e_check "the band renamed with the mouse" \
    "$("$program" --ras "sim:$work/dialup.sim" --tariff Home --show 2>&1 | grep '^band')" \
    "band nights all 22:00-06:00 0.50"
click "$tariff" 371 310 # "close"
wait_until 5 gone "tariff of Home" || e2e_fail "the tariff window did not close"
click "$plan" 272 300 # "close"
wait_until 5 gone "plan of Home" || e2e_fail "the plan window did not close"
click "$config" 352 196
wait_until 5 gone config || e2e_fail "the configuration dialog did not close"

# The about box, from the "about" menu: outer size and place as designed, frame included.
click "$main" 12 $((bar / 2)) # "file"
xdotool key Right Right Up Up Return
about=$(wait_window Fabout)
sleep 0.7
e2e_check "about box title" "$(title "$about")" "Fabout"
e2e_check "about box outer place and size" "$(outer "$about")" "234 167 363 237"
click "$about" 308 182 # "Close"
wait_until 5 gone Fabout || e2e_fail "the about box did not close"

# "help", on a desktop without a viewer for the compiled help: the program's own help window,
# centred on the main window.
click "$main" 12 $((bar / 2)) # "file"
xdotool key Right Right Return
help=$(wait_window "Dialtally help")
sleep 0.7
near "help window centred on the main window" "$(centre "$(outer "$help")")" \
    "$(centre "$(outer "$main")")" 3
xdotool windowactivate --sync "$help" key alt+F4
wait_until 5 gone "Dialtally help" || e2e_fail "the help window did not close"

# "Exit", confirmed, ends the program.
click "$main" "${exit_button[@]}"
confirm_yes
wait_until 10 bash -c "! kill -0 $program_pid 2>/dev/null" || e2e_fail "the program did not end"
wait "$program_pid" && status=0 || status=$?
e2e_check "exit status" "$status" 0

# Without a tray, "minimized on startup" starts the window minimized; a second copy started in
# the same folder brings it up and leaves.
kill "$tray_pid"
wait_until 5 bash -c '! xdotool search --onlyvisible --name "^panel$"' || e2e_fail "the tray stayed"
printf '[general]\nstartminimized=1\ntipoftheday=0\n' >config/config.ini
"$program" --ras "sim:$work/dialup.sim" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
wm_state() { # of the main window, which may be unmapped (minimized)
    local w
    for w in $(xdotool search --name '^Dialtally$'); do
        [[ $(xdotool getwindowname "$w") == Dialtally ]] || continue
        xprop -id "$w" WM_STATE | sed -n 's/.*window state: //p'
    done | head -1
}
iconic() { [[ $(wm_state) == Iconic ]]; }
normal() { [[ $(wm_state) == Normal ]]; }
wait_until 10 iconic || e2e_fail "without a tray the window is not minimized: $(wm_state)"
echo "ok: minimized on startup without a tray"
sleep 1.5 # past the deferred start-up, which must leave it minimized
e2e_check "window state after the start-up" "$(wm_state)" Iconic
"$program" --ras "sim:$work/dialup.sim" >"$work/second.log" 2>&1 && status=0 || status=$?
e2e_check "second copy's exit status" "$status" 0
wait_until 5 normal || e2e_fail "the second copy did not bring the first one up: $(wm_state)"
echo "ok: a second copy brings the running one up"
kill -TERM "$program_pid"
wait "$program_pid" && status=0 || status=$?
e2e_check "exit status on SIGTERM" "$status" 0

# At 1x, 1.5x and 2x scale (on a screen large enough for 2x): the window at its designed size
# times the scale, the promotion text drawn, the grid's titles at their places. The
# screenshots are kept beside the test's other artifacts.
e2e_start_desktop 2400x1600
printf '[general]\nstartminimized=0\ntipoftheday=0\n' >config/config.ini
for scale in 1 1.5 2; do
    QT_SCALE_FACTOR=$scale "$program" --ras "sim:$work/dialup.sim" >"$work/program.log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")
    main=$(wait_window Dialtally)
    sleep 1.5
    read -r _ _ main_w main_h <<<"$(client "$main")"
    expected_w=$(awk -v s="$scale" 'BEGIN { printf "%d", 519 * s + 0.5 }')
    ((main_w >= expected_w - 1 && main_w <= expected_w + 1)) ||
        e2e_fail "at ${scale}x the window is $main_w px wide, not $expected_w"
    shot="$E2E_ARTIFACTS/desktop-scale-$scale.png"
    import -window "$main" "$shot"
    bar=$(awk -v h="$main_h" -v s="$scale" 'BEGIN { printf "%d", h - 544 * s }')
    blue=$(convert "$shot" -crop "$(awk -v s="$scale" -v b="$bar" 'BEGIN {
            printf "%dx%d+%d+%d", 501 * s, 90 * s, 9 * s, b + 66 * s }')" -depth 8 txt:- |
        awk -F'[(),]' 'NR > 1 && $5 > 150 && $3 < 100 && $4 < 100 {n++} END {print n + 0}')
    least=$(awk -v s="$scale" 'BEGIN { printf "%d", 200 * s * s }')
    ((blue > least)) || e2e_fail "at ${scale}x no promotion text ($blue blue pixels; see $shot)"
    echo "ok: at ${scale}x: $main_w x $main_h, the promotion text drawn ($blue blue pixels); $shot"
    kill -TERM "$program_pid"
    wait "$program_pid" || true
done

# At 2x on a screen 1000 px high the designed window (1124 px high) does not fit: it opens all
# in sight, inside the screen's area, its form scrolling.
e2e_start_desktop 1600x1000
QT_SCALE_FACTOR=2 "$program" --ras "sim:$work/dialup.sim" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
main=$(wait_window Dialtally)
sleep 1.5
read -r main_x main_y main_w main_h <<<"$(client "$main")"
((main_y > 0 && main_y + main_h <= 1000 && main_x >= 0 && main_x + main_w <= 1600)) ||
    e2e_fail "at 2x on a 1600 x 1000 screen the window is ${main_w}x$main_h at $main_x,$main_y"
import -window "$main" "$E2E_ARTIFACTS/desktop-small-screen.png"
echo "ok: at 2x on a 1000 px high screen: $main_w x $main_h at $main_x,$main_y"
kill -TERM "$program_pid"
wait "$program_pid" || true
echo "PASS"
