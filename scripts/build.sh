#!/usr/bin/env bash
# Configures and builds the project into build/ (or $LUMEQ_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMEQ_BUILD_DIR:-$root/build}"
source "$root/scripts/configure.sh"
lumeq_configure linux "$build" "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
