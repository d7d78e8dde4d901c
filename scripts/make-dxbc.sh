#!/usr/bin/env bash
# Compiles the Scribble kernels to DXBC for the Direct3D 11 backend and
# writes them, with the digests of the kernel text they were made from, into
# scribble/kernels/dxbc/ (commit what it writes). Run it after every change of
# the kernel text: the Linux suite fails until the DXBC follows the text.
#
#   bash scripts/make-dxbc.sh [--tree DIR]
#
# The compiler is vkd3d-shader's (vkd3d-compiler 2.1 or newer), which only
# Debian unstable has: the script runs it in a minimal unstable tree of its
# own, made with debootstrap on the first run and kept for the next ones in
# DIR (default ${XDG_CACHE_HOME:-$HOME/.cache}/lumeq/vkd3d-sid), so a rerun
# takes seconds. Needs root (debootstrap, chroot) and the Debian mirror that
# apt uses here.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tree="${XDG_CACHE_HOME:-$HOME/.cache}/lumeq/vkd3d-sid"
while [ $# -gt 0 ]; do
  case "$1" in
    --tree) tree="$2"; shift 2 ;;
    --tree=*) tree="${1#--tree=}"; shift ;;
    *) echo "usage: $0 [--tree DIR]" >&2; exit 2 ;;
  esac
done

if [ "$(id -u)" -ne 0 ]; then
  echo "$0 needs root: it runs debootstrap and chroot" >&2
  exit 1
fi

kernels="$root/scribble/kernels"
text=scribble_kernels.hlsl
out="$kernels/dxbc"
# The entry points, from the one place that names them.
mapfile -t entries < <(sed -n 's/^inline constexpr const char k[A-Za-z]*EntryPoint\[\] = "\([a-z]*\)";.*/\1/p' \
  "$kernels/scribble_kernel_source.hpp")
if [ ${#entries[@]} -eq 0 ]; then
  echo "no entry points found in $kernels/scribble_kernel_source.hpp" >&2
  exit 1
fi

minimum=2.1
compiler_ok() {
  [ -x "$tree/usr/bin/vkd3d-compiler" ] || return 1
  local version
  version=$(chroot "$tree" vkd3d-compiler --version 2>/dev/null | sed -n 's/.*using vkd3d-shader \([0-9.]*\).*/\1/p')
  [ -n "$version" ] && [ "$(printf '%s\n%s\n' "$minimum" "$version" | sort -V | head -1)" = "$minimum" ]
}

if ! compiler_ok; then
  if ! command -v debootstrap >/dev/null; then
    bash "$root/scripts/deps.sh" dxbc
  fi
  # The mirror apt already uses for Debian.
  mirror=$(grep -rhoE '(URIs:[[:space:]]*|^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?)https?://[^[:space:]]+/debian/?' \
    /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null | grep -oE 'https?://[^[:space:]]+' | head -1 || true)
  mirror="${mirror:-http://deb.debian.org/debian}"
  if [ ! -x "$tree/usr/bin/apt-get" ]; then
    echo "Making a minimal Debian unstable tree in $tree from $mirror (once)"
    rm -rf "$tree.new"
    mkdir -p "$(dirname "$tree")"
    debootstrap --variant=minbase sid "$tree.new" "$mirror" >"$(dirname "$tree")/debootstrap.log" 2>&1 ||
      { cat "$(dirname "$tree")/debootstrap.log" >&2; exit 1; }
    rm -rf "$tree"
    mv "$tree.new" "$tree"
  fi
  # Unstable's index may be past its validity date on a mirror snapshot.
  # apt's output only when it fails (without a terminal it complains of one).
  log="$(dirname "$tree")/apt.log"
  if ! { chroot "$tree" apt-get -qq -o Acquire::Check-Valid-Until=false update &&
    chroot "$tree" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends vkd3d-compiler; } \
    >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
  compiler_ok || { echo "vkd3d-compiler >= $minimum is not in $tree" >&2; exit 1; }
fi
version=$(chroot "$tree" vkd3d-compiler --version)

# The text and whatever it includes, compiled inside the tree.
work=$(mktemp -d "$tree/tmp/lumeq-dxbc.XXXXXX")
trap 'rm -rf "$work"' EXIT
inside="${work#"$tree"}"
sources=("$text")
while read -r included; do
  sources+=("$included")
done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$kernels/$text")
for s in "${sources[@]}"; do
  mkdir -p "$work/$(dirname "$s")"
  cp "$kernels/$s" "$work/$s"
done
for e in "${entries[@]}"; do
  chroot "$tree" vkd3d-compiler -x hlsl -p cs_5_0 -e "$e" -b dxbc-tpf -o "$inside/$e.dxbc" "$inside/$text"
done

mkdir -p "$out"
rm -f "$out"/*.dxbc
for e in "${entries[@]}"; do cp "$work/$e.dxbc" "$out/$e.dxbc"; done
# sha256sum's format, paths from scribble/kernels: `cd scribble/kernels && sha256sum -c dxbc/kernels.sha256`.
(
  cd "$kernels"
  sha256sum "${sources[@]}"
  for e in "${entries[@]}"; do sha256sum "dxbc/$e.dxbc"; done
) >"$out/kernels.sha256"
echo "$version" >"$out/compiler.txt"
echo "DXBC of ${entries[*]} written to scribble/kernels/dxbc/ ($version)"
