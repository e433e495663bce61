#!/usr/bin/env bash
# Runs a command on a virtual display of its own under a window manager, once the window manager
# frames new windows; OSTINEL_WINDOW_MANAGER tells the command which one runs:
#   twm      puts every window into a frame with a title bar but, unlike most of today's window
#            managers, tells no frame sizes (_NET_FRAME_EXTENTS)
#   openbox  frames windows and tells their frame sizes, as the window managers of desktops do
# Usage: under-window-manager.sh twm|openbox <command> [arguments]
set -euo pipefail

wm=$1
shift

case "$wm" in
    twm | openbox) ;;
    *) echo "FAILED: unknown window manager $wm"; exit 1 ;;
esac
for tool in "$wm:$wm" Xvfb:xvfb xmessage:x11-utils xwininfo:x11-utils; do
    command -v "${tool%%:*}" >/dev/null || { echo "FAILED: ${tool%%:*} is not installed (Debian package ${tool#*:})"; exit 1; }
done

work=$(mktemp -d)
server_pid=
wm_pid=
probe_pid=

stop() {
    if [ -n "$1" ]; then
        kill "$1" 2>/dev/null || true
        wait "$1" 2>/dev/null || true
    fi
}

cleanup() {
    for pid in "$probe_pid" "$wm_pid" "$server_pid"; do
        stop "$pid"
    done
    rm -rf "$work"
}
trap cleanup EXIT

# The server takes a display number nothing else holds: it says which once it accepts
# connections, and ends at once when another server has the number, so the next one is tried.
# Numbers clear of those a desktop (0 up), xvfb-run (99 up) and the test programs' own displays
# (1000 to 21050) take. The first one tried is drawn at random, as side-by-side test runs make
# their processes in the same order.
start_server() {
    local first=$((21100 + ($$ + RANDOM) % 20000)) number
    for number in $(seq "$first" $((first + 49))); do
        : > "$work/display"
        Xvfb ":$number" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
            3> "$work/display" > "$work/server.log" 2>&1 &
        server_pid=$!
        local deadline=$((SECONDS + 60))
        while [ ! -s "$work/display" ] && kill -0 "$server_pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
            sleep 0.05
        done
        if [ -s "$work/display" ]; then
            export DISPLAY=":$(tr -d '\n' < "$work/display")"
            return 0
        fi
        stop "$server_pid"
        server_pid=
    done
    return 1
}

# twm: new windows are placed where they ask to be, without waiting for the user to place them.
# The server's built-in font serves every text of twm's, so no font package is needed. openbox
# places a window that asks for a place there too, by its own configuration. Neither reads the
# user's configuration.
cat > "$work/twmrc" <<'TWMRC'
TitleFont "fixed"
ResizeFont "fixed"
MenuFont "fixed"
IconFont "fixed"
IconManagerFont "fixed"
RandomPlacement
UsePPosition "on"
NoGrabServer
TWMRC

start_window_manager() {
    case "$wm" in
        twm) HOME=$work twm -f "$work/twmrc" > "$work/wm.log" 2>&1 & ;;
        openbox) HOME=$work openbox --sm-disable > "$work/wm.log" 2>&1 & ;;
    esac
    wm_pid=$!
}

# A window of a small program of its own tells when the window manager frames windows: its
# parent is then no longer the root window. A window mapped while the window manager is still
# starting may be left unframed for good (openbox does so now and then on a busy machine), so a
# probe that stays unframed for 5 s gives way to a new one.
wait_until_framed() {
    local deadline=$((SECONDS + 60)) probe_deadline tree id info
    while [ $SECONDS -lt $deadline ] && kill -0 "$wm_pid" 2>/dev/null; do
        xmessage -title ostinel-probe probe > /dev/null 2>&1 &
        probe_pid=$!
        probe_deadline=$((SECONDS + 5))
        while [ $SECONDS -lt $probe_deadline ] && kill -0 "$wm_pid" 2>/dev/null; do
            tree=$(xwininfo -root -tree 2>/dev/null || true)
            id=$(awk '/"ostinel-probe"/ {print $1; exit}' <<< "$tree")
            if [ -n "$id" ]; then
                info=$(xwininfo -children -id "$id" 2>/dev/null || true)
                if [[ -n "$info" && "$info" != *"Parent window id: "*"(the root window)"* ]]; then
                    stop "$probe_pid"
                    probe_pid=
                    return 0
                fi
            fi
            sleep 0.1
        done
        stop "$probe_pid"
        probe_pid=
        # Gone before the next probe looks, so that it does not find this one.
        while xwininfo -root -tree 2>/dev/null | grep -q '"ostinel-probe"'; do
            [ $SECONDS -lt $deadline ] || break
            sleep 0.1
        done
    done
    return 1
}

# A server that said it was ready has now and then refused the window manager's first connection
# on a busy machine, and a window manager that cannot connect ends at once: a display whose
# window manager frames nothing is given up for a new one, a few times before the test fails.
ready=0
for attempt in 1 2 3; do
    start_server || { echo "FAILED: no virtual display could be started"; exit 1; }
    start_window_manager
    if wait_until_framed; then
        ready=1
        break
    fi
    echo "$wm frames no window on display $DISPLAY (attempt $attempt):"
    cat "$work/wm.log" "$work/server.log"
    stop "$wm_pid"
    wm_pid=
    stop "$server_pid"
    server_pid=
done
if [ $ready -eq 0 ]; then
    echo "FAILED: $wm frames no window in 3 attempts"
    exit 1
fi

set +e
OSTINEL_WINDOW_MANAGER=$wm "$@"
exit $?
