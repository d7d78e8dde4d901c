#!/usr/bin/env bash
# The soak: the stress tests (many instances on many host threads, aborts at
# random moments, load and unload, exit right after rendering) run longer than
# in the default suite, in the ordinary build and again under ThreadSanitizer,
# where races show. Scribble's frames cost far more (every one is a GPU frame
# on the software driver), so each effect has its own multiple of the
# default run:
#   LUMEQ_STRESS_SCALE            Pixel Sort, ordinary build (default 12)
#   LUMEQ_SCRIBBLE_STRESS_SCALE   Scribble, ordinary build (default 2)
#   LUMEQ_TSAN_STRESS_SCALE       Pixel Sort under ThreadSanitizer (default 3)
# Scribble's stress tests run under ThreadSanitizer in the sanitizer stage
# (scripts/test-sanitizers.sh tsan), at half the default length.
# Builds build/ and build-tsan/ when needed. Non-interactive.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMEQ_BUILD_DIR:-$root/build}"
tsan="${LUMEQ_TSAN_BUILD_DIR:-$root/build-tsan}"
jobs="$(nproc)"
source "$root/scripts/configure.sh"

bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh"

echo "== soak, ordinary build: Pixel Sort"
LUMEQ_STRESS_SCALE="${LUMEQ_STRESS_SCALE:-12}" \
    ctest --test-dir "$build" --output-on-failure --timeout 1800 -L '^stress$' -R 'QYXPixelSort' --no-tests=error
echo "== soak, ordinary build: Scribble"
LUMEQ_STRESS_SCALE="${LUMEQ_SCRIBBLE_STRESS_SCALE:-2}" \
    ctest --test-dir "$build" --output-on-failure --timeout 1800 -L '^stress$' -R 'QYXScribble' --no-tests=error

lumeq_configure tsan "$tsan" >/dev/null
cmake --build "$tsan" --parallel "$jobs" --target lumeq_stress_tests lumeq_stress_exit_child
echo "== soak, ThreadSanitizer: Pixel Sort"
LUMEQ_STRESS_SCALE="${LUMEQ_TSAN_STRESS_SCALE:-3}" \
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tools/sanitizers/tsan.supp" \
    ctest --test-dir "$tsan" --output-on-failure --timeout 1800 -L '^stress$' -R 'QYXPixelSort' --no-tests=error
