# The same 64-bit Windows target built by clang and lld, with MinGW-w64's headers and libraries
# (C++'s from MinGW's GCC), so that what only one compiler accepts or warns about is seen.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${_prefix})
set(CMAKE_CXX_COMPILER_TARGET ${_prefix})

# clang finds MinGW's GCC folder by its version number, and Debian names it after the thread
# model as well ("12-posix"), so its C++ headers and libraries are named here.
file(GLOB _gcc LIST_DIRECTORIES true /usr/lib/gcc/${_prefix}/*-posix)
if(NOT _gcc)
  message(FATAL_ERROR "MinGW-w64's GCC (posix threads) is missing: Debian package g++-mingw-w64-x86-64-posix")
endif()
list(GET _gcc 0 _gcc)
set(CMAKE_CXX_FLAGS_INIT "-stdlib++-isystem ${_gcc}/include/c++ -stdlib++-isystem ${_gcc}/include/c++/${_prefix}")
string(APPEND CMAKE_CXX_FLAGS_INIT " -stdlib++-isystem ${_gcc}/include/c++/backward")
# MinGW's GCC links the threads library its libstdc++ was built on by itself; clang is told to.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -pthread -fuse-ld=lld -L${_gcc}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")

# lld writes the delay-load imports itself, from import libraries that llvm-dlltool makes
# (cmake/DelayLoad.cmake).
set(PANELHOP_LINKER_LLD ON)
find_program(CMAKE_DLLTOOL llvm-dlltool REQUIRED)
