# Code signing of a release (Authenticode): the programs the setup carries, NSIS's plug-ins and
# then the setup itself are signed with a certificate given to the build, never kept in the
# repository. Cache variables, or environment variables of the same names at the configure (they
# fill a cache variable that is empty):
#   PANELHOP_SIGN_PKCS12         the certificate with its private key, a PKCS#12 (.p12, .pfx) file
#   PANELHOP_SIGN_PASSWORD_FILE  a file whose first line is that file's password
#   PANELHOP_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server; without one a signature is valid
#                                only as long as the certificate
# The signing tool is Debian's osslsigncode, or the Windows SDK's signtool on Windows.
set(PANELHOP_SIGN_PKCS12 "" CACHE FILEPATH "Code-signing certificate and key (PKCS#12); empty: the release is unsigned")
set(PANELHOP_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File whose first line is the PKCS#12 file's password")
set(PANELHOP_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamp server for the signatures (none by default)")
foreach(_name PANELHOP_SIGN_PKCS12 PANELHOP_SIGN_PASSWORD_FILE PANELHOP_SIGN_TIMESTAMP_URL)
  if("${${_name}}" STREQUAL "" AND NOT "$ENV{${_name}}" STREQUAL "")
    set_property(CACHE ${_name} PROPERTY VALUE "$ENV{${_name}}")
  endif()
endforeach()

if(CMAKE_HOST_WIN32)
  find_program(PANELHOP_SIGN_TOOL signtool)
else()
  find_program(PANELHOP_SIGN_TOOL osslsigncode)
endif()

if(NOT PANELHOP_SIGN_PKCS12)
  message(STATUS "No code-signing certificate (PANELHOP_SIGN_PKCS12): the programs and the setup are unsigned")
  return()
endif()
# A release that was meant to be signed stops here rather than leave unsigned.
if(NOT EXISTS "${PANELHOP_SIGN_PKCS12}")
  message(FATAL_ERROR "PANELHOP_SIGN_PKCS12: ${PANELHOP_SIGN_PKCS12} does not exist")
endif()
if(PANELHOP_SIGN_PASSWORD_FILE AND NOT EXISTS "${PANELHOP_SIGN_PASSWORD_FILE}")
  message(FATAL_ERROR "PANELHOP_SIGN_PASSWORD_FILE: ${PANELHOP_SIGN_PASSWORD_FILE} does not exist")
endif()
if(NOT PANELHOP_SIGN_TOOL)
  if(CMAKE_HOST_WIN32)
    message(FATAL_ERROR "signtool not found: configure from a Developer Command Prompt of Visual Studio "
                        "(Windows SDK), or set PANELHOP_SIGN_TOOL")
  endif()
  message(FATAL_ERROR "osslsigncode not found: the signing step needs it (Debian package osslsigncode)")
endif()
message(STATUS "The programs and the setup are signed with ${PANELHOP_SIGN_PKCS12}")
