# Checks that the built library exports exactly the five host functions and, on Windows,
# needs no mingw runtime DLL and carries its version resource.
set(expected
  FreeMessage_TevSDKIdentityWrapper
  Finalize_TevSDKIdentityWrapper
  InitializeEx_TevSDKIdentityWrapper
  Initialize_TevSDKIdentityWrapper
  ProcessMessage_TevSDKIdentityWrapper)
list(SORT expected)

if(WINDOWS)
  execute_process(COMMAND ${LISTER} -p ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${LISTER} failed on ${LIBRARY}")
  endif()
  string(REGEX MATCHALL "\n[\t ]+\\[[ 0-9]+\\] [A-Za-z_0-9@?]+" rows "${listing}")
  set(exported)
  foreach(row IN LISTS rows)
    string(REGEX REPLACE ".*\\] " "" name "${row}")
    list(APPEND exported ${name})
  endforeach()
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
  execute_process(COMMAND ${LISTER} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${LISTER} failed on ${LIBRARY}")
  endif()
  string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] [^\n]+" rows "${listing}")
  set(exported)
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" name "${row}")
    list(APPEND exported ${name})
  endforeach()
endif()

list(SORT exported)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exports differ\n expected: ${expected}\n found: ${exported}")
endif()
message(STATUS "exports: ${exported}")
