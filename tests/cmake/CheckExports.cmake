# Checks that the built library exports exactly the five host functions and, on Windows,
# needs no mingw runtime DLL and carries its version resource.
set(expected
  FreeMessage_TevSDKIdentityWrapper
  Finalize_TevSDKIdentityWrapper
  InitializeEx_TevSDKIdentityWrapper
  Initialize_TevSDKIdentityWrapper
  ProcessMessage_TevSDKIdentityWrapper)
list(SORT expected)

# Runs the lister and collects the names of the rows that match row_pattern, each with
# the prefix_pattern removed.
function(collect_names arguments row_pattern prefix_pattern out)
  execute_process(COMMAND ${LISTER} ${arguments} ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${LISTER} failed on ${LIBRARY}")
  endif()
  string(REGEX MATCHALL "${row_pattern}" rows "${listing}")
  set(names)
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "${prefix_pattern}" "" name "${row}")
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
  set(listing "${listing}" PARENT_SCOPE)
endfunction()

if(WINDOWS)
  collect_names(-p "\n[\t ]+\\[[ 0-9]+\\] [A-Za-z_0-9@?]+" ".*\\] " exported)
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${listing}")
  foreach(import IN LISTS imports)
    if(import MATCHES "libstdc|libgcc|libwinpthread")
      message(FATAL_ERROR "the DLL needs a mingw runtime DLL: ${import}")
    endif()
  endforeach()
  file(READ ${LIBRARY} bytes HEX)
  # "ProductName" in UTF-16LE, as the VERSIONINFO resource holds it.
  set(product_name_utf16 "500072006f0064007500630074004e0061006d006500")
  string(FIND "${bytes}" "${product_name_utf16}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the DLL carries no VERSIONINFO product name")
  endif()
else()
  collect_names("-D;--defined-only" "[0-9a-f]+ [A-Za-z] [^\n]+" "^[0-9a-f]+ [A-Za-z] " exported)
endif()

list(SORT exported)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exports differ\n expected: ${expected}\n found: ${exported}")
endif()
message(STATUS "exports: ${exported}")
