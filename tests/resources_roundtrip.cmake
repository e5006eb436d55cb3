# Each of the project's form descriptions compiles and decompiles back to
# itself, byte for byte. Run by CTest as
#   cmake -DBPRES=bpres -DFORMS="a.txt;b.txt" -DWORK=dir -P resources_roundtrip.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/CommandChecks.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(form IN LISTS FORMS)
  string(MAKE_C_IDENTIFIER "${form}" stem)
  execute_process(COMMAND ${BPRES} compile ${form} ${WORK}/${stem}.res RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "bpres compile ${form}: ${err}")
  endif()
  execute_process(COMMAND ${BPRES} decompile ${WORK}/${stem}.res OUTPUT_FILE ${WORK}/${stem}.txt
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "bpres decompile ${form}: ${err}")
  endif()
  expect_same_file(${form} ${WORK}/${stem}.txt)
endforeach()
