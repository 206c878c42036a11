# scripts/make-release-settings.sh as a deployer runs it: a complete folder that a package
# configure accepts, readable by its owner alone, with the values given; no folder when a value
# is missing or malformed; never a folder made over another.
# -DSOURCE (the source tree), -DWORK (a scratch folder).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/SettingsScratchProject.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(script ${SOURCE}/scripts/make-release-settings.sh)
set(folder ${WORK}/release-settings)
set(options --identity-client-id-1 tev-release-client-0 --identity-client-id-2 tev-release-client-1
  --signer-name "Tev Release Signing")

function(make_settings)
  execute_process(COMMAND ${script} ${ARGN} INPUT_FILE /dev/null
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  set(out "${out}${err}" PARENT_SCOPE)
  set(status "${status}" PARENT_SCOPE)
endfunction()

# Nothing to ask on: each missing value is named, and nothing is made.
make_settings(--identity-client-id-1 a --signer-name b ${folder})
if(status EQUAL 0 OR NOT out MATCHES "--identity-client-id-2 is missing" OR EXISTS ${folder})
  message(FATAL_ERROR "a missing client identifier was not refused by name (status ${status}):\n${out}")
endif()

# A malformed value is refused by the settings' own check, and nothing is kept.
make_settings(--identity-client-id-1 a --identity-client-id-2 b --signer-name "Tev\tSigning" ${folder})
if(status EQUAL 0 OR NOT out MATCHES "allowed_signer_name holds a control character" OR EXISTS ${folder})
  message(FATAL_ERROR "a malformed signer name was not refused by name (status ${status}):\n${out}")
endif()

make_settings(${options} ${folder})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the script failed:\n${out}")
endif()
file(GLOB_RECURSE made RELATIVE ${folder} ${folder}/*)
list(SORT made)
set(expected code-signing.json identity-sdk.json keys.json sso-credentials.json sso-services/standin-keys.json)
if(NOT made STREQUAL expected)
  message(FATAL_ERROR "the folder holds ${made}, not ${expected}")
endif()
foreach(path IN ITEMS "" ${made})
  execute_process(COMMAND stat -c %a ${folder}/${path} OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT mode MATCHES "^[67]00$")
    message(FATAL_ERROR "${folder}/${path} may be read by others (mode ${mode})")
  endif()
endforeach()
foreach(check "identity-sdk.json|identity_sdk_client_id_1|tev-release-client-0"
    "identity-sdk.json|identity_sdk_client_id_2|tev-release-client-1"
    "code-signing.json|allowed_signer_name|Tev Release Signing")
  string(REPLACE "|" ";" check "${check}")
  list(GET check 0 file)
  list(GET check 1 name)
  list(GET check 2 value)
  file(READ ${folder}/${file} text)
  string(JSON actual GET "${text}" ${name})
  if(NOT actual STREQUAL value)
    message(FATAL_ERROR "${file}'s ${name} is not the value given")
  endif()
endforeach()

# A package configure takes the folder as it is.
configure_settings_project(${WORK} ${folder} -DTEV_PACKAGE_BUILD=ON)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "a package configure refused the script's folder:\n${err}")
endif()

# Never over a folder that holds settings: the keys stay as they were.
file(SHA256 ${folder}/keys.json before)
make_settings(${options} ${folder})
file(SHA256 ${folder}/keys.json after)
if(status EQUAL 0 OR NOT before STREQUAL after)
  message(FATAL_ERROR "the script made settings over a folder that had some:\n${out}")
endif()
file(REMOVE_RECURSE ${WORK})
