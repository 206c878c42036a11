# Runs cpack on a build that embeds the development settings and checks that it refuses.
# -DCPACK, -DCONFIG (the build's CPackConfig.cmake), -DWORK (a scratch package folder).
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CPACK} --config ${CONFIG} -B ${WORK}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(status EQUAL 0)
  message(FATAL_ERROR "cpack packed the development settings:\n${out}${err}")
endif()
if(NOT "${out}${err}" MATCHES "embeds the development settings")
  message(FATAL_ERROR "cpack failed for another reason:\n${out}${err}")
endif()
file(GLOB archives ${WORK}/*.deb ${WORK}/*.zip)
if(archives)
  message(FATAL_ERROR "cpack left archives behind: ${archives}")
endif()
