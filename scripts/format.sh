#!/usr/bin/env bash
# Formats the C++ sources by the committed .clang-format (clang-format 14, as
# Debian 12 has it: another version may format differently).
#   bash scripts/format.sh           rewrites the files that differ
#   bash scripts/format.sh --check   lists them and fails, rewriting nothing
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/deps.sh
mapfile -t files < <(git ls-files '*.cpp' '*.hpp' '*.h')
if [ "${1:-}" = --check ]; then
  differing=()
  for f in "${files[@]}"; do
    if ! clang-format-14 --style=file "$f" | cmp -s - "$f"; then
      differing+=("$f")
    fi
  done
  if [ ${#differing[@]} -ne 0 ]; then
    printf 'Not formatted (run bash scripts/format.sh):\n'
    printf '  %s\n' "${differing[@]}"
    exit 1
  fi
  echo "Formatting: ${#files[@]} files as .clang-format has them"
else
  clang-format-14 --style=file -i "${files[@]}"
fi
