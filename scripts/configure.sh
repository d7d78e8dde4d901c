# Sourced by the build and stage scripts: the one description of every build
# tree CI makes, so that the stages and the fresh-machine check configure
# them alike.
#
#   lumeq_configure KIND DIR [extra CMake options...]
#
# KIND is one of lumeq_build_kinds:
#   linux    the ordinary build (build/): plug-ins, tools, tests, benchmarks
#   windows  the Win64 cross-build with MinGW-w64 (build-win/), tests and the
#            Direct3D 11 benchmark under Wine
#   asan     AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)
#   tsan     ThreadSanitizer (build-tsan/)
#   fuzz     libFuzzer targets with clang, under AddressSanitizer (build-fuzz/)
# A CI run (CI=true) adds the options of scripts/ci-options.sh.
lumeq_build_kinds=(linux windows asan tsan fuzz)

lumeq_configure() {
    local kind="$1" dir="$2"
    shift 2
    local root
    root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    # shellcheck source=ci-options.sh
    source "$root/scripts/ci-options.sh"
    case "$kind" in
        linux)
            cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lumeq_ci_options[@]}" "$@"
            ;;
        windows)
            cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
                -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMEQ_BUILD_BENCH=ON -DLUMEQ_BUILD_TOOLS=OFF \
                "${lumeq_ci_options[@]}" "$@"
            ;;
        asan | tsan)
            # -O1 with line tables only: reports still name every function and
            # line, and the trees build in about two thirds of the time of -O2
            # with full debug data.
            local sanitizer=address
            [ "$kind" = tsan ] && sanitizer=thread
            cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMEQ_SANITIZE="$sanitizer" \
                -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
                -DLUMEQ_BUILD_BENCH=OFF "${lumeq_ci_options[@]}" "$@"
            ;;
        fuzz)
            CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
                -DLUMEQ_SANITIZE=address -DLUMEQ_FUZZ_ENGINE=libfuzzer \
                -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
                -DLUMEQ_BUILD_BENCH=OFF -DLUMEQ_BUILD_TOOLS=OFF "${lumeq_ci_options[@]}" "$@"
            ;;
        *)
            echo "lumeq_configure: unknown build kind '$kind' (one of: ${lumeq_build_kinds[*]})" >&2
            return 2
            ;;
    esac
}
