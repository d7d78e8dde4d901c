#!/usr/bin/env bash
# The Windows stage: cross-builds both plug-ins as Win64 bundles
# (build-win/bundles/NAME.ofx.bundle/Contents/Win64/NAME.ofx) and the test
# programs with MinGW-w64, then runs the suite under Wine through CMake's
# cross-compiling emulator (scripts/wine-run.sh), on a virtual display so
# that Direct3D 11 has a device: Scribble's device tests run on Direct3D 11
# (the DXBC built with the project) and on the CPU device. Also packs the
# Win64 archive, which the suite unpacks and renders from, and ends with the
# Direct3D 11 benchmark beside the CPU device (for the record: Wine's
# renderer on llvmpipe is no GPU). Installs what is missing first.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMEQ_WINDOWS_BUILD_DIR:-$root/build-win}"
started=$(date +%s)
source "$root/scripts/configure.sh"

bash "$root/scripts/deps.sh" windows
# Configure quietly, but say which tests this build leaves out (and why);
# the whole output when configuring fails.
mkdir -p "$build"
if ! lumeq_configure windows "$build" >"$build/configure.log" 2>&1; then
  cat "$build/configure.log"
  exit 1
fi
sed -n 's/^-- \(.*left out.*\)$/\1/p' "$build/configure.log"
cmake --build "$build" --parallel "$(nproc)"
# The Win64 archive (build-win/packages/lumeq-VERSION-Win64.tar.gz); the suite
# checks its contents and the DLLs the bundles import.
cmake --build "$build" --target package >/dev/null
built=$(date +%s)

# A fresh Wine prefix for every run. Wine's desktop process, started with the
# prefix, must see the display, so everything from here runs inside the one
# virtual display.
prefix="$build/wineprefix"
launcher="$(sed -n 's/^LUMEQ_WINE_LAUNCHER:INTERNAL=//p' "$build/CMakeCache.txt")"
rm -rf "$prefix" "$prefix.lock" "$prefix.made" "$prefix.tested" "$prefix.keep"
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  export WINEPREFIX="$2"
  # One Wine server for the whole stage, started before the prefix is made and
  # kept until the last program has ended. A server that ends with its last
  # program (as Wine starts it) can be on its way out just as the next test
  # starts: that test loses its connection ("recvmsg: Connection reset by
  # peer") or waits minutes for a server that is gone.
  mkdir -p "$2"
  wineserver -p
  # The prefix first, so that no test listing waits for it.
  "$3" "$2" "$4" cmd /c exit 0 >/dev/null
  # A program kept on the desktop for the whole stage, a console waiting on a
  # pipe that only ends with this shell. Without one, the desktop closes a
  # second after its last program, and the next program to need it starts
  # another and waits about 10 s for it (test listings, one after another,
  # took 10 s each).
  mkfifo "$2.keep"
  wine cmd <"$2.keep" >/dev/null 2>&1 &
  exec 3>"$2.keep"
  date +%s >"$2.made"
  ctest --test-dir "$1" --output-on-failure --parallel "$(nproc)" --timeout 600
  status=$?
  date +%s >"$2.tested"
  echo "Scribble frames under Wine, Direct3D 11 beside the CPU device:"
  "$3" "$2" "$4" "$1/bench/scribble/engine/lumeq_d3d11_bench.exe" || status=1
  # Every program has ended: the console on the desktop, the server and the
  # prefix'"'"'s own processes end before the display goes away.
  exec 3>&-
  wineserver -k 2>/dev/null || true
  wineserver -w
  exit $status' _ "$build" "$prefix" "$root/scripts/wine-run.sh" "$launcher" || status=$?

finished=$(date +%s)
made=$(cat "$prefix.made" 2>/dev/null || echo "$built")
tested=$(cat "$prefix.tested" 2>/dev/null || echo "$finished")
echo "Windows stage: build $((built - started)) s, Wine prefix $((made - built)) s, tests under Wine $((tested - made)) s," \
  "benchmark $((finished - tested)) s"
echo "Win64 bundles are in $build/bundles, their archive in $build/packages"
exit $status
