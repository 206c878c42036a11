# configure_settings_project(<scratch folder> <settings folder> [cmake options...]): configures,
# afresh, a project that reads the deployment settings as the build does (and nothing else),
# with TEV_DEPLOYMENT_SETTINGS_DIR the folder and TEV_SSO_STANDIN_SETTINGS_DIR its
# sso-services/. Sets out, err and status in the caller. Needs SOURCE, the source tree.
function(configure_settings_project work settings)
  file(WRITE ${work}/project/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(SettingsCheck NONE)
list(APPEND CMAKE_MODULE_PATH \"${SOURCE}/cmake\")
include(TevDeploymentSettings)
")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${work}/project -B ${work}/build ${ARGN}
    -DTEV_DEPLOYMENT_SETTINGS_DIR=${settings} -DTEV_SSO_STANDIN_SETTINGS_DIR=${settings}/sso-services
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
  set(status "${status}" PARENT_SCOPE)
endfunction()
