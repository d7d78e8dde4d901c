#!/usr/bin/env bash
# Checks the packages that cpack made: the archive holds exactly the build's
# two bundles at its top, the Debian package the same bundles under
# /usr/OFX/Plugins and lumeq-render in /usr/bin (the program it runs in
# /usr/libexec/lumeq, its manual page, the copyright, changelog and lintian
# overrides) with computed dependencies, its binaries stripped with their
# exports and libraries as built and their debugging information beside,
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
    {
        sed 's|^|usr/OFX/Plugins/|' "$work/bundle-files"
        printf '%s\n' usr/bin/lumeq-render usr/libexec/lumeq/lumeq-render-program \
            usr/share/man/man1/lumeq-render.1.gz usr/share/doc/lumeq/copyright usr/share/doc/lumeq/changelog.gz \
            usr/share/lintian/overrides/lumeq
    } | sort >"$work/deb-expected"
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

    # Stripped as Debian strips, with nothing a host or the loader uses lost:
    # the same dynamic symbols (the OFX entry points) and libraries as built,
    # and what was stripped in debug/ beside the packages under the build ID.
    mkdir "$work/deb"
    dpkg-deb -x "$deb" "$work/deb"
    dynamic() { readelf -W --dyn-syms "$1" | awk '$7 != "UND" && $8 != "" {print $5, $8}' | sort; }
    needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
    for effect in QYXPixelSort QYXScribble; do
        built="$bundles/$effect.ofx.bundle/Contents/$arch/$effect.ofx"
        packaged="$work/deb/usr/OFX/Plugins/$effect.ofx.bundle/Contents/$arch/$effect.ofx"
        [ "$(dynamic "$built")" = "$(dynamic "$packaged")" ] || fail "the packaged $effect exports other symbols than the built one"
        [ "$(needed "$built")" = "$(needed "$packaged")" ] || fail "the packaged $effect needs other libraries than the built one"
        dynamic "$packaged" | grep -qx "GLOBAL OfxGetPlugin" || fail "the packaged $effect does not export OfxGetPlugin"
    done
    for binary in $(dpkg-deb -c "$deb" | awk '$1 ~ /^-rwx/ {print $NF}'); do
        file -b "$work/deb/$binary" | grep -q ", stripped" || fail "$binary is not stripped in the Debian package"
        id=$(readelf -n "$work/deb/$binary" | sed -n 's/.*Build ID: //p')
        [ -s "$packages/debug/.build-id/${id:0:2}/${id:2}.debug" ] || fail "no debugging information kept for $binary"
    done

    # The program copied out of the build tree searches only OFX_PLUGIN_PATH
    # and the standard folder, not the build's bundles.
    mkdir "$work/bin"
    cp "$render" "$(dirname "$render")/lumeq-render-program" "$work/bin/"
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
