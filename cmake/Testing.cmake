# GoogleTest from Debian's sources, built with the cross compiler; on Windows an installed GTest.
if(EXISTS /usr/src/googletest/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
else()
  find_package(GTest REQUIRED)
endif()

# Under Wine, each test binary is run through the bench's wrapper (prefix, display, no debug noise).
if(CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
  set(PANELHOP_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix of the test bench")
  configure_file(${PROJECT_SOURCE_DIR}/tools/bench/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run CACHE FILEPATH "" FORCE)
endif()

# panelhop_test(name SOURCES ... [LIBS ...] [RESOURCES rc...] [DEPENDS targets...] [SHARED_STATE] [TIMEOUT s]
#               [LOCALES locale...])
# One CTest test per binary: starting a Wine process is the expensive part.
# SHARED_STATE marks tests that touch what the prefix holds globally (Public Documents settings,
# the vendor registry value, named mutexes, the screen) so that CTest runs them one at a time.
# Under Wine the Unix locale of a process sets its Windows UI language, locale and code pages, and
# every program a test starts inherits it. A test runs under C.UTF-8 (English, United States) unless
# LOCALES names others (e.g. ja_JP en_US): then it runs once under each, as name_locale when more
# than one. Wine rewrites the prefix's font substitutes whenever the locale changes, so such a test
# holds the prefix lock too.
# panelhop_test(name SCRIPT file.sh [SHARED_STATE] [TIMEOUT s]): a bash script of the build machine,
# given the build folder; it reaches Wine, if at all, through the build's wine-run.
function(panelhop_test name)
  cmake_parse_arguments(T "SHARED_STATE;GUI" "TIMEOUT;SCRIPT" "SOURCES;LIBS;RESOURCES;DEPENDS;LOCALES" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(T_SCRIPT)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${T_SCRIPT})
      message(FATAL_ERROR "${name}: script ${CMAKE_CURRENT_SOURCE_DIR}/${T_SCRIPT} is missing")
    endif()
    add_test(NAME ${name} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/${T_SCRIPT} ${CMAKE_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
    if(T_SHARED_STATE)
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK wine_prefix_state)
    endif()
    return()
  endif()
  # A missing source stops the configure: a test left out silently would shrink the suite unseen.
  foreach(_src ${T_SOURCES})
    if(NOT IS_ABSOLUTE ${_src})
      set(_src ${CMAKE_CURRENT_SOURCE_DIR}/${_src})
    endif()
    if(NOT EXISTS ${_src})
      message(FATAL_ERROR "${name}: source ${_src} is missing")
    endif()
  endforeach()
  add_executable(${name} ${T_SOURCES} ${T_RESOURCES})
  panelhop_target(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS}) # programs the test starts
  endif()
  set(_locales ${T_LOCALES})
  if(NOT _locales)
    set(_locales C)
  endif()
  list(LENGTH _locales _count)
  foreach(_locale ${_locales})
    set(_test ${name})
    if(_count GREATER 1)
      set(_test ${name}_${_locale})
    endif()
    add_test(NAME ${_test} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${_test} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT LC_ALL=${_locale}.UTF-8)
    if(T_SHARED_STATE OR T_LOCALES)
      set_tests_properties(${_test} PROPERTIES RESOURCE_LOCK wine_prefix_state)
    endif()
  endforeach()
endfunction()
