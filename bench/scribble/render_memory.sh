#!/usr/bin/env bash
# Peak resident memory of whole Scribble frames through lumeq-render, per
# frame size, as a ratio to the frame's own bytes (width x height x 16, one
# RGBA float image). Each frame is one child process; its peak is the
# child's ru_maxrss as the kernel counts it.
#
#   bash bench/scribble/render_memory.sh                 # 1920x1080 3840x2160 8192x8192
#   SIZES="1920x1080" FORMAT=png bash bench/scribble/render_memory.sh
#
# LUMEQ_BUILD_DIR: the build tree (default build/), or LUMEQ_RENDER the
# renderer and LUMEQ_BUNDLE_PATH its bundles' folder; FORMAT: the input and
# output files' format (default exr, 16-bit half); LUMEQ_SCRIBBLE_DEVICE as
# the bundle reads it (default cpu).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${LUMEQ_BUILD_DIR:-$root/build}"
render="${LUMEQ_RENDER:-$build/tools/lumeq-render}"
sizes="${SIZES:-1920x1080 3840x2160 8192x8192}"
format="${FORMAT:-exr}"
export LUMEQ_SCRIBBLE_DEVICE="${LUMEQ_SCRIBBLE_DEVICE:-cpu}"
# Only the bundles of the build tree, or of LUMEQ_BUNDLE_PATH (for a
# renderer copied out of its build tree, such as an older build's).
export OFX_PLUGIN_PATH="${LUMEQ_BUNDLE_PATH:-}"
command -v oiiotool >/dev/null || { echo "render_memory.sh: oiiotool (openimageio-tools) is needed" >&2; exit 1; }
[ -x "$render" ] || { echo "render_memory.sh: no $render; build lumeq-render first" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "# $(uptime)"
printf '%-10s %10s %12s %12s %8s %8s\n' size frame_MiB peak_MiB frame_bytes ratio seconds
for size in $sizes; do
  input="$work/in.$size.$format"
  # Edges in every direction and every tone, in the file's own precision.
  oiiotool --pattern fill:topleft=0.9,0.1,0.2:topright=0.1,0.8,0.3:bottomleft=0.2,0.3,0.9:bottomright=1,1,0.1 \
    "$size" 3 --pattern checker:width=37:height=23 "$size" 3 --mul -d half -o "$input"
  # The child's peak as the kernel counts it, read by its parent.
  python3 - "$render" "$input" "$work/out.$size.$format" "$size" <<'EOF'
import resource, subprocess, sys, time
render, source, output, size = sys.argv[1:5]
width, height = (int(v) for v in size.split("x"))
start = time.monotonic()
subprocess.run([render, "scribble", source, output, "--quiet"], check=True)
seconds = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
frame = width * height * 16
print(f"{size:<10} {frame / 2**20:10.0f} {peak / 2**20:12.0f} {frame:12d} {peak / frame:8.2f} {seconds:8.1f}")
EOF
  rm -f "$input" "$work/out.$size.$format"
done
echo "# $(uptime)"
