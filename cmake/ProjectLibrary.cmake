# lumeq_add_library(<name> [STATIC|OBJECT|INTERFACE] [<source>...])
#   A library of the project, with what every one of them needs: C++20 for
#   itself and whoever links it, and hidden symbols, inline functions
#   included. The libraries end up inside the plug-in modules, which export
#   only their OFX entry points (cmake/OfxBundle.cmake); a library compiled
#   with its symbols hidden keeps it that way in whatever links it. STATIC is
#   the default. Position-independent code is the project's default for every
#   target (the top CMakeLists.txt), so it is not repeated here.
function(lumeq_add_library name)
  set(type STATIC)
  set(sources ${ARGN})
  if(sources)
    list(GET sources 0 first)
    if(first MATCHES "^(STATIC|OBJECT|INTERFACE)$")
      set(type ${first})
      list(REMOVE_AT sources 0)
    endif()
  endif()
  add_library(${name} ${type} ${sources})
  if(type STREQUAL "INTERFACE")
    target_compile_features(${name} INTERFACE cxx_std_20)
    return()
  endif()
  target_compile_features(${name} PUBLIC cxx_std_20)
  set_target_properties(${name} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()
