#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang and libFuzzer (build-fuzz), then runs each for
# the given minutes (10 when not given), three at a time; name targets to run only those.
#
#   scripts/fuzz.sh [minutes] [target ...]
#
# Each target starts from its corpus and regressions in the tree and keeps what it finds in
# build-fuzz/corpus/<target>; an input that crashes, hangs (10 s) or breaks a check lands in
# build-fuzz/artifacts/<target>/, and libFuzzer's log and final statistics in
# build-fuzz/logs/<target>.log. Once fixed, copy such an input into
# tests/fuzz/regressions/<target>/. To keep what a run found that covers more code:
#
#   build-fuzz/tests/fuzz/fuzz_<target> -merge=1 tests/fuzz/corpus/<target> build-fuzz/corpus/<target>
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-10}
[ $# -gt 0 ] && shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(xml_file state_block preset_load settings_file state_file typed_number name_filter)
fi

# What the build needs, and clang with libFuzzer.
bash scripts/install-deps.sh clang libclang-rt-dev

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.ccache}"
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTINEL_FUZZ=ON \
    -DOSTINEL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz -j4 --target ostinel_fuzz_targets

run_target() {
    local target=$1
    local corpus=build-fuzz/corpus/$target artifacts=build-fuzz/artifacts/$target
    mkdir -p "$corpus" "$artifacts" build-fuzz/logs
    local dictionary=()
    case $target in
        typed_number | name_filter) ;;
        *) dictionary=(-dict=tests/fuzz/xml.dict) ;;
    esac
    # The targets that build an instance draw nothing, but JUCE's message manager wants a display.
    # Inputs may be as large as the readers' bound and a little more (4 MB): some grow past it
    # only when they are written again, as a preset of 732 KB with a value of quotes does (each
    # written as "&quot;"). The regressions hold such inputs; libFuzzer lets the corpus inputs
    # grow from small ones only slowly (-len_control), so most runs stay fast.
    xvfb-run -a -s "-screen 0 1280x1024x24" "build-fuzz/tests/fuzz/fuzz_$target" \
        -max_total_time=$((minutes * 60)) -max_len=4400000 -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
        "${dictionary[@]}" -artifact_prefix="$artifacts/" "$corpus" "tests/fuzz/corpus/$target" \
        "tests/fuzz/regressions/$target" >"build-fuzz/logs/$target.log" 2>&1 || true
}

# At most three at a time: the machine is shared.
running=0
for target in "${targets[@]}"; do
    if [ $running -ge 3 ]; then
        wait -n
        running=$((running - 1))
    fi
    echo "fuzzing $target for $minutes min"
    run_target "$target" &
    running=$((running + 1))
done
wait

status=0
for target in "${targets[@]}"; do
    log=build-fuzz/logs/$target.log
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
    found=$(find "build-fuzz/artifacts/$target" -type f | wc -l)
    echo "$target: ${done_line:-no final statistics, see $log}; inputs that failed: $found"
    [ "$found" -eq 0 ] || status=1
done
exit $status
