#!/usr/bin/env bash
# Starts the built standalone program as a new user would (HOME in a fresh folder), a number of
# times in a row, on a display where a window manager runs (under-window-manager.sh), and checks
# each time where the window manager put the window and at what size, as it shows and after an
# idle spell: the window's content at the editor's default size, 1067 x 800, and the outer corner
# of the window manager's frame where the program asks the window to be, centred on the screen's
# work area as JUCE centres it. A window manager places a window that asks for a place so (the
# window's gravity is north-west): the frame, title bar and all, starts at that place.
# Usage: opens-in-place.sh <program> <starts>
set -euo pipefail
source "$(dirname "$0")/quit-program.sh"

program=$1
starts=$2

home=
program_pid=

cleanup() {
    if [ -n "$program_pid" ]; then kill -KILL "$program_pid" 2>/dev/null || true; fi
    if [ -n "$home" ]; then rm -rf "$home"; fi
}
trap cleanup EXIT

fail() {
    echo "FAILED (start $start of $starts, under ${OSTINEL_WINDOW_MANAGER:-no window manager}): $*"
    [ -f "$home/program.log" ] && { echo "--- program output"; tail -n 40 "$home/program.log"; }
    exit 1
}

# A value of xwininfo's report on a window, by the text before the colon.
value_of() {
    awk -v key="$2" -F: '$1 ~ "^ *" key "$" { gsub(/ /, "", $2); print $2; exit }' <<< "$1"
}

# Where JUCE centres a window of the default size: in the work area the window manager publishes
# (_NET_WORKAREA), or else the whole screen.
width=1067
height=800
root=$(xwininfo -root)
area=($(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/^_NET_WORKAREA(CARDINAL) = //p' | tr -d ','))
if [ ${#area[@]} -lt 4 ]; then
    area=(0 0 "$(value_of "$root" Width)" "$(value_of "$root" Height)")
fi
expected_x=$((area[0] + area[2] / 2 - width / 2))
expected_y=$((area[1] + area[3] / 2 - height / 2))
expected="frame at $expected_x,$expected_y, content ${width}x$height"

# The program's window, once it shows: its content's size and the outer corner of the window
# just below the root that holds it (the frame), as "frame at x,y, content WxH"; empty while
# no window of the program shows.
placement() {
    local id client info frame outer
    for id in $(xwininfo -root -tree 2>/dev/null | awk '/"Ostinel 2"/ {print $1}'); do
        [[ "$(xprop -id "$id" _NET_WM_PID 2>/dev/null)" == *"= $program_pid" ]] || continue
        client=$(xwininfo -id "$id" 2>/dev/null) || continue
        [ "$(value_of "$client" "Map State")" = IsViewable ] || continue

        # Up to the window whose parent is the root window.
        frame=$id
        for _ in $(seq 1 8); do
            info=$(xwininfo -children -id "$frame" 2>/dev/null) || return 0
            [[ "$info" == *"Parent window id: "*"(the root window)"* ]] && break
            frame=$(sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p' <<< "$info")
        done
        # xwininfo's absolute corner is the outer one, the window's border included.
        outer=$(xwininfo -id "$frame" 2>/dev/null) || return 0
        echo "frame at $(value_of "$outer" "Absolute upper-left X"),$(value_of "$outer" "Absolute upper-left Y")," \
            "content $(value_of "$client" Width)x$(value_of "$client" Height)"
        return 0
    done
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

for start in $(seq 1 "$starts"); do
    home=$(mktemp -d)
    HOME=$home "$program" > "$home/program.log" 2>&1 &
    program_pid=$!

    # Until the window shows where it should, or 60 s.
    seen=
    deadline=$(($(now_ms) + 60000))
    while [ "$(now_ms)" -lt $deadline ]; do
        kill -0 "$program_pid" 2>/dev/null || fail "the program ended before its window showed"
        seen=$(placement)
        [ "$seen" = "$expected" ] && break
        sleep 0.1
    done
    [ "$seen" = "$expected" ] || fail "${seen:-no window} within 60 s, not $expected"

    # An idle spell longer than the 3 s after which JUCE drops a window's paint image: the window
    # stays as it is all along.
    idle_end=$(($(now_ms) + 3500))
    while [ "$(now_ms)" -lt $idle_end ]; do
        sleep 0.1
        seen=$(placement)
        [ "$seen" = "$expected" ] || fail "${seen:-no window} after it showed at the right place, not $expected"
    done

    quit_program
    rm -rf "$home"
    home=
done
echo "passed: $starts starts, each $expected"
