# The resource compiler's dependency scan sees only the #include files of Switch.rc, not the
# bitmaps and the manifest it pulls in: each directory that compiles the script is told here.
function(panelhop_switch_rc_depends directory)
  set(_res ${PROJECT_SOURCE_DIR}/switch/res)
  file(GLOB _inputs CONFIGURE_DEPENDS ${_res}/bitmaps/*.bmp ${_res}/bitmaps/*.png)
  list(APPEND _inputs ${_res}/Switch.manifest)
  set_source_files_properties(${_res}/Switch.rc DIRECTORY ${directory} PROPERTIES OBJECT_DEPENDS "${_inputs}")
endfunction()

# Switch's file is mostly its pictures. With its sections aligned to the page in the file as well,
# a loader can map them as they lie; with the usual 512-byte alignment, Wine's reads every section
# into memory at each start (about 1 ms here), pictures that the first frame hardly touches.
function(panelhop_switch_image target)
  if(MSVC)
    target_link_options(${target} PRIVATE /FILEALIGN:4096)
  else()
    target_link_options(${target} PRIVATE -Wl,--file-alignment,4096)
  endif()
endfunction()
