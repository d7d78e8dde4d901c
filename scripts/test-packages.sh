#!/usr/bin/env bash
# The package stage: builds the packages, checks the Debian package with
# lintian (any error fails the stage; the warnings the OFX folder raises are
# overridden in the package, with the reason), installs it on this machine
# as a user would, checks that the installed lumeq-render finds both
# effects in /usr/OFX/Plugins and renders with them what the build renders,
# then removes the package again. Bundles already in the OFX folder that the
# package does not own (a `cmake --install`) are set aside and put back.
# Runs as root (or with sudo); idempotent; cleans up on any exit.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMEQ_BUILD_DIR:-$root/build}"
started=$(date +%s)
source "$root/tests/release/installed_render.sh"
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive

bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh"
cmake --build "$build" --target package >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/packages/lumeq_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "FAIL: no package $deb" >&2; exit 1; }
# (Lintian's remark that it runs as root, as this stage may, is no finding.)
lintian_status=0
findings=$(lintian --no-cfg --fail-on error "$deb" 2>&1) || lintian_status=$?
grep -v '^running with root privileges' <<<"$findings" || true
[ "$lintian_status" -eq 0 ] || { echo "FAIL: lintian finds errors in $deb" >&2; exit 1; }

work=$(mktemp -d)
ofx=/usr/OFX/Plugins
remove_package() {
    if dpkg-query -W -f='${Status}' lumeq 2>/dev/null | grep -q "ok installed"; then
        $SUDO timeout 300 apt-get remove -y -qq lumeq >/dev/null
    fi
}
cleanup() {
    remove_package || true
    if [ -d "$work/set-aside" ]; then
        $SUDO mkdir -p "$ofx"
        $SUDO mv "$work/set-aside"/* "$ofx"/ || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

remove_package  # a package left behind by an interrupted run
for bundle in "$ofx"/QYXPixelSort.ofx.bundle "$ofx"/QYXScribble.ofx.bundle; do
    if [ -e "$bundle" ]; then
        mkdir -p "$work/set-aside"
        $SUDO mv "$bundle" "$work/set-aside/"
    fi
done

$SUDO timeout 300 apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
installed=$(date +%s)
[ -x /usr/bin/lumeq-render ] || { echo "FAIL: the package installed no /usr/bin/lumeq-render" >&2; exit 1; }
man -w lumeq-render >/dev/null 2>&1 || [ -f /usr/share/man/man1/lumeq-render.1.gz ] ||
    { echo "FAIL: the package installed no manual page for lumeq-render" >&2; exit 1; }
listing=$(cd "$work" && env -u OFX_PLUGIN_PATH /usr/bin/lumeq-render list)
echo "$listing"
expect_effects_listed "$listing" "$ofx"
(cd "$work" && env -u OFX_PLUGIN_PATH bash -c "source '$root/tests/release/installed_render.sh' &&
    expect_same_renders /usr/bin/lumeq-render '$build/tools/lumeq-render' '$work'")
remove_package
[ ! -e /usr/bin/lumeq-render ] && [ ! -e /usr/libexec/lumeq ] && [ ! -e /usr/share/man/man1/lumeq-render.1.gz ] &&
    [ ! -e "$ofx/QYXPixelSort.ofx.bundle" ] && [ ! -e "$ofx/QYXScribble.ofx.bundle" ] ||
    { echo "FAIL: removing the package left files behind" >&2; exit 1; }
finished=$(date +%s)
echo "Package stage: build and package $((installed - started)) s, installed checks and removal $((finished - installed)) s"
