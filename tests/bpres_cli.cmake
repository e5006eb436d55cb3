# bpres from the command line: list/get on a built program that embeds two
# resources, and the exit status and message for bad input and bad usage.
# Run by CTest as
#   cmake -DBPRES=bpres -DPROGRAM=bpres_test -DFORM=EveryConstruct.txt -DWORK=dir -P bpres_cli.cmake
# where PROGRAM embeds FORM compiled (RCDATA TEVERYCONSTRUCT) and as it is
# (TEXT EVERYCONSTRUCT).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/CommandChecks.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

set(EXPECT_TOOL ${BPRES})

# Errors are one line naming the file, and the line (text) or offset (binary).
set(one_line "^[^\n]+\n$")

# The form compiled here is the one the program embeds.
expect(EXIT 0 ARGS compile ${FORM} ${WORK}/form.res)
file(SIZE ${WORK}/form.res form_size)
file(SIZE ${FORM} text_size)

expect(EXIT 0 ARGS list ${PROGRAM}
       STDOUT "^RCDATA TEVERYCONSTRUCT ${form_size}\nTEXT EVERYCONSTRUCT ${text_size}\n$")
expect(EXIT 0 ARGS get ${PROGRAM} teveryconstruct OUTPUT_FILE ${WORK}/got.res)
expect(EXIT 0 ARGS get ${PROGRAM} EveryConstruct text OUTPUT_FILE ${WORK}/got.txt)
expect(EXIT 0 ARGS decompile ${WORK}/got.res OUTPUT_FILE ${WORK}/decompiled.txt)
expect_same_file(${WORK}/form.res ${WORK}/got.res)
expect_same_file(${FORM} ${WORK}/got.txt)
expect_same_file(${FORM} ${WORK}/decompiled.txt)

expect(EXIT 1 ARGS get ${PROGRAM} TEVERYCONSTRUCT TEXT
       STDERR "bpres_test: no resource TEVERYCONSTRUCT of type TEXT; TEVERYCONSTRUCT is of type RCDATA\n$")
expect(EXIT 1 ARGS get ${PROGRAM} NOSUCH STDERR "bpres_test: no resource NOSUCH\n$")

# Standard input for "-".
expect(EXIT 0 ARGS decompile - INPUT_FILE ${WORK}/form.res OUTPUT_FILE ${WORK}/decompiled-stdin.txt)
expect_same_file(${FORM} ${WORK}/decompiled-stdin.txt)
expect(EXIT 0 ARGS compile - ${WORK}/form-stdin.res INPUT_FILE ${FORM})
expect_same_file(${WORK}/form.res ${WORK}/form-stdin.res)
expect(EXIT 0 ARGS list - INPUT_FILE ${PROGRAM} STDOUT "^RCDATA TEVERYCONSTRUCT ${form_size}\nTEXT EVERYCONSTRUCT ${text_size}\n$")
expect(EXIT 1 ARGS decompile - INPUT_FILE ${FORM} STDERR "^standard input: Invalid stream format at offset 0\n$")
expect(EXIT 1 ARGS embed ${WORK}/out.cpp A:b=- C:d=- INPUT_FILE ${WORK}/form.res STDERR "^standard input: read once already\n$")

# Binary form files: the resource header named after the root's class, the
# stream after it; decompiled, listed and got as the one resource they hold.
expect(EXIT 0 ARGS compile --dfm ${FORM} ${WORK}/form.dfm)
file(READ ${WORK}/form.dfm dfm_head LIMIT 25 HEX)
math(EXPR size_hex "${form_size}" OUTPUT_FORMAT HEXADECIMAL)
string(REGEX REPLACE "^0x" "" size_hex "${size_hex}")
string(LENGTH "${size_hex}" digits)
math(EXPR pad "8 - ${digits}")
string(REPEAT "0" ${pad} zeros)
string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" size_le "${zeros}${size_hex}")
string(HEX "TEVERYCONSTRUCT" name_hex)
if(NOT dfm_head STREQUAL "ff0a00${name_hex}003010${size_le}")
  message(SEND_ERROR "bpres compile --dfm: header ${dfm_head}, expected ff0a00${name_hex}003010${size_le}")
endif()
expect(EXIT 0 ARGS decompile ${WORK}/form.dfm OUTPUT_FILE ${WORK}/decompiled-dfm.txt)
expect_same_file(${FORM} ${WORK}/decompiled-dfm.txt)
expect(EXIT 0 ARGS list ${WORK}/form.dfm STDOUT "^RCDATA TEVERYCONSTRUCT ${form_size}\n$")
expect(EXIT 0 ARGS get ${WORK}/form.dfm teveryconstruct OUTPUT_FILE ${WORK}/got-dfm.res)
expect_same_file(${WORK}/form.res ${WORK}/got-dfm.res)
expect(EXIT 0 ARGS show ${WORK}/form.dfm STDOUT "^$")
expect(EXIT 0 ARGS compile --dfm - ${WORK}/form-stdin.dfm INPUT_FILE ${FORM})
expect_same_file(${WORK}/form.dfm ${WORK}/form-stdin.dfm)
# The header's size is checked against the file: one byte short, one more.
math(EXPR size_at "3 + 16 + 2")
math(EXPR short_size "${form_size} - 1")
math(EXPR long_size "${form_size} + 1")
file(COPY_FILE ${WORK}/form.dfm ${WORK}/short.dfm)
file(COPY_FILE ${WORK}/form.dfm ${WORK}/long.dfm)
execute_process(COMMAND truncate -s -1 ${WORK}/short.dfm)
execute_process(COMMAND truncate -s +1 ${WORK}/long.dfm)
foreach(command decompile list)
  expect(EXIT 1 ARGS ${command} ${WORK}/short.dfm
         STDERR "^[^\n]*short\\.dfm: Resource header gives ${form_size} bytes, the file holds ${short_size} after it at offset ${size_at}\n$")
  expect(EXIT 1 ARGS ${command} ${WORK}/long.dfm
         STDERR "^[^\n]*long\\.dfm: Resource header gives ${form_size} bytes, the file holds ${long_size} after it at offset ${size_at}\n$")
endforeach()
# Offsets in the stream count from the start of the file: a 16-byte header,
# then a stream with the wrong signature.
execute_process(COMMAND sh -c "printf '\\377\\012\\000TFORM1\\000\\060\\020\\006\\000\\000\\000TPF1\\000\\000' > '${WORK}/bad-stream.dfm'")
expect(EXIT 1 ARGS decompile ${WORK}/bad-stream.dfm STDERR "bad-stream\\.dfm: Invalid stream format at offset 16\n$")
expect(EXIT 0 ARGS list ${WORK}/bad-stream.dfm STDOUT "^RCDATA TFORM1 6\n$")

# A stream refused after text already went out leaves no half form in a
# file: the file is cut back to what it held (here a form of some 400 KB,
# with a byte after its end).
string(REPEAT "    'a line of a memo long enough to fill the text quickly'\n" 8000 lines)
file(WRITE ${WORK}/large.txt "object X: TX\n  Lines.Strings = (\n${lines}    'last')\nend\n")
expect(EXIT 0 ARGS compile ${WORK}/large.txt ${WORK}/trailing.res)
execute_process(COMMAND truncate -s +1 ${WORK}/trailing.res)
expect(EXIT 1 ARGS decompile ${WORK}/trailing.res OUTPUT_FILE ${WORK}/trailing.txt
       STDERR "trailing\\.res: Unexpected data after the form at offset [0-9]+\n$")
file(SIZE ${WORK}/trailing.txt size)
if(NOT size EQUAL 0)
  message(SEND_ERROR "bpres decompile left ${size} bytes of a refused form in its output file")
endif()
file(WRITE ${WORK}/appended.txt "kept\n")
execute_process(COMMAND sh -c "'${BPRES}' decompile '${WORK}/trailing.res' >> '${WORK}/appended.txt'"
                RESULT_VARIABLE status ERROR_QUIET)
file(READ ${WORK}/appended.txt appended)
if(NOT status EQUAL 1 OR NOT appended STREQUAL "kept\n")
  message(SEND_ERROR "bpres decompile appending a refused form: exit ${status}, the file holds ${appended}")
endif()

# The exact spelling marks the kinds the standard text does not keep, and
# compiles back to the same bytes; a form stored in the kinds its text calls
# for comes out the same either way.
expect(EXIT 0 ARGS decompile --exact ${WORK}/form.res OUTPUT_FILE ${WORK}/exact.txt)
expect_same_file(${FORM} ${WORK}/exact.txt)
file(WRITE ${WORK}/kinds.txt "object X: TX\n  Caption = 'abc':WString\n  Left = 5:Int32\n  Ratio = 0.10000000000000000555:Double\nend\n")
expect(EXIT 0 ARGS compile ${WORK}/kinds.txt ${WORK}/kinds.res)
expect(EXIT 0 ARGS decompile ${WORK}/kinds.res
       STDOUT "^object X: TX\n  Caption = 'abc'\n  Left = 5\n  Ratio = 0.10000000000000000555\nend\n$")
expect(EXIT 0 ARGS decompile --exact ${WORK}/kinds.res OUTPUT_FILE ${WORK}/kinds-exact.txt)
expect_same_file(${WORK}/kinds.txt ${WORK}/kinds-exact.txt)

# Bad input: exit 1 with one line.
file(WRITE ${WORK}/bad.txt "object X: TX\n  Left = 1\n  Top 2\nend\n")
expect(EXIT 1 ARGS compile ${WORK}/bad.txt ${WORK}/bad.res STDERR "bad\\.txt:3: '=' expected after Top\n$")
expect(EXIT 1 ARGS decompile ${FORM} STDERR "EveryConstruct\\.txt: Invalid stream format at offset 0\n$")
expect(EXIT 1 ARGS decompile ${WORK}/missing.res STDERR "missing\\.res: ")
expect(EXIT 1 ARGS list ${FORM} STDERR "EveryConstruct\\.txt: Not an ELF64")
expect(EXIT 1 ARGS list ${WORK}/missing STDERR "missing: ")
expect(EXIT 1 ARGS embed ${WORK}/out.cpp A:b=${FORM} a:B=${FORM} STDERR "Duplicate resource")
expect(EXIT 1 ARGS compile ${WORK}/form.res ${WORK}/bad.res STDERR "form\\.res:1: ")

# A directory, as input to every command and as output.
foreach(args "compile;${WORK};${WORK}/out.res" "decompile;${WORK}" "embed;${WORK}/out.cpp;A:b=${WORK}" "list;${WORK}"
             "get;${WORK};TFORM1" "compile;${FORM};${WORK}")
  expect(EXIT 1 ARGS ${args} STDERR "^[^\n]*bpres_cli: Is a directory\n$")
endforeach()

# A program without a resource table: bpres itself.
expect(EXIT 1 ARGS list ${BPRES} STDERR "bpres: no resource table \\(no section bpres\\)\n$")
expect(EXIT 1 ARGS get ${BPRES} TFORM1 STDERR "bpres: no resource table \\(no section bpres\\)\n$")

# Larger than any input bpres reads: refused by its size, unread (the file
# is sparse, so making it costs no disk).
execute_process(COMMAND truncate -s 2G ${WORK}/huge.res RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "truncate could not make a 2 GiB file")
endif()
foreach(args "decompile;${WORK}/huge.res" "compile;${WORK}/huge.res;${WORK}/out.res" "list;${WORK}/huge.res")
  expect(EXIT 1 ARGS ${args} STDERR "huge\\.res: larger than 1 GiB \\(2147483648 bytes\\)\n$")
endforeach()
file(REMOVE ${WORK}/huge.res)

# Help and version on standard output.
foreach(help "--help" "help")
  expect(EXIT 0 ARGS ${help}
         STDOUT "compile \\[--dfm\\] IN.txt OUT.res.*decompile \\[--exact\\] IN.res.*embed OUT.cpp TYPE:NAME=FILE.*list PROGRAM.*get PROGRAM NAME")
endforeach()
expect(EXIT 0 ARGS --version STDOUT "^bpres [0-9]+\\.[0-9]+\n$")
foreach(args "compile;${WORK}/bad.txt;${WORK}/bad.res" "decompile;${FORM}" "list;${FORM}")
  execute_process(COMMAND ${BPRES} ${args} ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT err MATCHES "${one_line}")
    message(SEND_ERROR "bpres ${args}: not one line on stderr: ${err}")
  endif()
endforeach()

# Embedding: the generated source places one table in the bpres section.
expect(EXIT 0 ARGS embed ${WORK}/out.cpp RCDATA:TEVERYCONSTRUCT=${WORK}/form.res)
file(READ ${WORK}/out.cpp source)
if(NOT source MATCHES "section\\(\"bpres\"\\), used, aligned\\(16\\)")
  message(SEND_ERROR "bpres embed wrote no table in the bpres section:\n${source}")
endif()

# Bad usage: exit 2 with the usage line.
foreach(args "" "frobnicate" "compile;only-one" "decompile" "list" "get;${PROGRAM}" "embed;${WORK}/out.cpp;no-type"
             "help;extra" "--version;extra" "decompile;--exact" "decompile;--dfm;${WORK}/form.res"
             "compile;--exact;${FORM};${WORK}/out.res" "compile;${FORM};--dfm;${WORK}/out.res")
  expect(EXIT 2 ARGS ${args} STDERR "^usage: bpres ")
endforeach()
