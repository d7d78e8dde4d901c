# Kernels for the Vulkan backend, compiled to SPIR-V with the project: the
# bundle carries no shader compiler. Linux only (Direct3D 11 takes DXBC made
# ahead, cmake/DxbcKernels.cmake).
#
# lumeq_add_spirv_kernels(<target> TEXT <hlsl file> TEXT_SYMBOL <name> TEXT_HEADER <header>
#                         [TEXT_LIBRARY <library>] ENTRIES <entry>...)
#   Compiles each entry point of the kernel text with glslang's HLSL front end
#   for Vulkan 1.1, the HLSL registers mapped to the bindings of the backend's
#   one descriptor set (t0..t3 -> 0..3, u0, u1 -> 4, 5, b0 -> 6), and makes
#   the OBJECT library <target> that holds the SPIR-V, registered under the
#   text as the program holds it: the string TEXT_SYMBOL, declared in
#   TEXT_HEADER and defined in TEXT_LIBRARY (when not in the header itself).
#   Link it straight into each program or module that makes an engine over
#   that text: its objects then register with the Vulkan backend
#   (gpu/built_kernels.hpp), whose compileKernel hands the SPIR-V out.
#
# lumeq_write_kernel_text(TARGET <name> OUTPUT <file> HEADER <header> SYMBOL <name> [LINK <libraries>...])
#   Writes a kernel text that the sources hold as a C++ string into <file> at
#   build time, through a small program that prints it.

find_program(LUMEQ_GLSLANG_VALIDATOR glslangValidator REQUIRED)

function(lumeq_add_spirv_kernels target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TEXT;TEXT_SYMBOL;TEXT_HEADER;TEXT_LIBRARY" "ENTRIES")
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(spirv_files "")
  foreach(entry IN LISTS arg_ENTRIES)
    set(spirv "${dir}/${entry}.spv")
    add_custom_command(
      OUTPUT "${spirv}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
      COMMAND "${LUMEQ_GLSLANG_VALIDATOR}" -D -V --target-env vulkan1.1 -S comp -e ${entry} -g0
              --hlsl-iomap --shift-texture-binding 0 --shift-uav-binding 4 --shift-cbuffer-binding 6
              --quiet -o "${spirv}" "${arg_TEXT}"
      DEPENDS "${arg_TEXT}"
      COMMENT "SPIR-V of kernel ${entry} (${target})"
      VERBATIM)
    list(APPEND spirv_files "${spirv}")
  endforeach()

  set(source "${dir}/${target}.cpp")
  add_custom_command(
    OUTPUT "${source}"
    COMMAND "${CMAKE_COMMAND}" "-DTEXT=${arg_TEXT}" "-DTEXT_SYMBOL=${arg_TEXT_SYMBOL}"
            "-DTEXT_HEADER=${arg_TEXT_HEADER}" "-DENTRIES=${arg_ENTRIES}" "-DSPIRV_DIR=${dir}"
            "-DOUTPUT=${source}" -P "${PROJECT_SOURCE_DIR}/cmake/embed_spirv.cmake"
    DEPENDS ${spirv_files} "${arg_TEXT}" "${PROJECT_SOURCE_DIR}/cmake/embed_spirv.cmake"
    COMMENT "Embedding the SPIR-V of ${target}"
    VERBATIM)
  lumeq_add_library(${target} OBJECT "${source}")
  target_link_libraries(${target} PRIVATE lumeq_gpu)
  if(arg_TEXT_LIBRARY)
    target_link_libraries(${target} PRIVATE ${arg_TEXT_LIBRARY})
  else()
    lumeq_include_root(${target} PRIVATE "${arg_TEXT_HEADER}")
  endif()
endfunction()

function(lumeq_write_kernel_text)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;OUTPUT;HEADER;SYMBOL" "LINK")
  add_executable(${arg_TARGET} "${PROJECT_SOURCE_DIR}/cmake/kernel_text_writer.cpp")
  lumeq_include_root(${arg_TARGET} "${arg_HEADER}")
  target_compile_definitions(${arg_TARGET} PRIVATE
    "LUMEQ_KERNEL_TEXT_HEADER=\"${arg_HEADER}\"" "LUMEQ_KERNEL_TEXT=${arg_SYMBOL}")
  target_link_libraries(${arg_TARGET} PRIVATE ${arg_LINK})
  add_custom_command(
    OUTPUT "${arg_OUTPUT}"
    COMMAND ${arg_TARGET} "${arg_OUTPUT}"
    DEPENDS ${arg_TARGET}
    COMMENT "Kernel text ${arg_OUTPUT}"
    VERBATIM)
endfunction()
