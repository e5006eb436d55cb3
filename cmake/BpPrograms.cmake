# The harness programs, built from two tables (app/CMakeLists.txt): the
# units a program can list, and the programs themselves.
#
# A unit is one row of bp_units(): its name, the library it is in, the header
# that declares its entries, and which entries it has ("init", "final":
# NameInitialization, NameFinalization), and optionally "setup=FUNCTION": a
# function called as FUNCTION(TARGET FLAVOUR) on every program listing the
# unit, for what the unit needs of the program's link (exports, a step after
# linking). A flavoured layer or pack is named without its flavour
# (framework, pack_memory); a program links the library of every unit it
# lists, in its own flavour.
#
# Each program lists its units in the order they initialise; the build
# writes that list as the program's BenchpadUnits() (app/units/PROGRAM.cpp
# in the build folder), which app/Program.cpp runs.

# bp_units(ROW...): each row "Name library header entries...".
function(bp_units)
  foreach(row IN LISTS ARGN)
    string(REGEX REPLACE "[ \t]+" ";" fields "${row}")
    list(POP_FRONT fields name library header)
    if(NOT header)
      message(FATAL_ERROR "bp_units: '${row}' is not 'Name library header [init] [final] [setup=FUNCTION]'")
    endif()
    set(setup "")
    foreach(field IN LISTS fields)
      if(field MATCHES "^setup=(.+)$")
        set(setup ${CMAKE_MATCH_1})
      elseif(NOT field MATCHES "^(init|final)$")
        message(FATAL_ERROR "bp_units: ${name}: unknown entry '${field}'")
      endif()
    endforeach()
    set_property(GLOBAL PROPERTY BP_UNIT_${name}_SETUP "${setup}")
    set_property(GLOBAL PROPERTY BP_UNIT_${name}_LIBRARY ${library})
    set_property(GLOBAL PROPERTY BP_UNIT_${name}_HEADER ${header})
    set_property(GLOBAL PROPERTY BP_UNIT_${name}_ENTRIES "${fields}")
  endforeach()
endfunction()

# bp_write_units(FILE UNITS...): the program's BenchpadUnits().
function(bp_write_units file)
  set(headers app/BenchpadMain.h)
  set(entries "")
  foreach(unit IN LISTS ARGN)
    get_property(header GLOBAL PROPERTY BP_UNIT_${unit}_HEADER)
    get_property(entry_kinds GLOBAL PROPERTY BP_UNIT_${unit}_ENTRIES)
    if(NOT header)
      message(FATAL_ERROR "unit ${unit} is not in the units table")
    endif()
    if(NOT header IN_LIST headers)
      list(APPEND headers ${header})
    endif()
    set(init nullptr)
    set(final nullptr)
    if("init" IN_LIST entry_kinds)
      set(init ${unit}Initialization)
    endif()
    if("final" IN_LIST entry_kinds)
      set(final ${unit}Finalization)
    endif()
    string(APPEND entries "        {\"${unit}\", ${init}, ${final}},\n")
  endforeach()
  list(TRANSFORM headers REPLACE "(.+)" "#include \"\\1\"")
  list(JOIN headers "\n" includes)
  file(GENERATE OUTPUT ${file} CONTENT
"// Written by the build from the program table in app/CMakeLists.txt.
${includes}

std::vector<TUnit> BenchpadUnits()
{
    return {
${entries}    };
}
")
endfunction()

# bp_units_libraries(OUT UNITS...): the libraries the units are in, each
# once, in the units' order.
function(bp_units_libraries out)
  set(libraries "")
  foreach(unit IN LISTS ARGN)
    get_property(library GLOBAL PROPERTY BP_UNIT_${unit}_LIBRARY)
    if(NOT library STREQUAL "-" AND NOT library IN_LIST libraries)
      list(APPEND libraries ${library})
    endif()
  endforeach()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()

# bp_benchpad_build(TARGET PROGRAM [NO_MAIN] [SOURCES files...] [WINDOW_FORM file]):
# builds TARGET as PROGRAM is built (its units, flavour, layers, defines and
# resources), from the program's sources and SOURCES. NO_MAIN leaves out the
# program's main() (a test brings its own); WINDOW_FORM replaces the test
# window's form description. The programs themselves, and variants of them
# for tests and benchmarks, are made this way.
function(bp_benchpad_build target program)
  cmake_parse_arguments(ARG "NO_MAIN" "WINDOW_FORM" "SOURCES" ${ARGN})
  get_property(flavour GLOBAL PROPERTY BP_PROGRAM_${program}_FLAVOUR)
  get_property(on_framework GLOBAL PROPERTY BP_PROGRAM_${program}_FRAMEWORK)
  get_property(units GLOBAL PROPERTY BP_PROGRAM_${program}_UNITS)
  get_property(units_source GLOBAL PROPERTY BP_PROGRAM_${program}_UNITS_SOURCE)
  get_property(resources GLOBAL PROPERTY BP_PROGRAM_${program}_RESOURCES)
  get_property(raw GLOBAL PROPERTY BP_PROGRAM_${program}_RAW_RESOURCES)
  set(main ${PROJECT_SOURCE_DIR}/app/Program.cpp)
  if(ARG_NO_MAIN)
    set(main)
  endif()
  if(ARG_WINDOW_FORM)
    list(POP_FRONT resources)
    list(PREPEND resources RCDATA:TFORM1=${ARG_WINDOW_FORM})
  endif()
  add_executable(${target} ${main} ${PROJECT_SOURCE_DIR}/app/BenchpadMain.cpp ${units_source} ${ARG_SOURCES})
  target_compile_definitions(${target} PRIVATE BENCHPAD_ON_FRAMEWORK=${on_framework})
  bp_flavour_options(${target} ${flavour})
  bp_units_libraries(libraries ${units})
  # The class library after the units' own libraries, so the static
  # libraries resolve one another in one pass.
  bp_link_layers(${target} ${flavour} ${libraries} platform)
  bp_add_resources(${target} FORMS ${resources} RAW ${raw})
  add_dependencies(${target} bp_common_resources)
  foreach(unit IN LISTS units)
    get_property(setup GLOBAL PROPERTY BP_UNIT_${unit}_SETUP)
    if(setup)
      cmake_language(CALL ${setup} ${target} ${flavour})
    endif()
  endforeach()
endfunction()

# bp_benchpads(ROW...): the program table. Each row is
#   "program version flavour base [start-up units...]"
# version: the caption says "Benchpad <version>"; flavour: plain or checked
# (cmake/BpLayers.cmake); base: the base class of TForm1, TkForm (the
# in-house application form) or TForm (the class library's plain form),
# whose variables BP_BASE_<base>_UNITS and BP_BASE_<base>_FORMS give the
# units after the start-up units and the form resources beyond TFORM1;
# start-up units: the units ahead of the class library, in order.
function(bp_benchpads)
  foreach(row IN LISTS ARGN)
    string(REGEX REPLACE "[ \t]+" ";" fields "${row}")
    list(POP_FRONT fields name version flavour base)
    if(NOT base)
      message(FATAL_ERROR "bp_benchpads: '${row}' is not 'program version flavour base [units...]'")
    endif()
    if(base STREQUAL "TkForm")
      set(on_framework 1)
      set(FORM_KEYWORD inherited)
    elseif(base STREQUAL "TForm")
      set(on_framework 0)
      set(FORM_KEYWORD object)
    else()
      message(FATAL_ERROR "bp_benchpads: ${name}: base class ${base} is neither TkForm nor TForm")
    endif()
    set(CAPTION "Benchpad ${version}")
    set(form ${CMAKE_CURRENT_BINARY_DIR}/forms/${name}/Form1.txt)
    configure_file(${PROJECT_SOURCE_DIR}/resources/Form1.txt.in ${form} @ONLY)
    set(units ${fields} ${BP_BASE_${base}_UNITS} BenchpadMain)
    set(units_source ${CMAKE_CURRENT_BINARY_DIR}/units/${name}.cpp)
    bp_write_units(${units_source} ${units})
    set(prefix BP_PROGRAM_${name})
    set_property(GLOBAL APPEND PROPERTY BP_PROGRAMS ${name})
    set_property(GLOBAL PROPERTY ${prefix}_VERSION ${version})
    set_property(GLOBAL PROPERTY ${prefix}_FLAVOUR ${flavour})
    set_property(GLOBAL PROPERTY ${prefix}_FRAMEWORK ${on_framework})
    set_property(GLOBAL PROPERTY ${prefix}_UNITS ${units})
    set_property(GLOBAL PROPERTY ${prefix}_UNITS_SOURCE ${units_source})
    set_property(GLOBAL PROPERTY ${prefix}_RESOURCES RCDATA:TFORM1=${form} ${BP_BASE_${base}_FORMS})
    set_property(GLOBAL PROPERTY ${prefix}_RAW_RESOURCES ${BP_COMMON_RESOURCES})
    bp_benchpad_build(${name} ${name})
  endforeach()
endfunction()
