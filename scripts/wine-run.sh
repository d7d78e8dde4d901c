#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine: wine-run.sh PREFIX PROGRAM [ARGS...]
# CMake calls it as the cross-compiling emulator. PREFIX is made on first use
# (once, even when several tests start together) and reused afterwards.
set -euo pipefail
prefix="$1"
shift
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
exec wine "$@"
