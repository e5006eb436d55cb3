# bplng from the command line: the template of a built program's forms, and
# the exit status and message for bad input and bad usage. Run by CTest as
#   cmake -DBPLNG=bplng -DPROGRAM=benchpad33 -DNO_TABLE=a-program-without-resources -P bplng_cli.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/CommandChecks.cmake)
set(EXPECT_TOOL ${BPLNG})

# The test window's texts, under the section of its form, after Global.
set(form1 "^\\[Global\\]\n\n\\[Form1\\]\nLabel2_Caption=DevExpress Edit\n(.*\n)?Button1_Caption=Exit\n")
expect(EXIT 0 ARGS ${PROGRAM} STDOUT "${form1}")
expect(EXIT 0 ARGS - INPUT_FILE ${PROGRAM} STDOUT "${form1}")

expect(EXIT 1 ARGS ${NO_TABLE} STDERR "^[^\n]+: no resource table \\(no section bpres\\)\n$")
expect(EXIT 1 ARGS ${CMAKE_CURRENT_LIST_FILE} STDERR "bplng_cli\\.cmake: Not an ELF64 little-endian file\n$")
expect(EXIT 1 ARGS ${CMAKE_CURRENT_LIST_DIR} STDERR ": Is a directory\n$")

foreach(help "--help" "help")
  expect(EXIT 0 ARGS ${help} STDOUT "^usage: bplng PROGRAM\n")
endforeach()
expect(EXIT 0 ARGS --version STDOUT "^bplng [0-9]+\\.[0-9]+\n$")
foreach(args "" "a;b")
  expect(EXIT 2 ARGS ${args} STDERR "^usage: bplng ")
endforeach()
