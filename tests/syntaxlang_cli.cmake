# The syntax language definitions read back out of a built program with
# bpres: listed at their size, got byte for byte as compiled from the
# source, and decompiled to the source. Run by CTest as
#   cmake -DBPRES=bpres -DPROGRAM=syntaxlang_test -DFORM=SyntaxLang.txt -DWORK=dir -P syntaxlang_cli.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/CommandChecks.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run)
  execute_process(COMMAND ${BPRES} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "bpres ${ARGN}: exit status ${status}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(list ${PROGRAM})
if(NOT out MATCHES "(^|\n)RCDATA TSYNTAXLANG 29299\n")
  message(SEND_ERROR "bpres list does not show RCDATA TSYNTAXLANG of 29299 bytes:\n${out}")
endif()

execute_process(COMMAND ${BPRES} get ${PROGRAM} TSYNTAXLANG RESULT_VARIABLE status OUTPUT_FILE ${WORK}/got.res)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "bpres get ${PROGRAM} TSYNTAXLANG: exit status ${status}")
endif()
file(SIZE ${WORK}/got.res size)
if(NOT size EQUAL 29299)
  message(SEND_ERROR "bpres get gave ${size} bytes, not 29299")
endif()

run(compile ${FORM} ${WORK}/compiled.res)
execute_process(COMMAND ${BPRES} decompile ${WORK}/got.res RESULT_VARIABLE status OUTPUT_FILE ${WORK}/decompiled.txt)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "bpres decompile: exit status ${status}")
endif()
expect_same_file(${WORK}/compiled.res ${WORK}/got.res)
expect_same_file(${FORM} ${WORK}/decompiled.txt)
