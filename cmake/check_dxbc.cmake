# The Linux suite's check that the committed DXBC follows the kernel text:
#   cmake -DKERNEL_DIR=<dir> -DTEXT=<file> -DENTRIES=<entry,entry,...> -P check_dxbc.cmake
# Fails naming what no longer matches and the script that makes the DXBC again.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/DxbcKernels.cmake")
string(REPLACE "," ";" entries "${ENTRIES}")
lumeq_check_dxbc(problem KERNEL_DIR "${KERNEL_DIR}" TEXT "${TEXT}" ENTRIES ${entries})
if(problem)
  message(FATAL_ERROR "${problem}")
endif()
message(STATUS "The DXBC of ${ENTRIES} was made from ${TEXT} as it is")
