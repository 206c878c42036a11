# Warnings for the project's own targets (third-party sources keep their own flags). Clang's
# -Wconversion also warns of every change of sign, which GCC's leaves out for C++; that part
# stays off, so that both compilers ask the same of the code. TEV_WARNINGS_AS_ERRORS, which
# scripts/test-all.sh (and so CI) turns on, makes any warning fail the build.
option(TEV_WARNINGS_AS_ERRORS "Fail the build on any warning of the project's own code" OFF)

function(tev_enable_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion
    $<$<COMPILE_LANG_AND_ID:CXX,Clang>:-Wno-sign-conversion> $<$<COMPILE_LANG_AND_ID:C,Clang>:-Wno-sign-conversion>)
  if(TEV_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
