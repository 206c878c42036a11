# Script mode, at build time: fails when CONFIGURATION is one of RELEASE_CONFIGURATIONS.
cmake_minimum_required(VERSION 3.25)
if(CONFIGURATION IN_LIST RELEASE_CONFIGURATIONS)
  message(FATAL_ERROR "A ${CONFIGURATION} build: ${MESSAGE}")
endif()
