# Cross-builds the Win64 bundles and test programs on Linux with MinGW-w64.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
#
# The posix-threads variant of the compiler is the one whose standard library
# has std::thread and std::mutex. Everything is linked statically so the
# plug-ins and tests import only system DLLs (KERNEL32, msvcrt, d3d11,
# D3DCOMPILER_47). Test programs run under Wine through CMake's emulator hook.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LUMEQ_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LUMEQ_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LUMEQ_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${LUMEQ_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LUMEQ_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(_lumeq_static "-static-libgcc -static-libstdc++ -static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_lumeq_static}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_lumeq_static}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_lumeq_static}")

# Each build tree gets its own Wine prefix, made on first use and shared by
# every test program of that tree. Every program runs through the tree's
# launcher (tests/support/wine_launcher.cpp), which ends with the status the
# program ended with as Windows reports it.
get_filename_component(_lumeq_root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(LUMEQ_WINE_LAUNCHER "${CMAKE_BINARY_DIR}/wine/lumeq_wine_launcher.exe" CACHE INTERNAL
    "The program every cross-built program runs through under Wine")
set(CMAKE_CROSSCOMPILING_EMULATOR "${_lumeq_root}/scripts/wine-run.sh;${CMAKE_BINARY_DIR}/wineprefix;${LUMEQ_WINE_LAUNCHER}")

# List the tests of each program when ctest starts rather than at build time,
# so building needs no Wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
