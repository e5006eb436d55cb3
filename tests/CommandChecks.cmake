# Checks shared by the CTest scripts that run the tools from the command
# line (bpres_cli.cmake, bplng_cli.cmake, syntaxlang_cli.cmake,
# resources_roundtrip.cmake).

# expect_same_file(EXPECTED GOT): reports an error unless the two files hold
# the same bytes.
function(expect_same_file expected got)
  file(SHA256 ${expected} want)
  file(SHA256 ${got} have)
  if(NOT want STREQUAL have)
    message(SEND_ERROR "${got} differs from ${expected}")
  endif()
endfunction()

# expect(EXIT status [STDERR regex] [STDOUT regex] [OUTPUT_FILE file] [INPUT_FILE file]
#        ARGS arguments...)
# runs the tool the calling script names in EXPECT_TOOL with ARGS and
# reports an error unless it ends with the exit status and writes what the
# patterns say; without STDERR, standard error must stay empty. OUTPUT_FILE
# takes standard output to a file instead.
function(expect)
  cmake_parse_arguments(ARG "" "EXIT;STDERR;STDOUT;OUTPUT_FILE;INPUT_FILE" "ARGS" ${ARGN})
  set(input "")
  if(ARG_INPUT_FILE)
    set(input INPUT_FILE ${ARG_INPUT_FILE})
  endif()
  if(ARG_OUTPUT_FILE)
    execute_process(COMMAND ${EXPECT_TOOL} ${ARG_ARGS} RESULT_VARIABLE status OUTPUT_FILE ${ARG_OUTPUT_FILE}
                    ERROR_VARIABLE err ${input})
    set(out "")
  else()
    execute_process(COMMAND ${EXPECT_TOOL} ${ARG_ARGS} RESULT_VARIABLE status OUTPUT_VARIABLE out
                    ERROR_VARIABLE err ${input})
  endif()
  set(problems "")
  if(NOT status STREQUAL ARG_EXIT)
    string(APPEND problems " exit status ${status}, expected ${ARG_EXIT};")
  endif()
  if(DEFINED ARG_STDERR AND NOT err MATCHES "${ARG_STDERR}")
    string(APPEND problems " stderr does not match '${ARG_STDERR}';")
  endif()
  if(NOT DEFINED ARG_STDERR AND NOT err STREQUAL "")
    string(APPEND problems " unexpected stderr;")
  endif()
  if(DEFINED ARG_STDOUT AND NOT out MATCHES "${ARG_STDOUT}")
    string(APPEND problems " stdout does not match '${ARG_STDOUT}';")
  endif()
  if(problems)
    get_filename_component(tool ${EXPECT_TOOL} NAME)
    message(SEND_ERROR "${tool} ${ARG_ARGS}:${problems}\nstdout: ${out}\nstderr: ${err}")
  endif()
endfunction()
