#!/usr/bin/env bash
# Installs the Debian 12 packages the build, tests and tools need.
# Idempotent: when everything is present it only checks, and returns quickly.
# `deps.sh windows` adds what the Windows stage needs (cross-compiler, Wine,
# a virtual display for Direct3D under Wine, GoogleTest sources), `deps.sh
# slurm` what the Slurm stage needs, `deps.sh fresh-machine` what the
# fresh-machine stage needs to make a minimal Debian tree, `deps.sh dxbc` what
# scripts/make-dxbc.sh needs. The fresh-machine stage
# (scripts/test-fresh-machine.sh) proves, on a minimal Debian 12, that this
# list is complete: add here every package a build looks for.
set -euo pipefail

packages=(
  # build
  build-essential cmake git pkg-config
  # packages: cpack's Debian generator computes dependencies with dpkg-shlibdeps and file;
  # help2man makes lumeq-render's manual page from --help; lintian checks the Debian package
  dpkg-dev file help2man lintian
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # GPU engine on Linux: the Vulkan headers (the loader is opened at run time),
  # and for the tests the loader and Mesa's software driver
  libvulkan-dev libvulkan1 mesa-vulkan-drivers
  # image files for the command-line renderer and the samples; Unicode names
  # for the command-line renderer
  libopenimageio-dev libicu-dev
  # the command-line tests read PNG chunks themselves (tests/tools)
  zlib1g-dev
  # glslangValidator, which compiles the kernels to SPIR-V in the build, and the
  # programs that OpenImageIO's CMake package names (its find_package fails
  # on a clean system without them)
  glslang-tools openimageio-tools
  # reliability stages: libFuzzer and its sanitizers with clang, Valgrind memcheck
  clang-14 libclang-rt-14-dev valgrind
  # the formatting check (scripts/format.sh)
  clang-format-14
)
windows_packages=(g++-mingw-w64-x86-64 mingw-w64-tools wine wine64 xvfb xauth libgl1-mesa-dri googletest)
# `deps.sh slurm`: a one-node Slurm cluster for the farm stage (controller,
# node daemon, client commands, and munge for their authentication).
slurm_packages=(slurmctld slurmd slurm-client munge)
fresh_machine_packages=(debootstrap)
# `deps.sh dxbc`: what scripts/make-dxbc.sh needs to make its Debian unstable
# tree (the DXBC compiler runs inside it).
dxbc_packages=(debootstrap)
case "${1:-}" in
  "") ;;
  windows) packages+=("${windows_packages[@]}") ;;
  slurm) packages+=("${slurm_packages[@]}") ;;
  fresh-machine) packages+=("${fresh_machine_packages[@]}") ;;
  dxbc) packages+=("${dxbc_packages[@]}") ;;
  *)
    echo "deps.sh: unknown group '$1' (windows, slurm, fresh-machine or dxbc)" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
