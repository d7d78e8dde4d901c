#!/usr/bin/env bash
# Checks the packages that cpack made: the archive holds exactly the build's
# two bundles at its top, the Debian package the same bundles under
# /usr/OFX/Plugins and lumeq-render in /usr/bin with computed dependencies,
# and bundles unpacked from the archive load and render in our host.
#
#   check_packages.sh PACKAGE_DIR BUNDLE_DIR RENDER_PROGRAM VERSION ARCH [RUNNER...]
# RENDER_PROGRAM: lumeq-render on Linux; on Windows the bundle_render_check
# program, started through RUNNER (Wine's, when cross-built).
set -euo pipefail
packages=$1 bundles=$2 render=$3 version=$4 arch=$5
shift 5
runner=("$@")
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/installed_render.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Files, not folders, each on a line, sorted.
(cd "$bundles" && find QYXPixelSort.ofx.bundle QYXScribble.ofx.bundle -type f | sort) >"$work/bundle-files"
for effect in QYXPixelSort QYXScribble; do
    grep -qx "$effect.ofx.bundle/Contents/$arch/$effect.ofx" "$work/bundle-files" ||
        fail "the build has no $effect binary for $arch"
done

archive="$packages/lumeq-$version-$arch.tar.gz"
[ -f "$archive" ] || fail "no archive $archive"
tar -tzf "$archive" | grep -v '/$' | sed 's|^\./||' | sort >"$work/archive-files"
diff -u "$work/bundle-files" "$work/archive-files" || fail "the archive does not hold exactly the two bundles"
mkdir "$work/plugins"
tar -xzf "$archive" -C "$work/plugins"
while read -r file; do
    cmp -s "$bundles/$file" "$work/plugins/$file" || fail "$file in the archive differs from the build's"
done <"$work/bundle-files"

if [ "$arch" = Linux-x86-64 ]; then
    deb=$(ls "$packages"/lumeq_"$version"_*.deb 2>/dev/null | head -n 1)
    [ -n "$deb" ] || fail "no Debian package for $version in $packages"
    { sed 's|^|usr/OFX/Plugins/|' "$work/bundle-files"; echo usr/bin/lumeq-render; } | sort >"$work/deb-expected"
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./||' | sort >"$work/deb-files"
    diff -u "$work/deb-expected" "$work/deb-files" || fail "the Debian package holds other files than the bundles and lumeq-render"
    [ "$(dpkg-deb -f "$deb" Package)" = lumeq ] || fail "the Debian package is not named lumeq"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the Debian package's version is not $version"
    depends=$(dpkg-deb -f "$deb" Depends)
    for library in libc6 libstdc++6 libopenimageio; do
        grep -q "$library" <<<"$depends" || fail "the Debian package's dependencies lack $library: $depends"
    done
    ! grep -q libvulkan <<<"$depends" || fail "the Debian package requires the Vulkan loader, which Scribble only opens where it is: $depends"
    grep -q libvulkan1 <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "the Debian package does not recommend the Vulkan loader"

    # The program copied out of the build tree searches only OFX_PLUGIN_PATH
    # and the standard folder, not the build's bundles.
    mkdir "$work/bin"
    cp "$render" "$work/bin/lumeq-render"
    export OFX_PLUGIN_PATH="$work/plugins"
    expect_effects_listed "$("$work/bin/lumeq-render" list)" "$work/plugins"
    expect_same_renders "$work/bin/lumeq-render" "$render" "$work"
elif [ "$arch" = Win64 ] && [ "$render" != none ]; then
    # Both effects from the unpacked bundles, byte for byte as from the
    # build's; Scribble on Direct3D 11 (forced, so a render that cannot use it fails).
    export LUMEQ_SCRIBBLE_DEVICE=gpu
    "${runner[@]}" "$render" "$work/plugins" "$work/unpacked" || fail "the unpacked Win64 bundles do not render"
    "${runner[@]}" "$render" "$bundles" "$work/built" >/dev/null || fail "the build's Win64 bundles do not render"
    for effect in QYXPixelSort QYXScribble; do
        cmp -s "$work/unpacked.$effect.raw" "$work/built.$effect.raw" ||
            fail "$effect from the unpacked archive renders otherwise than the build's bundle"
    done
fi
echo "packages of $version for $arch: contents as built; the unpacked bundles render"
