# Dependencies come from Debian's packages.

# rapidjson is header-only. The cross build gets an include folder that holds rapidjson
# alone, so the host's system headers never mix into a Windows compile.
find_path(TEV_RAPIDJSON_SYSTEM_INCLUDE rapidjson/document.h
  PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(TEV_RAPIDJSON_STAGE ${CMAKE_BINARY_DIR}/deps/rapidjson/include)
file(MAKE_DIRECTORY ${TEV_RAPIDJSON_STAGE})
file(COPY ${TEV_RAPIDJSON_SYSTEM_INCLUDE}/rapidjson DESTINATION ${TEV_RAPIDJSON_STAGE})
add_library(tev_rapidjson INTERFACE)
target_include_directories(tev_rapidjson SYSTEM INTERFACE ${TEV_RAPIDJSON_STAGE})

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# Off Windows the cryptography is OpenSSL 3's EVP interface; Windows uses CryptoAPI.
if(NOT WIN32)
  find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
endif()

# GoogleTest, built from Debian's sources for the target at hand.
set(TEV_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
if(NOT EXISTS ${TEV_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found at ${TEV_GOOGLETEST_SOURCE}: install Debian's googletest package")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${TEV_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/deps/googletest EXCLUDE_FROM_ALL SYSTEM)

include(GoogleTest)
