# Sanitizer builds (the linux-asan and linux-tsan presets): every target of the tree, the
# GoogleTest build included, is compiled and linked with the sanitizers named in TEV_SANITIZE
# (a comma-separated -fsanitize= list), and any report fails the program.
set(TEV_SANITIZE "" CACHE STRING "Sanitizers to build with, as for -fsanitize= (empty: none)")
if(TEV_SANITIZE)
  if(WIN32)
    message(FATAL_ERROR "TEV_SANITIZE is for the native Linux build only")
  endif()
  add_compile_options(-fsanitize=${TEV_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # GCC's instrumentation makes -Wmaybe-uninitialized fire inside libstdc++'s <regex>; GCC's
  # manual warns that sanitizers raise the rate of its false positives.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  add_link_options(-fsanitize=${TEV_SANITIZE})
endif()
