#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine:
#   wine-run.sh PREFIX LAUNCHER PROGRAM [ARGS...]
# CMake calls it as the cross-compiling emulator. PREFIX is made on first use
# (once, even when several tests start together) and reused afterwards.
# PROGRAM runs through LAUNCHER (tests/support/wine_launcher.cpp), whose exit
# status is the program's own as Windows reports it: the Wine server kills a
# program's Unix process with SIGKILL when it outlives the program by half a
# second, as the teardown of Wine's Direct3D on llvmpipe can on a loaded machine.
set -euo pipefail
prefix="$1"
launcher="$2"
shift 2
if [ ! -f "$launcher" ]; then
  echo "wine-run.sh: no launcher at $launcher (build the target lumeq_wine_launcher)" >&2
  exit 2
fi
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# LUMEQ_SCRIBBLE_DEVICE passes through as the test set it; unset, Scribble
# takes the device a Windows host would give it: Direct3D 11 (Wine's, on the
# stage's virtual display), the CPU device where that cannot draw.
# No .NET or Gecko installer dialogs while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
# The marker is written only once wineboot has finished, so no program starts
# in a half-made prefix.
ready="$prefix/.lumeq_ready"
if [ ! -f "$ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$ready" ]; then
      wineboot -i >/dev/null 2>&1
      touch "$ready"
    fi
  ) 9>"$prefix.lock"
fi
# A listing (CMake's test discovery asks each program for its tests before the
# run) that fails ends the whole run, not one test; listing has no effects, so
# one that fails (Wine can fail a start on a loaded machine) is asked again.
for argument in "$@"; do
  if [ "$argument" = "--gtest_list_tests" ]; then
    for attempt in 1 2 3; do
      status=0
      listing="$(wine "$launcher" "$@")" || status=$?
      if [ "$status" -eq 0 ]; then
        printf '%s\n' "$listing"
        exit 0
      fi
      echo "wine-run.sh: listing the tests of $1 failed with status $status (attempt $attempt)" >&2
      sleep "$attempt"
    done
    exit "$status"
  fi
done
exec wine "$launcher" "$@"
