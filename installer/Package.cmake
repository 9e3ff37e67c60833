# Builds the setup (cmake -P): the programs it carries and NSIS's plug-ins are copied into a folder
# of their own and signed there when a certificate is given, makensis packs those copies, and the
# setup is signed last, so that every program a user runs from it carries the signature.
#   cmake -DSETTINGS=<installer/package-CONFIG.cmake of the build> -DOUT=<folder of the setup>
#         [-DPKCS12=<file> [-DPASSWORD_FILE=<file>] [-DTIMESTAMP_URL=<url>]] -P Package.cmake
# SETTINGS (written by installer/CMakeLists.txt) names the programs, makensis, its plug-in folder,
# the script, the version, the setup's name and the signing tool.
include(${SETTINGS})

# The password reaches osslsigncode as its file, never on a command line other users can read.
# signtool has no such option: the password is read here, so that it is in no build file or log.
function(sign file description)
  if(PKCS12 STREQUAL "")
    return()
  endif()
  if(SIGN_TOOL MATCHES "[Ss]igntool(\\.exe)?$")
    set(command ${SIGN_TOOL} sign /q /fd SHA256 /f ${PKCS12} /d ${description})
    if(PASSWORD_FILE)
      file(STRINGS ${PASSWORD_FILE} password LIMIT_COUNT 1)
      list(APPEND command /p ${password})
    endif()
    if(TIMESTAMP_URL)
      list(APPEND command /tr ${TIMESTAMP_URL} /td SHA256)
    endif()
    list(APPEND command ${file})
  else()
    set(command ${SIGN_TOOL} sign -pkcs12 ${PKCS12} -h sha256 -n ${description})
    if(PASSWORD_FILE)
      list(APPEND command -readpass ${PASSWORD_FILE})
    endif()
    if(TIMESTAMP_URL)
      list(APPEND command -ts ${TIMESTAMP_URL})
    endif()
    file(REMOVE ${file}.signed)
    list(APPEND command -in ${file} -out ${file}.signed)
  endif()
  execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    # Nothing unsigned is left where a signed file belongs.
    file(REMOVE ${file} ${file}.signed)
    message(FATAL_ERROR "Signing ${file} failed:\n${output}")
  endif()
  if(EXISTS ${file}.signed)
    file(RENAME ${file}.signed ${file})
  endif()
endfunction()

set(stage ${OUT}/packed)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/plugins)
file(COPY ${PROGRAMS} DESTINATION ${stage})
file(GLOB plugins ${NSIS_PLUGINS}/*.dll)
file(COPY ${plugins} DESTINATION ${stage}/plugins)
foreach(program ${PROGRAMS})
  get_filename_component(name ${program} NAME)
  sign(${stage}/${name} "${PRODUCT}")
endforeach()
foreach(plugin ${plugins})
  get_filename_component(name ${plugin} NAME)
  sign(${stage}/plugins/${name} "${PRODUCT} Setup")
endforeach()

set(setup ${OUT}/${SETUP_NAME})
execute_process(COMMAND ${MAKENSIS} -V2 -WX -DVERSION=${VERSION} -DBIN=${stage} -DPLUGINS=${stage}/plugins
                        -DOUTFILE=${setup} ${NSI}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "makensis failed")
endif()
sign(${setup} "${PRODUCT} Setup")
