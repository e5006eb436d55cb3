# bp_add_resources(TARGET [FORMS TYPE:NAME=textfile ...] [RAW TYPE:NAME=file ...])
#
# Links resources into TARGET. At build time each form description is
# compiled by bpres, then all resources go into one table (the format is in
# base/ResourceTable.h) in a generated source added to TARGET; the
# program finds them with FindResource(). Editing any listed file rebuilds
# TARGET. Call it from the directory that creates TARGET; relative file names
# are taken from the current source directory.
function(bp_add_resources target)
  cmake_parse_arguments(ARG "" "" "FORMS;RAW" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "bp_add_resources(${target}): unexpected ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  file(MAKE_DIRECTORY ${dir})
  set(specs "")
  set(inputs "")
  set(index 0)
  foreach(kind FORMS RAW)
    foreach(spec IN LISTS ARG_${kind})
      if(NOT spec MATCHES "^([^:=]+):([^=]+)=(.+)$")
        message(FATAL_ERROR "bp_add_resources(${target}): '${spec}' is not TYPE:NAME=FILE")
      endif()
      set(type ${CMAKE_MATCH_1})
      set(name ${CMAKE_MATCH_2})
      get_filename_component(file "${CMAKE_MATCH_3}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      if(kind STREQUAL "FORMS")
        # Numbered, so names that differ only in characters a file name
        # cannot hold still get files of their own.
        math(EXPR index "${index} + 1")
        string(MAKE_C_IDENTIFIER "${index}_${type}_${name}" stem)
        set(compiled ${dir}/${stem}.res)
        add_custom_command(OUTPUT ${compiled}
          COMMAND bpres compile ${file} ${compiled}
          DEPENDS ${file} bpres
          COMMENT "Compiling form ${type}:${name}"
          VERBATIM)
        set(file ${compiled})
      endif()
      list(APPEND specs "${type}:${name}=${file}")
      list(APPEND inputs ${file})
    endforeach()
  endforeach()
  set(source ${dir}/resources.cpp)
  add_custom_command(OUTPUT ${source}
    COMMAND bpres embed ${source} ${specs}
    DEPENDS ${inputs} bpres
    COMMENT "Embedding the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
endfunction()
