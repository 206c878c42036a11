# Compares the interface of the built library with its baseline (abi/<SONAME>.abi) with
# libabigail, and fails on any difference: abidiff calls only removals incompatible and leaves
# a changed type to review, so every change fails, with what to do about it (README, "The
# library's interface").
# Script mode: cmake -DLIBRARY=<built library> -DBASELINE=<baseline file> -DHEADER=<public header>
#   [-DUPDATE=ON] -P AbiCheck.cmake
# With UPDATE on it writes the baseline from the library instead.
cmake_minimum_required(VERSION 3.25)
find_program(ABIDW abidw REQUIRED)
find_program(ABIDIFF abidiff REQUIRED)

# Only what a host sees: the exported functions and the types they use, without the places in
# the source, the build's paths or the libraries it needs.
set(reading --exported-interfaces-only --drop-private-types)
if(UPDATE)
  execute_process(COMMAND ${ABIDW} ${reading} --header-file ${HEADER} --no-corpus-path --no-comp-dir-path
      --no-show-locs --short-locs --no-elf-needed --type-id-style hash --out-file ${BASELINE} ${LIBRARY}
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "abidw could not read ${LIBRARY}:\n${errors}")
  endif()
  message(STATUS "Wrote the interface of ${LIBRARY} to ${BASELINE}")
  return()
endif()

if(NOT EXISTS ${BASELINE})
  message(FATAL_ERROR "There is no baseline ${BASELINE} for this SONAME. After a deliberate "
    "change of the SONAME write it with -DUPDATE=ON (README, \"The library's interface\").")
endif()
execute_process(COMMAND ${ABIDIFF} ${reading} --header-file2 ${HEADER} --fail-no-debug-info --no-show-locs
    ${BASELINE} ${LIBRARY}
  OUTPUT_VARIABLE report ERROR_VARIABLE errors RESULT_VARIABLE status)
# abidiff's status is a set of bits: 1 an error, 2 a usage error, 4 a change, 8 an incompatible one.
if(NOT status MATCHES "^[0-9]+$")
  message(FATAL_ERROR "abidiff did not run: ${status}")
endif()
math(EXPR failed "${status} & 3")
math(EXPR incompatible "${status} & 8")
math(EXPR changed "${status} & 4")
if(failed)
  message(FATAL_ERROR "abidiff could not compare ${LIBRARY} with ${BASELINE} (a build without "
    "debug information cannot be compared):\n${errors}${report}")
elseif(incompatible)
  message(FATAL_ERROR "${LIBRARY} is not compatible with ${BASELINE}: what a host built against "
    "the baseline calls is gone. Undo the change, or raise the project's major version (and with "
    "it the SONAME) and write a baseline for the new SONAME.\n${report}")
elseif(changed)
  message(FATAL_ERROR "${LIBRARY} differs from ${BASELINE}. A changed function or type (a "
    "changed parameter or return type, a changed size or member) breaks hosts built against the "
    "baseline: undo it, or raise the project's major version (and with it the SONAME) and write a "
    "baseline for the new SONAME. Only an added function is compatible: raise the minor version "
    "and write the baseline again with -DUPDATE=ON.\n${report}")
endif()
message(STATUS "${LIBRARY} has the interface of ${BASELINE}")
