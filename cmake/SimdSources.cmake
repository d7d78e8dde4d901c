# Sources compiled once per vector width, for run-time dispatch (simd/).
#
# lumeq_simd_sources(<target> <source>...)
#   Adds each source to the target three times: for SSE4.1, AVX2 and AVX-512,
#   each with its compiler flags and with LUMEQ_SIMD_TARGET naming the width
#   (sse4, avx2, avx512) and LUMEQ_SIMD_BYTES its vector size. The source puts
#   everything it defines in a namespace named by LUMEQ_SIMD_TARGET, so the
#   three copies never share a symbol (see simd/vectors.hpp); the callers
#   find a width's definitions with LUMEQ_SIMD_PER_WIDTH_LOOKUP
#   (simd/per_width.hpp). Where the
#   compiler has no vector extensions (MSVC) or the processor is not x86-64,
#   nothing is added and the callers keep to their scalar forms.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(LUMEQ_SIMD_TARGETS ON)
else()
  set(LUMEQ_SIMD_TARGETS OFF)
endif()

set(LUMEQ_SIMD_FLAGS_sse4 -msse4.1)
set(LUMEQ_SIMD_FLAGS_avx2 -mavx2)
set(LUMEQ_SIMD_FLAGS_avx512 -mavx512f -mavx512bw -mavx512dq -mavx512vl)
set(LUMEQ_SIMD_BYTES_sse4 16)
set(LUMEQ_SIMD_BYTES_avx2 32)
set(LUMEQ_SIMD_BYTES_avx512 64)

function(lumeq_simd_sources target)
  if(NOT LUMEQ_SIMD_TARGETS)
    return()
  endif()
  foreach(source IN LISTS ARGN)
    get_filename_component(absolute "${source}" ABSOLUTE)
    get_filename_component(stem "${source}" NAME_WE)
    foreach(width sse4 avx2 avx512)
      set(copy "${CMAKE_CURRENT_BINARY_DIR}/simd_${width}/${stem}_${width}.cpp")
      file(CONFIGURE OUTPUT "${copy}" CONTENT "#include \"${absolute}\"\n" @ONLY)
      # -Wno-psabi: GCC notes that vectors wider than the baseline pass
      # differently; these are only passed inside the source's own namespace.
      set(flags ${LUMEQ_SIMD_FLAGS_${width}} -Wno-psabi)
      if(NOT LUMEQ_SANITIZE STREQUAL "")
        # The sanitizer trees build at -O1 to build sooner; these hot loops
        # keep the ordinary build's -O2 there, still instrumented, which took
        # a quarter off the Scribble tests' time under AddressSanitizer.
        list(APPEND flags -O2)
      endif()
      if(MINGW)
        # Win64 keeps the stack 16-byte aligned and GCC cannot realign it for
        # the spills of wider vectors: the assembler makes every vector move
        # an unaligned one, which costs nothing on aligned data.
        list(APPEND flags -Wa,-muse-unaligned-vector-move)
      endif()
      set_source_files_properties("${copy}" PROPERTIES
        COMPILE_OPTIONS "${flags}"
        COMPILE_DEFINITIONS "LUMEQ_SIMD_TARGET=${width};LUMEQ_SIMD_BYTES=${LUMEQ_SIMD_BYTES_${width}}"
        OBJECT_DEPENDS "${absolute}")
      target_sources(${target} PRIVATE "${copy}")
    endforeach()
  endforeach()
endfunction()
