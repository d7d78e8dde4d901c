# Finds OpenImageIO and makes its imported targets usable everywhere.
#
# Debian 12's OpenImageIO package lists /usr/include/opencv4 among its include
# folders although OpenCV is only optional; CMake refuses imported targets
# whose folders are missing, so the missing ones are dropped here.
if(TARGET OpenImageIO::OpenImageIO)
  return()
endif()
find_package(OpenImageIO CONFIG REQUIRED)
foreach(target OpenImageIO::OpenImageIO OpenImageIO::OpenImageIO_Util)
  set_target_properties(${target} PROPERTIES IMPORTED_GLOBAL TRUE)
  foreach(property INTERFACE_INCLUDE_DIRECTORIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES)
    get_target_property(folders ${target} ${property})
    if(folders)
      set(existing "")
      foreach(folder IN LISTS folders)
        if(IS_DIRECTORY "${folder}")
          list(APPEND existing "${folder}")
        endif()
      endforeach()
      set_target_properties(${target} PROPERTIES ${property} "${existing}")
    endif()
  endforeach()
endforeach()
