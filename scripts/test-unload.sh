#!/usr/bin/env bash
# Unload and exit under Valgrind memcheck, on a short run in the ordinary
# build: each plug-in loaded, rendered and unloaded several times in one
# process, and processes that exit right after rendering (in order, at once,
# and just after several host threads rendered). Any invalid access or
# definite leak fails the stage; the tests themselves fail on a crash, a
# hang, a library left mapped or a thread left running.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMEQ_BUILD_DIR:-$root/build}"

bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh"

# --keep-debuginfo: code of unloaded libraries keeps its names in reports,
# so that suppressions can name it (tools/sanitizers/valgrind.supp).
memcheck=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --keep-debuginfo=yes
          --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect
          --suppressions="$root/tools/sanitizers/valgrind.supp" --num-callers=30 -q)
tests="$build/tests/stress/lumeq_stress_tests"
child="$build/tests/stress/lumeq_stress_exit_child"

echo "== memcheck: load, render, unload"
# Two rounds: a leak shows in the first, and the second loads the library
# again after it was gone. (A Scribble round, its kernels run on the software
# driver, takes a minute under memcheck on two cores.)
LUMEQ_STRESS_SCALE=0.25 "${memcheck[@]}" "$tests" --gtest_filter='Bundles/Unload.*'
for bundle in QYXPixelSort QYXScribble; do
    for mode in return exit threads; do
        echo "== memcheck: $bundle renders, then the process ends ($mode)"
        # Fails on a memory error or leak (99) and on a failed render (3).
        "${memcheck[@]}" "$child" "$bundle" "$mode"
    done
done
echo "unload and exit under memcheck: clean"
