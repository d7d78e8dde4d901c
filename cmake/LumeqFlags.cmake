# Compiler settings shared by every target.
#
# Results are defined operation by operation in single or double precision, so
# the compiler must not fuse multiply-adds or relax IEEE semantics: otherwise
# frames drift between machines and compilers.
if(MSVC)
  # From Visual Studio 2022 on, /fp:precise rounds every operation on its own
  # (no contraction); older versions may fuse.
  if(MSVC_VERSION LESS 1930)
    message(FATAL_ERROR "Visual Studio 2022 (17.0) or newer is needed: older versions contract under /fp:precise")
  endif()
  add_compile_options(/fp:precise)
  # The static run-time, so the plug-ins do not need the Visual C++ redistributable.
  set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
else()
  add_compile_options(-ffp-contract=off -fno-fast-math)
endif()
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND LUMEQ_SANITIZE STREQUAL "")
  # Calls bound to the oldest version of C library functions that gained a new
  # one, so that the bundles load with the C libraries of older studio Linuxes.
  # The sanitizer trees intercept these functions and are never shipped.
  add_compile_options("SHELL:-include ${PROJECT_SOURCE_DIR}/cmake/glibc_floor.h")
endif()
if(MINGW)
  # Static C++ run-time and threads, so the plug-ins import only system DLLs.
  add_link_options(-static-libgcc -static-libstdc++ -static)
endif()
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
endif()
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 14)
  # The sorter combines conditions on pixel values with & on purpose, so that
  # no branch depends on picture content.
  add_compile_options(-Wno-bitwise-instead-of-logical)
endif()
# On in CI (the stage scripts pass it on when CI=true), so that a new warning
# fails the build there instead of scrolling by: -Werror for GCC, Clang and
# MinGW, /WX for MSVC.
option(LUMEQ_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
set(CMAKE_COMPILE_WARNING_AS_ERROR ${LUMEQ_WARNINGS_AS_ERRORS})

if(LUMEQ_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(LUMEQ_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT LUMEQ_SANITIZE STREQUAL "")
  message(FATAL_ERROR "LUMEQ_SANITIZE must be empty, 'address' or 'thread'")
endif()
