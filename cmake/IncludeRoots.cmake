# Include roots that hold only what a target owns, so that the layers the
# folders stand for are the build's to enforce: a target that includes
# another folder's header without linking the library that owns it fails to
# compile instead of quietly reaching across.
#
# lumeq_include_root(<target> [PUBLIC|PRIVATE|INTERFACE] <path>...)
#   Makes ${CMAKE_BINARY_DIR}/include/<target> hold each <path> (a folder or
#   a file, relative to the project, e.g. gpu or frame/ofx_rect.hpp) as a
#   symbolic link to the source at the same relative place, and adds it to
#   the target's include directories, so that headers keep their
#   project-relative spelling ("gpu/gpu_api.hpp"). The scope defaults to
#   PUBLIC for libraries, INTERFACE for interface libraries and PRIVATE for
#   programs and modules. Only the named paths are there: a folder nested in
#   another's (scribble/kernels in scribble) belongs to its own target, and a
#   library that owns some files of a folder names them one by one.
function(lumeq_include_root target)
  get_target_property(type ${target} TYPE)
  set(scope PUBLIC)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  elseif(type STREQUAL "EXECUTABLE" OR type STREQUAL "MODULE_LIBRARY")
    set(scope PRIVATE)
  endif()
  set(paths ${ARGN})
  list(GET paths 0 first)
  if(first MATCHES "^(PUBLIC|PRIVATE|INTERFACE)$")
    set(scope ${first})
    list(REMOVE_AT paths 0)
  endif()

  set(root "${CMAKE_BINARY_DIR}/include/${target}")
  # Made anew at every configure, so that it holds exactly what is named now
  # and follows a moved source tree: the links go first, so that removing the
  # folders left cannot reach into the sources.
  file(GLOB_RECURSE old LIST_DIRECTORIES true "${root}/*")
  foreach(entry IN LISTS old)
    if(IS_SYMLINK "${entry}")
      file(REMOVE "${entry}")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${root}")
  foreach(path IN LISTS paths)
    set(source "${PROJECT_SOURCE_DIR}/${path}")
    if(NOT EXISTS "${source}")
      message(FATAL_ERROR "lumeq_include_root(${target}): ${path} is not in the project")
    endif()
    set(link "${root}/${path}")
    # Nothing may be made through a link: that would write into the sources.
    string(REPLACE "/" ";" parts "${path}")
    list(POP_BACK parts)
    set(parent "${root}")
    foreach(part IN LISTS parts)
      set(parent "${parent}/${part}")
      if(IS_SYMLINK "${parent}")
        message(FATAL_ERROR "lumeq_include_root(${target}): ${path} lies inside another path it names")
      endif()
    endforeach()
    if(EXISTS "${link}" OR IS_SYMLINK "${link}")
      message(FATAL_ERROR "lumeq_include_root(${target}): ${path} is named twice")
    endif()
    file(MAKE_DIRECTORY "${parent}")
    # Copied where the file system has no symbolic links; a copy does not
    # follow later edits, so such a tree must be configured again.
    file(CREATE_LINK "${source}" "${link}" RESULT linked SYMBOLIC COPY_ON_ERROR)
    if(NOT linked EQUAL 0)
      if(NOT IS_DIRECTORY "${source}")
        message(FATAL_ERROR "lumeq_include_root(${target}): cannot link or copy ${path}: ${linked}")
      endif()
      file(COPY "${source}/" DESTINATION "${link}")
    endif()
  endforeach()
  target_include_directories(${target} ${scope} "${root}")
endfunction()
