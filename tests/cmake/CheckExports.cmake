# Checks that the built library exports exactly the five host functions and, on Windows,
# needs no mingw runtime DLL and carries its version resource.
set(expected
  FreeMessage_TevSDKIdentityWrapper
  Finalize_TevSDKIdentityWrapper
  InitializeEx_TevSDKIdentityWrapper
  Initialize_TevSDKIdentityWrapper
  ProcessMessage_TevSDKIdentityWrapper)
list(SORT expected)

include(${CMAKE_CURRENT_LIST_DIR}/ExportedNames.cmake)
exported_names(${LIBRARY} exported)

if(WINDOWS)
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${exported_listing}")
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
endif()

list(SORT exported)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exports differ\n expected: ${expected}\n found: ${exported}")
endif()
message(STATUS "exports: ${exported}")
