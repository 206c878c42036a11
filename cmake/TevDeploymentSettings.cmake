# The deployment settings the build embeds, the check that they are complete and of their form,
# and the guard that keeps the development ones out of anything that ships.
cmake_path(SET TEV_DEVELOPMENT_SETTINGS_DIR NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../config/development)
set(TEV_DEPLOYMENT_SETTINGS_DIR ${TEV_DEVELOPMENT_SETTINGS_DIR} CACHE PATH
  "Folder of the deployment settings (*.json) that the build embeds")
# The stand-in SSO services library embeds settings of its own, never the library's.
set(TEV_SSO_STANDIN_SETTINGS_DIR ${TEV_DEVELOPMENT_SETTINGS_DIR}/sso-services CACHE PATH
  "Folder of the stand-in SSO services library's settings (*.json) that its build embeds")
option(TEV_PACKAGE_BUILD "A build whose artifacts ship; it must embed release settings" OFF)
option(TEV_ALLOW_DEVELOPMENT_SETTINGS
  "Let a Release, MinSizeRel or package build embed the development settings (for testing only)" OFF)

set(TEV_RELEASE_CONFIGURATIONS Release MinSizeRel)
set(TEV_DEVELOPMENT_SETTINGS_MESSAGE
  "TEV_DEPLOYMENT_SETTINGS_DIR points at the development settings (${TEV_DEVELOPMENT_SETTINGS_DIR}), "
  "whose keys and names are for development only and must not ship. Configure this build with "
  "-DTEV_DEPLOYMENT_SETTINGS_DIR=<folder of the release settings>, or, to test it with the "
  "development settings, with -DTEV_ALLOW_DEVELOPMENT_SETTINGS=ON.")
string(JOIN "" TEV_DEVELOPMENT_SETTINGS_MESSAGE ${TEV_DEVELOPMENT_SETTINGS_MESSAGE})

file(REAL_PATH "${TEV_DEPLOYMENT_SETTINGS_DIR}" tev_settings_real BASE_DIRECTORY ${CMAKE_BINARY_DIR})
file(REAL_PATH "${TEV_DEVELOPMENT_SETTINGS_DIR}" tev_development_real)
if(tev_settings_real STREQUAL tev_development_real AND NOT TEV_ALLOW_DEVELOPMENT_SETTINGS)
  if(TEV_PACKAGE_BUILD)
    message(FATAL_ERROR "A package build: ${TEV_DEVELOPMENT_SETTINGS_MESSAGE}")
  elseif(CMAKE_BUILD_TYPE IN_LIST TEV_RELEASE_CONFIGURATIONS)
    message(FATAL_ERROR "A ${CMAKE_BUILD_TYPE} build: ${TEV_DEVELOPMENT_SETTINGS_MESSAGE}")
  endif()
  # A multi-configuration generator picks the configuration at build time, so the check runs
  # then (the library depends on tev_release_settings_check).
  set(TEV_CHECK_SETTINGS_AT_BUILD ${CMAKE_CONFIGURATION_TYPES})
endif()

# A folder that lacks a setting, or holds one the library cannot use, would build a library
# that fails at run time with nothing to say why; the configure stops instead, naming each.
include(DeploymentSettingsCheck)
find_program(TEV_SETTINGS_OPENSSL openssl NO_CMAKE_FIND_ROOT_PATH)
if(NOT TEV_SETTINGS_OPENSSL)
  message(FATAL_ERROR "openssl (Debian package openssl) is needed to check the deployment settings")
endif()
file(REAL_PATH "${TEV_SSO_STANDIN_SETTINGS_DIR}" tev_standin_settings_real BASE_DIRECTORY ${CMAKE_BINARY_DIR})
tev_check_deployment_settings("${tev_settings_real}" "${tev_standin_settings_real}" "${TEV_SETTINGS_OPENSSL}"
  "${CMAKE_BINARY_DIR}/CMakeFiles/tev-settings-check" tev_settings_problems)
if(tev_settings_problems)
  message(FATAL_ERROR "The deployment settings are incomplete or malformed (TEV_DEPLOYMENT_SETTINGS_DIR "
    "${tev_settings_real}, TEV_SSO_STANDIN_SETTINGS_DIR ${tev_standin_settings_real}):\n"
    "${tev_settings_problems}config/README.md describes each setting; "
    "scripts/make-release-settings.sh makes a complete folder.")
endif()
# A changed settings file is checked again before the build embeds it.
file(GLOB tev_settings_files "${tev_settings_real}/*.json" "${tev_standin_settings_real}/*.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tev_settings_files})
