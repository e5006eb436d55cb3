# The builds differ in how the in-house units are compiled:
#   plain   - no optimisation, no assertion checks (builds 3.1 to 3.3)
#   checked - optimised, with assertion checks (builds 3.4 and 3.5)
# The class-library layer itself is compiled once, optimised, and is the same
# in every build. bp_layer() makes one static library per flavour of an
# in-house layer: NAME_plain and NAME_checked.
set(BP_FLAVOURS plain checked)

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

# bp_layer(NAME SOURCES files... [LINK targets...] [LAYERS in-house layers...])
# LINK names flavour-independent libraries; LAYERS names other bp_layer()s,
# linked in the same flavour.
function(bp_layer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;LAYERS" ${ARGN})
  foreach(flavour IN LISTS BP_FLAVOURS)
    set(target ${name}_${flavour})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    bp_flavour_options(${target} ${flavour})
    target_link_libraries(${target} PUBLIC ${ARG_LINK})
    foreach(layer IN LISTS ARG_LAYERS)
      target_link_libraries(${target} PUBLIC ${layer}_${flavour})
    endforeach()
  endforeach()
endfunction()

# bp_link_layers(TARGET FLAVOUR layers...): links the class library and the
# given in-house layers in one flavour. The class library's calls into the
# typeinfo layer are resolved by the flavour linked here.
function(bp_link_layers target flavour)
  set(libs)
  foreach(layer IN LISTS ARGN)
    list(APPEND libs ${layer}_${flavour})
  endforeach()
  target_link_libraries(${target} PRIVATE platform ${libs} typeinfo_${flavour})
endfunction()
