# System libraries a program loads only when it first calls them (the linker's delay-load): GDI+,
# COM and Active Accessibility are not on the way to the overlay's first frame, and as load-time
# imports every start would pay for loading them and what they import in turn.
#   panelhop_delay_load(name...) makes the interface target delayed_<name> for each; a target links
#   it instead of <name>.
function(panelhop_delay_load)
  foreach(name IN LISTS ARGN)
    add_library(delayed_${name} INTERFACE)
    if(MSVC)
      target_link_libraries(delayed_${name} INTERFACE ${name} delayimp)
      target_link_options(delayed_${name} INTERFACE /DELAYLOAD:${name}.dll)
      continue()
    endif()
    # The MinGW import library names every export; dlltool makes its delay-load twin from that list.
    # Under lld the twin is an import library of the short form (llvm-dlltool's), and lld writes
    # the delay-load tables itself: binutils' delay-load library would put the addresses that the
    # helper fills in into a section lld makes read-only, and the first call would fault.
    find_library(_import_${name} NAMES lib${name}.a REQUIRED)
    set(_def ${CMAKE_BINARY_DIR}/lib/${name}.def)
    set(_delayed ${CMAKE_BINARY_DIR}/lib/lib${name}_delayed.a)
    if(NOT EXISTS ${_delayed} OR ${_import_${name}} IS_NEWER_THAN ${_delayed})
      execute_process(COMMAND ${CMAKE_NM} ${_import_${name}} OUTPUT_VARIABLE _symbols
                      COMMAND_ERROR_IS_FATAL ANY)
      string(REGEX MATCHALL "I __imp_[A-Za-z0-9_@?$]+" _imports "${_symbols}")
      list(TRANSFORM _imports REPLACE "^I __imp_" "")
      list(REMOVE_DUPLICATES _imports)
      list(JOIN _imports "\n" _exports)
      file(WRITE ${_def} "LIBRARY ${name}.dll\nEXPORTS\n${_exports}\n")
      if(PANELHOP_LINKER_LLD)
        execute_process(COMMAND ${CMAKE_DLLTOOL} -m i386:x86-64 -d ${_def} -l ${_delayed}
                        COMMAND_ERROR_IS_FATAL ANY)
      else()
        execute_process(COMMAND ${CMAKE_DLLTOOL} -d ${_def} -D ${name}.dll -y ${_delayed}
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endif()
    # The import library after it still gives what it carries besides imports (the data of the
    # GDI+ C++ wrappers).
    if(PANELHOP_LINKER_LLD)
      target_link_libraries(delayed_${name} INTERFACE ${_delayed} ${name})
      target_link_options(delayed_${name} INTERFACE -Wl,--delayload=${name}.dll)
    else()
      target_link_libraries(delayed_${name} INTERFACE ${_delayed} delayimp ${name})
    endif()
  endforeach()
endfunction()

panelhop_delay_load(gdiplus ole32 oleaut32 oleacc)
