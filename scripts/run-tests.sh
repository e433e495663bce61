#!/usr/bin/env bash
# Installs what is missing, builds everything (plug-in, standalone, tests, benchmarks) and runs
# every test through ctest: once as a plain build, once built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the tests that run threads (suite names ending in "Threads")
# once more built with ThreadSanitizer. Pass --quick to skip the sanitized runs.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
[ "${1:-}" = "--quick" ] && quick=1

bash scripts/install-deps.sh

jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.ccache}"
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1

# Tests that draw need a display; xvfb-run gives them one without a screen.
run_ctest() {
    local dir=$1
    shift
    (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$jobs" --timeout 600 "$@")
}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
run_ctest build

if [ $quick -eq 0 ]; then
    cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DOSTINEL_SANITIZE=ON -DOSTINEL_BUILD_BENCHMARKS=OFF
    cmake --build build-sanitize -j"$jobs"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    run_ctest build-sanitize

    # ThreadSanitizer, for the tests that run threads. Its shadow memory needs an address space
    # laid out without randomisation on some kernels; setarch -R gives the run one.
    unset ASAN_OPTIONS UBSAN_OPTIONS
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTINEL_SANITIZE_THREADS=ON \
        -DOSTINEL_BUILD_BENCHMARKS=OFF
    cmake --build build-tsan -j"$jobs" --target ostinel_thread_tests
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    (cd build-tsan && setarch "$(uname -m)" -R xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --output-on-failure -j"$jobs" --timeout 600 -R 'Threads\.')
fi
