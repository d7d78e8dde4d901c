#!/usr/bin/env bash
# Fuzzes every outside input of the plug-ins with libFuzzer (clang-14,
# AddressSanitizer + UndefinedBehaviorSanitizer), each target for a bounded
# time, as many at once as there are cores.
#   LUMEQ_FUZZ_SECONDS   seconds per target (default 60)
#   LUMEQ_FUZZ_TARGETS   names to run (default: every fuzz_* target built)
# The corpus in fuzz/corpus/NAME/ is copied into build-fuzz/corpus/NAME and
# grows there; the repository is not touched. A crash fails the stage and is
# kept in build-fuzz/artifacts/; add it to fuzz/corpus/NAME/regressions/ so the
# ordinary test suite replays it from then on.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMEQ_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${LUMEQ_FUZZ_SECONDS:-60}"
jobs="$(nproc)"
source "$root/scripts/configure.sh"

bash "$root/scripts/deps.sh"

lumeq_configure fuzz "$build" >/dev/null
targets="${LUMEQ_FUZZ_TARGETS:-$(cmake --build "$build" --target help | sed -n 's/^\(\.\.\. \)\{0,1\}\(fuzz_[a-z_]*\).*/\2/p' | sort -u)}"
targets="$(for t in $targets; do echo "${t#fuzz_}"; done)"
[ -n "$targets" ] || { echo "no fuzz targets configured" >&2; exit 1; }
# shellcheck disable=SC2046
cmake --build "$build" --parallel "$jobs" $(for t in $targets; do echo --target "fuzz_$t"; done)

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/tools/sanitizers/lsan.supp:print_suppressions=0"

# Lavapipe held resident, for the leak check at exit: see
# tools/sanitizers/keep_vulkan_driver.c.
cc -shared -fPIC -O1 -o "$build/keep_vulkan_driver.so" "$root/tools/sanitizers/keep_vulkan_driver.c" -ldl
export LD_PRELOAD="$build/keep_vulkan_driver.so"

mkdir -p "$build/artifacts" "$build/logs"
run_one() {  # name
    local name="$1" corpus="$build/corpus/$1" options=()
    # Scribble's boundary drives the real engine on lavapipe, whose objects in
    # flight LeakSanitizer takes for leaks when libFuzzer checks between two
    # inputs (an input it flagged so leaks nothing when replayed to the end).
    # Leaks are checked at exit instead, after every input ran.
    [ "$name" = ofx_scribble ] && options+=(-detect_leaks=0)
    mkdir -p "$corpus"
    for part in seeds regressions; do
        [ -d "$root/fuzz/corpus/$name/$part" ] && cp -n "$root/fuzz/corpus/$name/$part"/* "$corpus"/ 2>/dev/null || true
    done
    "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 -print_final_stats=1 "${options[@]}" \
        -artifact_prefix="$build/artifacts/$name-" "$corpus" >"$build/logs/$name.log" 2>&1
}

failed=()
pids=()
names=()
wait_one() {  # waits for the oldest running target
    local pid="${pids[0]}" name="${names[0]}"
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
    if wait "$pid"; then
        echo "fuzz_$name: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$build/logs/$name.log" || echo done)," \
             "$(grep -o 'cov: [0-9]*' "$build/logs/$name.log" | tail -1)"
    else
        failed+=("$name")
        echo "fuzz_$name FAILED; log: $build/logs/$name.log" >&2
        grep -E 'broken:|ERROR:|SUMMARY:|Test unit written' "$build/logs/$name.log" | head -8 >&2 || true
    fi
}
for name in $targets; do
    [ "${#pids[@]}" -ge "$jobs" ] && wait_one
    run_one "$name" &
    pids+=("$!")
    names+=("$name")
done
while [ "${#pids[@]}" -gt 0 ]; do wait_one; done

if [ "${#failed[@]}" -gt 0 ]; then
    echo "fuzzing found faults in: ${failed[*]} (inputs in $build/artifacts/)" >&2
    exit 1
fi
echo "fuzzing: $(echo $targets | wc -w) targets, ${seconds}s each, no faults"
