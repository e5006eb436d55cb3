# The reference converter of form text: Free Pascal's own conversion between
# memory streams (bench/peer/form_convert_peer.pas), built where fpc is
# installed (Debian package fp-compiler). The benchmark measures bpres
# against it, and a test compares their values; both find it at
# BP_REFERENCE_CONVERTER, made by the target form_convert_peer.
find_program(BP_FPC fpc)
set(BP_REFERENCE_CONVERTER ${CMAKE_BINARY_DIR}/bench/form_convert_peer)

function(bp_reference_converter)
  if(NOT BP_FPC OR TARGET form_convert_peer)
    return()
  endif()
  set(source ${PROJECT_SOURCE_DIR}/bench/peer/form_convert_peer.pas)
  set(units ${CMAKE_BINARY_DIR}/bench/peer)
  get_filename_component(folder ${BP_REFERENCE_CONVERTER} DIRECTORY)
  add_custom_command(OUTPUT ${BP_REFERENCE_CONVERTER}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${units}
    COMMAND ${BP_FPC} -O1 -v0 -l- -FE${folder} -FU${units} ${source}
    DEPENDS ${source}
    COMMENT "Building the reference converter with Free Pascal")
  add_custom_target(form_convert_peer ALL DEPENDS ${BP_REFERENCE_CONVERTER})
endfunction()
