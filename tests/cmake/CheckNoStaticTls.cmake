# Fails when a shared library under FOLDER is marked as needing static TLS (the STATIC_TLS flag
# that initial-exec thread-locals bring): such a library cannot be loaded twice, nor into a
# process that has used up the loader's small reserve. Run with -DFOLDER=<build folder>.
# The build folder holds fixtures with links out of the tree (one to "/"): the glob must not
# follow them, as it does without this policy.
cmake_minimum_required(VERSION 3.25)
file(GLOB_RECURSE libraries LIST_DIRECTORIES false "${FOLDER}/*.so" "${FOLDER}/*.so.*")
list(FILTER libraries EXCLUDE REGEX "/CMakeFiles/")
set(checked 0)
set(failures "")
foreach(library IN LISTS libraries)
  if(IS_SYMLINK "${library}")
    continue()
  endif()
  execute_process(COMMAND readelf -d "${library}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    continue()  # not an ELF file
  endif()
  math(EXPR checked "${checked} + 1")
  if(dynamic MATCHES "STATIC_TLS")
    string(APPEND failures "  ${library}\n")
  endif()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no shared library found under ${FOLDER}")
endif()
if(failures)
  message(FATAL_ERROR "libraries that need static TLS:\n${failures}")
endif()
message(STATUS "${checked} libraries, none needs static TLS")
