#!/usr/bin/env bash
# The fresh-machine stage: proves that scripts/deps.sh installs everything the
# builds need. In a minimal Debian 12 tree (debootstrap --variant=minbase
# bookworm, from the mirror this machine's apt uses), it runs deps.sh, deps.sh
# windows and deps.sh slurm, then configures every build tree CI makes
# (scripts/configure.sh) from the project, mounted read-only. A package that a
# build looks for and deps.sh does not install fails the stage.
#
# The tree is kept in $LUMEQ_FRESH_TREE_CACHE (default /var/cache/lumeq/fresh-debian)
# under the digest of deps.sh, so later runs only check the packages and
# configure; a changed deps.sh gets a new tree. Needs root (debootstrap,
# chroot and mount); installs debootstrap first through deps.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${LUMEQ_FRESH_TREE_CACHE:-/var/cache/lumeq/fresh-debian}"
started=$(date +%s)
source "$root/scripts/configure.sh"

if [ "$(id -u)" -ne 0 ]; then
  echo "test-fresh-machine.sh: needs root (debootstrap, chroot, mount)" >&2
  exit 1
fi
bash "$root/scripts/deps.sh" fresh-machine

# The Debian mirror apt uses here, from a deb822 or a one-line source list.
mirror() {
  local uri
  uri=$(sed -n 's#^URIs:[[:space:]]*\([^[:space:]]*/debian\)/*[[:space:]]*$#\1#p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1)
  if [ -z "$uri" ]; then
    uri=$(sed -n 's#^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\{0,1\}\([^[:space:]]*/debian\)/*[[:space:]]\+bookworm[[:space:]].*#\2#p' \
      /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | head -1)
  fi
  echo "${uri:-http://deb.debian.org/debian}"
}

digest=$(sha256sum "$root/scripts/deps.sh" | cut -c1-16)
tree="$cache/bookworm-$digest"
made_now=no
if [ ! -f "$tree/.lumeq_ready" ]; then
  mkdir -p "$cache"
  # Only the tree of the current deps.sh is kept.
  rm -rf "$cache"/bookworm-*
  echo "== a new minimal Debian 12 tree from $(mirror) in $tree"
  debootstrap --variant=minbase bookworm "$tree" "$(mirror)" >"$cache/debootstrap.log" 2>&1 || {
    tail -20 "$cache/debootstrap.log" >&2
    exit 1
  }
  # Packages that come with services must not start them in the tree.
  printf '#!/bin/sh\nexit 101\n' >"$tree/usr/sbin/policy-rc.d"
  chmod 755 "$tree/usr/sbin/policy-rc.d"
  made_now=yes
fi
bootstrapped=$(date +%s)

# Everything inside runs in a mount namespace of its own, so the tree's mounts
# end with it whatever happens; the project is seen read-only at /src, and
# the build trees are made in the tree's /tmp and removed afterwards.
cp /etc/resolv.conf "$tree/etc/resolv.conf"
mkdir -p "$tree/src"
kinds="${lumeq_build_kinds[*]}"
status=0
unshare --mount --propagation private bash -s "$tree" "$root" "$kinds" <<'INSIDE' || status=$?
set -euo pipefail
tree="$1" root="$2" kinds="$3"
mount --bind "$root" "$tree/src"
mount -o remount,bind,ro "$tree/src"
mount -t proc proc "$tree/proc"
mount --rbind /dev "$tree/dev"
mount -t tmpfs tmpfs "$tree/tmp"
exec env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 CI="${CI:-true}" \
  chroot "$tree" bash -c '
    set -euo pipefail
    cd /src
    for group in "" windows slurm; do
      echo "== deps.sh $group"
      if ! bash scripts/deps.sh $group >/tmp/deps.log 2>&1; then
        cat /tmp/deps.log
        echo "scripts/deps.sh $group fails on a fresh Debian 12" >&2
        exit 1
      fi
    done
    source scripts/configure.sh
    for kind in '"$kinds"'; do
      echo "== configure: $kind"
      if ! lumeq_configure "$kind" "/tmp/build-$kind" >"/tmp/configure-$kind.log" 2>&1; then
        cat "/tmp/configure-$kind.log"
        echo "the $kind build does not configure on a fresh Debian 12 with what scripts/deps.sh installs" >&2
        exit 1
      fi
    done'
INSIDE

# A new tree is kept only once everything in it has succeeded; otherwise the
# next run makes it anew.
if [ $status -eq 0 ] && [ "$made_now" = yes ]; then
  touch "$tree/.lumeq_ready"
fi
finished=$(date +%s)
echo "Fresh-machine stage: tree $((bootstrapped - started)) s ($([ "$made_now" = yes ] && echo new || echo kept))," \
  "packages and configuring $((finished - bootstrapped)) s"
exit $status
