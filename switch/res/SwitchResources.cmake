# The resource compiler's dependency scan sees only the #include files of Switch.rc, not the
# bitmaps and the manifest it pulls in: each directory that compiles the script is told here.
function(panelhop_switch_rc_depends directory)
  set(_res ${PROJECT_SOURCE_DIR}/switch/res)
  file(GLOB _inputs CONFIGURE_DEPENDS ${_res}/bitmaps/*.bmp ${_res}/bitmaps/*.png)
  list(APPEND _inputs ${_res}/Switch.manifest)
  set_source_files_properties(${_res}/Switch.rc DIRECTORY ${directory} PROPERTIES OBJECT_DEPENDS "${_inputs}")
endfunction()
