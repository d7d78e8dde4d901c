# Shell functions (sourced) that check installed bundles the way a user would:
# lumeq-render finds both effects where they were put, and renders with them
# exactly what the build tree's program renders.

# make_test_image FILE: a small picture with edges and a range of luminance.
make_test_image() {
    oiiotool --pattern "fill:topleft=0.1,0.2,0.8,1:topright=0.9,0.3,0.1,1:bottomleft=0.2,0.9,0.3,1:bottomright=1,1,0.2,1" 96x64 4 \
        --pattern "checker:width=12:height=12:color1=0,0,0,0:color2=0.3,0.3,0.3,0" 96x64 4 --add -d uint8 -o "$1"
}

# expect_effects_listed LIST_OUTPUT FOLDER: both effects, each from FOLDER.
expect_effects_listed() {
    local listing=$1 folder=$2 effect
    for effect in QYXPixelSort QYXScribble; do
        if ! grep -qF "$folder/$effect.ofx.bundle/Contents/Linux-x86-64/$effect.ofx" <<<"$listing"; then
            echo "FAIL: $effect is not listed from $folder:" >&2
            echo "$listing" >&2
            return 1
        fi
    done
}

# expect_same_renders PROGRAM REFERENCE_PROGRAM WORKDIR: both effects render
# the test image through PROGRAM (with the environment given) byte for byte as
# through REFERENCE_PROGRAM.
expect_same_renders() {
    local program=$1 reference=$2 work=$3 effect
    make_test_image "$work/in.png"
    for effect in pixelsort scribble; do
        "$program" "$effect" "$work/in.png" "$work/$effect.png" --preset 1 --quiet
        env -u OFX_PLUGIN_PATH "$reference" "$effect" "$work/in.png" "$work/$effect.reference.png" --preset 1 --quiet
        if ! cmp -s "$work/$effect.png" "$work/$effect.reference.png"; then
            echo "FAIL: $effect through $program differs from the build tree's render" >&2
            return 1
        fi
    done
}
