#!/usr/bin/env bash
# Runs tests of a test program on a virtual display of their own, under twm: a window manager that
# puts every window into a frame with a title bar but, unlike most of today's, tells no frame sizes
# (_NET_FRAME_EXTENTS). OSTINEL_WINDOW_MANAGER=twm tells the tests that one runs.
# Usage: under-window-manager.sh <test program> <gtest filter>
set -euo pipefail

program=$1
filter=$2

command -v twm >/dev/null || { echo "FAILED: twm is not installed (Debian package twm)"; exit 1; }
command -v xvfb-run >/dev/null || { echo "FAILED: xvfb-run is not installed (Debian package xvfb)"; exit 1; }

config=$(mktemp)
trap 'rm -f "$config"' EXIT

# New windows are placed where they ask to be, without waiting for the user to place them. The
# server's built-in font serves every text of twm's, so no font package is needed.
cat > "$config" <<'TWMRC'
TitleFont "fixed"
ResizeFont "fixed"
MenuFont "fixed"
IconFont "fixed"
IconManagerFont "fixed"
RandomPlacement
UsePPosition "on"
NoGrabServer
TWMRC

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    twm -f "$1" > /dev/null 2>&1 &
    twm_pid=$!
    set +e
    OSTINEL_WINDOW_MANAGER=twm "$2" --gtest_filter="$3"
    status=$?
    kill "$twm_pid" 2> /dev/null
    wait "$twm_pid" 2> /dev/null
    exit $status
' under-window-manager "$config" "$program" "$filter"
