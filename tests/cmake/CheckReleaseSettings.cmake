# Configures the project afresh as a release or package build and checks that the development
# settings are refused unless TEV_ALLOW_DEVELOPMENT_SETTINGS allows them.
# -DSOURCE, -DWORK (a scratch folder), -DGENERATOR, and the compilers or toolchain of the build.
set(common -S ${SOURCE} -G ${GENERATOR})
if(TOOLCHAIN)
  list(APPEND common -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
else()
  list(APPEND common -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()

function(configure name)
  file(REMOVE_RECURSE ${WORK}/${name})
  execute_process(COMMAND ${CMAKE_COMMAND} ${common} -B ${WORK}/${name} ${ARGN}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  file(REMOVE_RECURSE ${WORK}/${name})
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
  set(status "${status}" PARENT_SCOPE)
endfunction()

set(refusal "TEV_DEPLOYMENT_SETTINGS_DIR points at the development settings")
foreach(case "Release" "MinSizeRel" "RelWithDebInfo;-DTEV_PACKAGE_BUILD=ON")
  list(POP_FRONT case type)
  configure(refused -DCMAKE_BUILD_TYPE=${type} ${case})
  if(status EQUAL 0)
    message(FATAL_ERROR "a ${type} ${case} configure with the development settings went through\n${out}")
  endif()
  string(REGEX REPLACE "[ \n]+" " " text "${err}")
  if(NOT text MATCHES "${refusal}" OR NOT text MATCHES "TEV_ALLOW_DEVELOPMENT_SETTINGS=ON")
    message(FATAL_ERROR "a ${type} ${case} configure failed without saying why:\n${err}")
  endif()
endforeach()

configure(allowed -DCMAKE_BUILD_TYPE=Release -DTEV_ALLOW_DEVELOPMENT_SETTINGS=ON)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "a Release configure that allows the development settings failed:\n${err}")
endif()
