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
#   unreadable  a state.krx and a settings.krx the program may not read (no permissions; run
#          without root's capabilities to ignore file modes): both are kept, renamed aside with
#          their bytes and modes, and a new state.krx is written at quit
#   toolarge  the same with a state.krx and a settings.krx of 5 MB, past the reader's bound
#   linked  state.krx and settings.krx are links into a dotfiles folder: the state written at
#          quit goes where the link leads, and both stay links
# Usage: start-program.sh <program> plain|dummy|jack|nodisplay|unreadable|toolarge|linked
set -euo pipefail
source "$(dirname "$0")/quit-program.sh"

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
settings="$HOME/.config/Kerrowan/Ostinel 2/settings.krx"
expected_device=
run=()
kept_files=()

# The user's own settings: MIDI input channel 5, text 20 % larger.
write_own_files() {
    mkdir -p "$(dirname "$state")"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<kerrowan.ostinel2_State>\n  <Settings audio-device="DeviceDefault">\n    <midiMappings midiInputChannel="5"/>\n  </Settings>\n</kerrowan.ostinel2_State>\n' \
        > "$state"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<OstinelSettings extraFontHeight="20"/>\n' > "$settings"
}

# Copies of what must survive, to compare with once the program has quit.
remember_own_files() {
    mkdir -p "$home/before"
    for f in "$state" "$settings"; do
        cp -p "$f" "$home/before/"
        kept_files+=("$f")
    done
}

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
    unreadable)
        write_own_files
        chmod 000 "$state" "$settings"
        remember_own_files
        # Root reads whatever the modes say: the program runs without that capability.
        if [ "$(id -u)" -eq 0 ]; then
            run=(setpriv --bounding-set -dac_override,-dac_read_search --)
        fi
        if "${run[@]}" cat "$state" > /dev/null 2>&1; then
            fail "a file without permissions can still be read: the test would prove nothing"
        fi
        ;;
    toolarge)
        write_own_files
        for f in "$state" "$settings"; do
            head -c $((5 * 1024 * 1024)) /dev/zero | tr '\0' ' ' | sed '1s/^/<!--/; $s/$/-->/' >> "$f"
        done
        remember_own_files
        ;;
    linked)
        write_own_files
        mkdir -p "$HOME/dotfiles"
        mv "$state" "$HOME/dotfiles/state.krx"
        mv "$settings" "$HOME/dotfiles/settings.krx"
        ln -s ../../../dotfiles/state.krx "$state"
        ln -s ../../../dotfiles/settings.krx "$settings"
        cp -p "$HOME/dotfiles/settings.krx" "$home/settings.before"
        ;;
    *) fail "unknown mode $mode" ;;
esac

"${run[@]}" "$program" > "$home/program.log" 2>&1 &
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

quit_program

# What the program could not read is kept whole: the very bytes and modes, under a name beside
# it that says so; nothing was written over it.
for f in "${kept_files[@]}"; do
    aside=("$f".unreadable-*)
    [ ${#aside[@]} -eq 1 ] && [ -e "${aside[0]}" ] || fail "$(basename "$f") was not kept aside: $(ls -la "$(dirname "$f")")"
    cmp -s "${aside[0]}" "$home/before/$(basename "$f")" || fail "$(basename "$f") kept aside is not what it was"
    [ "$(stat -c %a "${aside[0]}")" = "$(stat -c %a "$home/before/$(basename "$f")")" ] ||
        fail "$(basename "$f") kept aside lost its modes"
done
if [ ${#kept_files[@]} -gt 0 ]; then
    # Nothing changed the text size: no new settings file.
    [ ! -e "$settings" ] || fail "settings.krx was written although nothing changed it"
fi

if [ "$mode" = linked ]; then
    [ -L "$state" ] && [ -L "$settings" ] || fail "a link was replaced by a file"
    [ "$(readlink "$state")" = ../../../dotfiles/state.krx ] || fail "state.krx leads elsewhere now"
    cmp -s "$HOME/dotfiles/settings.krx" "$home/settings.before" || fail "settings.krx was written"
    # The start read the settings through the link, and the quit wrote them back there.
    grep -q 'midiInputChannel="5"' "$HOME/dotfiles/state.krx" || fail "the state was not written through the link"
    [ "$(ls -A "$HOME/dotfiles" | wc -l)" -eq 2 ] || fail "something was left beside the files: $(ls -A "$HOME/dotfiles")"
fi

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
