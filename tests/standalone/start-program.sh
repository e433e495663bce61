#!/usr/bin/env bash
# Starts the built standalone program as a new user would: HOME in a fresh folder, a display but
# no sound card. Waits for the window "Ostinel 2", sends SIGTERM (the system's request to quit)
# and checks the exit status and the state file written at shutdown.
#   plain  no state file and no device to open
#   dummy  OSTINEL_DUMMY_AUDIO=2 and a state file naming "Dummy Output 2": that device opens
#   jack   a JACK server with its dummy driver: the program opens its "system" device and plays
#          into it
#   nodisplay  no X display at all: the program says so in one line and ends with status 1,
#          without a window and without writing anything
# Usage: start-program.sh <program> plain|dummy|jack|nodisplay
set -euo pipefail

program=$1
mode=$2

home=$(mktemp -d)
jackd_pid=
program_pid=

# A JACK server that does not answer SIGTERM within 5 s is killed: the test must never hang on it.
stop_jackd() {
    kill "$jackd_pid" 2>/dev/null || return 0
    for _ in $(seq 1 50); do
        kill -0 "$jackd_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$jackd_pid" 2>/dev/null || true
    wait "$jackd_pid" 2>/dev/null || true
}

cleanup() {
    [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null || true
    [ -n "$jackd_pid" ] && stop_jackd
    rm -rf "$home"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*"
    [ -f "$home/program.log" ] && { echo "--- program output"; tail -n 40 "$home/program.log"; }
    exit 1
}

export HOME=$home
unset XDG_CONFIG_HOME XDG_MUSIC_DIR OSTINEL_DUMMY_AUDIO
state="$HOME/.config/Kerrowan/Ostinel 2/state.krx"
expected_device=

write_state() {
    mkdir -p "$(dirname "$state")"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<kerrowan.ostinel2_State>\n  <Settings audio-device="%s"/>\n</kerrowan.ostinel2_State>\n' \
        "$1" > "$state"
}

case "$mode" in
    plain) ;;
    nodisplay)
        set +e
        env -u DISPLAY timeout 60 "$program" > "$home/program.log" 2>&1
        status=$?
        set -e
        [ "$status" -eq 1 ] || fail "exit status $status, not 1"
        output=$(cat "$home/program.log")
        [[ $'\n'"$output" == *$'\nno X display: '* ]] || fail "no line \"no X display: ...\""
        [ ! -e "$state" ] || fail "a state file was written"
        echo "passed ($mode)"
        exit 0
        ;;
    dummy)
        export OSTINEL_DUMMY_AUDIO=2
        write_state "Dummy Output 2"
        expected_device="Dummy Output 2"
        ;;
    jack)
        command -v jackd >/dev/null || fail "jackd is not installed (Debian package jackd2)"
        export JACK_DEFAULT_SERVER="ostinel-test-$$"
        jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 512 > "$home/jackd.log" 2>&1 &
        jackd_pid=$!
        for _ in $(seq 1 200); do
            timeout 5 jack_lsp > /dev/null 2>&1 && break
            sleep 0.1
        done
        timeout 5 jack_lsp > /dev/null 2>&1 || fail "the JACK server did not start: $(cat "$home/jackd.log")"
        write_state "system"
        expected_device="system"
        ;;
    *) fail "unknown mode $mode" ;;
esac

"$program" > "$home/program.log" 2>&1 &
program_pid=$!

# Other test programs may show windows of the same name on this display: only a window of this
# process counts.
has_window() {
    local id
    for id in $(xwininfo -root -tree 2>/dev/null | grep '"Ostinel 2"' | awk '{print $1}'); do
        [[ "$(xprop -id "$id" _NET_WM_PID 2>/dev/null)" == *"= $program_pid" ]] && return 0
    done
    return 1
}

shown=0
for _ in $(seq 1 600); do
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended before its window showed"
    if has_window; then
        shown=1
        break
    fi
    sleep 0.1
done
[ $shown -eq 1 ] || fail "no window \"Ostinel 2\" within 60 s"

if [ "$mode" = jack ]; then
    # The program's outputs are connected to the server's playback ports. (The listing is read
    # whole first: grep -q leaving early would make the pipeline fail under pipefail.)
    # Polled for up to 20 s: on a loaded machine the connection may take a while.
    connected=0
    for _ in $(seq 1 200); do
        ports=$(timeout 5 jack_lsp -c 2>/dev/null || true)
        if [[ "$ports" == *$'\nOstinel 2:out_1\n   system:playback_1'* ]]; then
            connected=1
            break
        fi
        sleep 0.1
    done
    [ $connected -eq 1 ] || fail "the program's output is not connected to the JACK server: $ports"
fi

kill -TERM "$program_pid"
status=
for _ in $(seq 1 300); do
    if ! kill -0 "$program_pid" 2>/dev/null; then
        set +e
        wait "$program_pid"
        status=$?
        set -e
        break
    fi
    sleep 0.1
done
[ -n "$status" ] || fail "the program did not quit within 30 s of SIGTERM"
program_pid=
[ "$status" -eq 0 ] || fail "exit status $status"

[ -f "$state" ] || fail "no state file at $state"
# Matched in the shell: a pipe into grep -q could fail under pipefail when grep leaves early.
text=$(tr -d '\r' < "$state")
[[ $'\n'"$text" == *$'\n<kerrowan.ostinel2_State'* ]] || fail "state file without its root: $text"
[[ "$text" == *'<Settings audio-device="'* ]] || fail "state file without Settings"
# "Settings" is the root's last child.
[[ "$text" =~ \</Settings\>[[:space:]]*\</kerrowan.ostinel2_State\>[[:space:]]*$ ]] ||
    fail "Settings is not the last child"
if [ -n "$expected_device" ]; then
    [[ "$text" == *"<Settings audio-device=\"$expected_device\""* ]] ||
        fail "the device \"$expected_device\" was not open at shutdown"
fi
echo "passed ($mode)"
