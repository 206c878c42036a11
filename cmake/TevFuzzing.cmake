# The linux-fuzz preset: the tree builds the fuzz targets of fuzz/ instead of the product's
# tests, every object compiled with clang's coverage instrumentation for libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, and any report ends the run.
option(TEV_BUILD_FUZZERS "Build the fuzz targets (clang only) instead of the tests, tools and benchmarks" OFF)
if(TEV_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR WIN32)
    message(FATAL_ERROR "TEV_BUILD_FUZZERS needs clang on Linux (libFuzzer): use the linux-fuzz preset")
  endif()
  set(TEV_FUZZ_SANITIZERS address,undefined)
  add_compile_options(-fsanitize=fuzzer-no-link,${TEV_FUZZ_SANITIZERS} -fno-sanitize-recover=all
    -fno-omit-frame-pointer -fsanitize-ignorelist=${CMAKE_SOURCE_DIR}/fuzz/sanitizer-ignorelist.txt)
  add_link_options(-fsanitize=${TEV_FUZZ_SANITIZERS})
endif()
