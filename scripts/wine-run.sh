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
# Wine can fail to start a program on a loaded machine, silently (it exits 1
# before the launcher runs). The launcher writes a marker first thing, so a
# run that failed without one never started and is tried again; once the
# launcher has run, its status is the program's and final.
marker="$(mktemp "${TMPDIR:-/tmp}/lumeq-wine-start.XXXXXX")"
trap 'rm -f "$marker"' EXIT
export LUMEQ_LAUNCHER_MARKER="Z:${marker//\//\\}"
# A listing (CMake's test discovery asks each program for its tests before the
# run) that fails ends the whole run, not one test; listing has no effects, so
# one that fails for any reason is asked again.
listing=0
for argument in "$@"; do
  [ "$argument" = "--gtest_list_tests" ] && listing=1
done
for attempt in 1 2 3; do
  rm -f "$marker"
  status=0
  if [ "$listing" -eq 1 ]; then
    output="$(wine "$launcher" "$@")" || status=$?
    if [ "$status" -eq 0 ]; then
      printf '%s\n' "$output"
      exit 0
    fi
    echo "wine-run.sh: listing the tests of $1 failed with status $status (attempt $attempt)" >&2
  else
    wine "$launcher" "$@" || status=$?
    [ "$status" -eq 0 ] && exit 0
    [ -e "$marker" ] && exit "$status"
    echo "wine-run.sh: $1 did not start: Wine ended with status $status (attempt $attempt)" >&2
  fi
  sleep "$attempt"
done
exit "$status"
