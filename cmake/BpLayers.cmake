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

# Every target states its project libraries through the helpers below, so
# that each gets the flavour it is built in:
#   bp_library()      a library optimised in every build, the same in both
#                     flavours (the base, the class library, the tools' code)
#   bp_layer()        a library built once per flavour (the in-house layers,
#                     the packs)
#   bp_link_layers()  links a program, a test or a benchmark
# A name in their LINK lists is a flavoured layer named without its flavour
# (framework, pack_editors), a project library, or an outside one.

# The names given, each flavoured layer in FLAVOUR.
function(bp_resolve_layers out flavour)
  set(libraries)
  foreach(name IN LISTS ARGN)
    if(TARGET ${name}_${flavour})
      list(APPEND libraries ${name}_${flavour})
    else()
      list(APPEND libraries ${name})
    endif()
  endforeach()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()

# The typeinfo layer in the flavour of the program being linked: the class
# library, the same in both flavours, calls its enumeration lookup. A target
# linked without bp_link_layers has no flavour and fails to link, naming
# this (cannot find -ltypeinfo_NO-FLAVOUR...).
set(BP_TYPEINFO_OF_CONSUMER
  "typeinfo_$<IF:$<BOOL:$<TARGET_PROPERTY:BP_FLAVOUR>>,$<TARGET_PROPERTY:BP_FLAVOUR>,NO-FLAVOUR-link-through-bp_link_layers>")

# bp_library(NAME SOURCES files... [LINK libraries...] [PRIVATE libraries...])
# makes one static library, optimised; LINK is passed on to what links it,
# PRIVATE only to its own link.
function(bp_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  bp_optimised(${name})
  target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE ${ARG_PRIVATE})
endfunction()

# bp_layer(NAME SOURCES files... [LINK libraries...]) makes one static
# library per flavour of an in-house layer or a pack: NAME_plain and
# NAME_checked, each linking the flavoured layers of LINK in its flavour.
function(bp_layer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  foreach(flavour IN LISTS BP_FLAVOURS)
    set(target ${name}_${flavour})
    add_library(${target} STATIC ${ARG_SOURCES})
    bp_flavour_options(${target} ${flavour})
    bp_resolve_layers(libraries ${flavour} ${ARG_LINK})
    target_link_libraries(${target} PUBLIC ${libraries})
    set_target_properties(${target} PROPERTIES BP_FLAVOUR ${flavour})
  endforeach()
endfunction()

# bp_link_layers(TARGET FLAVOUR libraries...): links TARGET with the given
# layers, packs and libraries, the flavoured ones in FLAVOUR, and makes
# FLAVOUR the one in which the class library finds typeinfo.
function(bp_link_layers target flavour)
  if(NOT flavour IN_LIST BP_FLAVOURS)
    message(FATAL_ERROR "bp_link_layers(${target}): unknown flavour ${flavour}")
  endif()
  bp_resolve_layers(libraries ${flavour} ${ARGN})
  target_link_libraries(${target} PRIVATE ${libraries})
  set_target_properties(${target} PROPERTIES BP_FLAVOUR ${flavour})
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
    get_target_property(flavour ${target} BP_FLAVOUR)
    while(pending)
      list(POP_FRONT pending current)
      # A library's own links and those it passes on only (INTERFACE).
      set(links)
      foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(listed ${current} ${property})
        if(listed)
          list(APPEND links ${listed})
        endif()
      endforeach()
      foreach(link IN LISTS links)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        if(link STREQUAL BP_TYPEINFO_OF_CONSUMER)
          set(link typeinfo_${flavour})
        endif()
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
