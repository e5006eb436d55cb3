# Code generation. The class library (with its stream code), the tools and
# the benchmarks are optimised in every build, whatever CMAKE_BUILD_TYPE
# says; the in-house layers, the packs and the harness programs follow their
# build's flavour:
#   plain   - no optimisation, no assertion checks (builds 3.1 to 3.3)
#   checked - optimised, with assertion checks (builds 3.4 and 3.5)
# These options come after the build type's flags on the compiler's command
# line, so they win over its -O level; a build type still adds the rest
# (-g for Debug, for instance).
set(BP_FLAVOURS plain checked)

function(bp_optimised target)
  target_compile_options(${target} PRIVATE -O2)
endfunction()

function(bp_flavour_options target flavour)
  if(flavour STREQUAL "plain")
    target_compile_options(${target} PRIVATE -O0)
    target_compile_definitions(${target} PUBLIC BP_ASSERTIONS=0)
  elseif(flavour STREQUAL "checked")
    target_compile_options(${target} PRIVATE -O2)
    target_compile_definitions(${target} PUBLIC BP_ASSERTIONS=1)
  else()
    message(FATAL_ERROR "unknown flavour ${flavour}")
  endif()
endfunction()

# bp_layer(NAME SOURCES files... [LINK targets...] [LAYERS flavoured layers...])
# makes one static library per flavour of an in-house layer or a pack:
# NAME_plain and NAME_checked. LINK names flavour-independent libraries;
# LAYERS names other bp_layer()s, linked in the same flavour.
function(bp_layer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;LAYERS" ${ARGN})
  foreach(flavour IN LISTS BP_FLAVOURS)
    set(target ${name}_${flavour})
    add_library(${target} STATIC ${ARG_SOURCES})
    bp_flavour_options(${target} ${flavour})
    target_link_libraries(${target} PUBLIC ${ARG_LINK})
    foreach(layer IN LISTS ARG_LAYERS)
      target_link_libraries(${target} PUBLIC ${layer}_${flavour})
    endforeach()
    # The class library calls into typeinfo: wherever a layer brings the
    # class library onto a link line, typeinfo of its flavour follows it.
    if(NOT name STREQUAL "typeinfo")
      target_link_libraries(${target} PUBLIC typeinfo_${flavour})
    endif()
  endforeach()
endfunction()

# bp_link_layers(TARGET FLAVOUR layers...): links the class library and the
# given layers and packs in one flavour. The class library's calls into the
# typeinfo layer are resolved by the flavour linked here.
function(bp_link_layers target flavour)
  set(libs)
  foreach(layer IN LISTS ARGN)
    list(APPEND libs ${layer}_${flavour})
  endforeach()
  target_link_libraries(${target} PRIVATE platform ${libs} typeinfo_${flavour})
endfunction()

# bp_write_link_closure(FILE targets...): writes which of the project's
# libraries end up on each target's link line, one line per target:
# "target: library library...". tests/check_code_generation.py reads it
# with compile_commands.json to check how each program's code was compiled.
function(bp_write_link_closure file)
  set(lines "")
  foreach(target IN LISTS ARGN)
    if(NOT TARGET ${target})
      continue()
    endif()
    set(closure "")
    set(pending ${target})
    while(pending)
      list(POP_FRONT pending current)
      get_target_property(type ${current} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
      else()
        get_target_property(links ${current} LINK_LIBRARIES)
      endif()
      if(NOT links)
        continue()
      endif()
      foreach(link IN LISTS links)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        if(NOT TARGET ${link} OR link IN_LIST closure)
          continue()
        endif()
        get_target_property(imported ${link} IMPORTED)
        if(imported)
          continue()
        endif()
        list(APPEND closure ${link})
        list(APPEND pending ${link})
      endforeach()
    endwhile()
    list(SORT closure)
    list(JOIN closure " " joined)
    string(APPEND lines "${target}: ${joined}\n")
  endforeach()
  file(WRITE ${file} "${lines}")
endfunction()
