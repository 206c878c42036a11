# The deployment settings the build embeds, and the guard that keeps the development ones out
# of anything that ships.
set(TEV_DEVELOPMENT_SETTINGS_DIR ${CMAKE_SOURCE_DIR}/config/development)
set(TEV_DEPLOYMENT_SETTINGS_DIR ${TEV_DEVELOPMENT_SETTINGS_DIR} CACHE PATH
  "Folder of the deployment settings (*.json) that the build embeds")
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
