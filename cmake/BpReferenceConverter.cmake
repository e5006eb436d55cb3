# The reference converter of form text: Free Pascal's own conversion between
# memory streams (bench/reference/reference_converter.pas), built where fpc is
# installed (Debian package fp-compiler). The benchmark measures bpres
# against it, and a test compares their values; both find it at
# BP_REFERENCE_CONVERTER, made by the target reference_converter.
find_program(BP_FPC fpc)
set(BP_REFERENCE_CONVERTER ${CMAKE_BINARY_DIR}/bench/reference_converter)

function(bp_reference_converter)
  if(NOT BP_FPC OR TARGET reference_converter)
    return()
  endif()
  set(source ${PROJECT_SOURCE_DIR}/bench/reference/reference_converter.pas)
  set(units ${CMAKE_BINARY_DIR}/bench/reference)
  get_filename_component(folder ${BP_REFERENCE_CONVERTER} DIRECTORY)
  add_custom_command(OUTPUT ${BP_REFERENCE_CONVERTER}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${units}
    COMMAND ${BP_FPC} -O1 -v0 -l- -FE${folder} -FU${units} ${source}
    DEPENDS ${source}
    COMMENT "Building the reference converter with Free Pascal")
  add_custom_target(reference_converter ALL DEPENDS ${BP_REFERENCE_CONVERTER})
endfunction()
