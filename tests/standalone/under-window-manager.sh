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

cleanup() {
    for pid in "$probe_pid" "$wm_pid" "$server_pid"; do
        if [ -n "$pid" ]; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$work"
}
trap cleanup EXIT

# The server takes a display number nothing else holds: it says which once it accepts
# connections, and ends at once when another server has the number, so the next one is tried.
# Numbers clear of those a desktop (0 up), xvfb-run (99 up) and the test programs' own displays
# (1000 to 21050) take.
first=$((21100 + $$ % 20000))
for number in $(seq "$first" $((first + 49))); do
    : > "$work/display"
    Xvfb ":$number" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display" > /dev/null 2>&1 &
    server_pid=$!
    deadline=$((SECONDS + 60))
    while [ ! -s "$work/display" ] && kill -0 "$server_pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
        sleep 0.05
    done
    [ -s "$work/display" ] && break
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
done
[ -n "$server_pid" ] || { echo "FAILED: no virtual display could be started"; exit 1; }
export DISPLAY=":$(tr -d '\n' < "$work/display")"
unset XAUTHORITY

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

case "$wm" in
    twm) HOME=$work twm -f "$work/twmrc" > "$work/wm.log" 2>&1 & ;;
    openbox) HOME=$work openbox --sm-disable > "$work/wm.log" 2>&1 & ;;
esac
wm_pid=$!

# A window of a small program of its own tells when the window manager frames windows: its
# parent is then no longer the root window. A window mapped while the window manager is still
# starting may be left unframed for good (openbox does so now and then on a busy machine), so a
# probe that stays unframed for 5 s gives way to a new one.
framed=0
deadline=$((SECONDS + 60))
while [ $framed -eq 0 ] && [ $SECONDS -lt $deadline ] && kill -0 "$wm_pid" 2>/dev/null; do
    xmessage -title ostinel-probe probe > /dev/null 2>&1 &
    probe_pid=$!
    probe_deadline=$((SECONDS + 5))
    while [ $SECONDS -lt $probe_deadline ] && kill -0 "$wm_pid" 2>/dev/null; do
        tree=$(xwininfo -root -tree 2>/dev/null || true)
        id=$(awk '/"ostinel-probe"/ {print $1; exit}' <<< "$tree")
        if [ -n "$id" ]; then
            info=$(xwininfo -children -id "$id" 2>/dev/null || true)
            if [[ -n "$info" && "$info" != *"Parent window id: "*"(the root window)"* ]]; then
                framed=1
                break
            fi
        fi
        sleep 0.1
    done
    kill "$probe_pid" 2>/dev/null || true
    wait "$probe_pid" 2>/dev/null || true
    probe_pid=
    # Gone before the next probe looks, so that it does not find this one.
    while xwininfo -root -tree 2>/dev/null | grep -q '"ostinel-probe"'; do
        [ $SECONDS -lt $deadline ] || break
        sleep 0.1
    done
done
if [ $framed -eq 0 ]; then
    echo "FAILED: $wm frames no window within 60 s"
    cat "$work/wm.log"
    exit 1
fi

set +e
OSTINEL_WINDOW_MANAGER=$wm "$@"
exit $?
