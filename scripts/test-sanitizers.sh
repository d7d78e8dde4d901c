#!/usr/bin/env bash
# The test suite under the sanitizers, each in its own build tree:
#   asan  every test under AddressSanitizer + UndefinedBehaviorSanitizer (and
#         LeakSanitizer), halting on the first error (build-asan/);
#   tsan  the tests that run threads, under ThreadSanitizer (build-tsan/).
# Usage: scripts/test-sanitizers.sh [asan|tsan|all]   (default: all)
# Non-interactive; installs what is missing through scripts/deps.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
stage="${1:-all}"
jobs="$(nproc)"
supp="$root/tools/sanitizers"
source "$root/scripts/configure.sh"

# The tests that start threads of their own or through the plug-ins carry the
# CTest label "concurrency" or "stress" (lumeq_discover_tests in
# tests/CMakeLists.txt); the target lumeq_concurrency_tests builds the programs
# that hold them, the only ones the ThreadSanitizer tree builds.
concurrency_labels='^(concurrency|stress)$'

bash "$root/scripts/deps.sh"

configure_and_build() {  # kind dir [targets...]
    local kind="$1" dir="$2"
    shift 2
    lumeq_configure "$kind" "$dir" >/dev/null
    cmake --build "$dir" --parallel "$jobs" "$@"
}

if [ "$stage" = asan ] || [ "$stage" = all ]; then
    dir="${LUMEQ_ASAN_BUILD_DIR:-$root/build-asan}"
    configure_and_build asan "$dir"
    # Lavapipe held resident: see tools/sanitizers/keep_vulkan_driver.c.
    cc -shared -fPIC -O1 -o "$dir/keep_vulkan_driver.so" "$supp/keep_vulkan_driver.c" -ldl
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer: every test"
    # The runtime first, as tests that set their own ASAN_OPTIONS need it so.
    # The stress tests at a third of their rounds here: the stress stage soaks
    # them (the ordinary build, and Pixel Sort under ThreadSanitizer), and on
    # two cores their full rounds under AddressSanitizer took a tenth of the run.
    LD_PRELOAD="$(gcc -print-file-name=libasan.so):$dir/keep_vulkan_driver.so" \
    ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
    LUMEQ_STRESS_SCALE="${LUMEQ_STRESS_SCALE:-0.34}" \
        ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --timeout 900 --no-tests=error
fi

if [ "$stage" = tsan ] || [ "$stage" = all ]; then
    dir="${LUMEQ_TSAN_BUILD_DIR:-$root/build-tsan}"
    configure_and_build tsan "$dir" --target lumeq_concurrency_tests
    echo "== ThreadSanitizer: the concurrency tests"
    # The stress tests at half their rounds: on two cores Scribble's many
    # instances on many host threads alone took 525 s at full rounds, longer
    # than every other test here together, and its races show in the first
    # rounds; the stress stage soaks Pixel Sort here at three times.
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp" \
    LUMEQ_STRESS_SCALE="${LUMEQ_STRESS_SCALE:-0.5}" \
        ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --timeout 900 --no-tests=error -L "$concurrency_labels"
fi
