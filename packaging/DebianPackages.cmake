# The three .deb packages, as Debian ships a library: each with its copyright file, its
# changelog and its long description; the run-time package with the ldconfig trigger and the
# shlibs file that make a host built against it depend on it; lintian's overrides where a
# package is as it is on purpose (packaging/lintian/, each with its reason).
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development host_tool)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${TEV_UPSTREAM_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TEV_PACKAGE_REVISION})
set(CPACK_DEBIAN_PACKAGE_SOURCE ${CPACK_PACKAGE_NAME})
# The run-time dependencies (libssl3 for libcrypto, libcurl for the identity SDK stand-in, the C
# and C++ run-times) as dpkg-shlibdeps reads them from what each package links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${TEV_RUNTIME_PACKAGE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# Descriptions: the synopsis, then lines of at most 78 characters.
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "TevSDK plug-in library that tells a host who is signed in
TevSDKIdentityWrapper is a plug-in library of the TevSDK desktop SDK. A host
loads it to learn who is signed in, with an access token when it asks for one,
and to start a sign-in or a sign-out, through the identity SDK or the SSO
services library.

This package holds the run-time library and working stand-ins of both SDK
libraries (libQndlIdentitySDK.so and libQnSSOServices.so), which the library
loads from its own folder.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${TEV_DEVELOPMENT_PACKAGE})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${TEV_RUNTIME_PACKAGE} (= ${TEV_PACKAGE_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "development files of the TevSDK identity plug-in library
TevSDKIdentityWrapper is a plug-in library of the TevSDK desktop SDK that tells
a host who is signed in and starts a sign-in or a sign-out.

This package holds what a host is built with: the headers
TevSDKIdentityWrapper.h and TevSDKIdentityWrapperVersion.h, the link name, the
CMake package (find_package(TevSDKIdentityWrapper)) and the pkg-config file
(tevsdk-identity-wrapper); and the integration guide, messages.md, with an
example host in C.")

set(CPACK_DEBIAN_HOST_TOOL_PACKAGE_NAME ${TEV_HOST_TOOL_PACKAGE})
set(CPACK_DEBIAN_HOST_TOOL_PACKAGE_SECTION utils)
# It loads the library by its SONAME at run time, so dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_HOST_TOOL_PACKAGE_DEPENDS "${TEV_RUNTIME_PACKAGE} (= ${TEV_PACKAGE_VERSION})")
set(TEV_HOST_TOOL_SYNOPSIS "command-line host of the TevSDK identity plug-in library")
set(CPACK_DEBIAN_HOST_TOOL_DESCRIPTION "${TEV_HOST_TOOL_SYNOPSIS}
tevsdk-host loads the TevSDKIdentityWrapper library, sends it messages with
their JSON data in the order given and prints the answers, access tokens shown
by their length only; the library's log lines go to standard error. It tries
out a deployment and shows what a host sees.")

# The ldconfig trigger, and the shlibs file: a host linked against libTevSDKIdentityWrapper.so.1
# depends on this package at this version or later.
set(TEV_DEBIAN_CONTROL ${CMAKE_CURRENT_BINARY_DIR}/debian-control)
file(WRITE ${TEV_DEBIAN_CONTROL}/triggers "activate-noawait ldconfig\n")
file(WRITE ${TEV_DEBIAN_CONTROL}/shlibs
  "libTevSDKIdentityWrapper ${PROJECT_VERSION_MAJOR} ${TEV_RUNTIME_PACKAGE} (>= ${TEV_UPSTREAM_VERSION})\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${TEV_DEBIAN_CONTROL}/triggers ${TEV_DEBIAN_CONTROL}/shlibs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Each package's copyright file (the licence, with where Debian keeps the licences it names)
# and changelog, in its own documentation folder. The changelog's date is SOURCE_DATE_EPOCH's
# when it is set, so that a rebuild can be reproduced.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE TEV_LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright "${TEV_LICENSE}
On Debian systems the complete texts of the GNU General Public License version 3 and of the
Apache License, Version 2.0 are in /usr/share/common-licenses/GPL-3 and
/usr/share/common-licenses/Apache-2.0.
")
string(TIMESTAMP TEV_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian @ONLY)
find_program(TEV_GZIP gzip REQUIRED)
execute_process(COMMAND ${TEV_GZIP} -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian
  OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
foreach(component runtime development host_tool)
  string(TOUPPER ${component} upper)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${TEV_INSTALL_${upper}_DOCDIR}
    COMPONENT ${component})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz DESTINATION ${TEV_INSTALL_${upper}_DOCDIR}
    COMPONENT ${component})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/lintian/${component})
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/lintian/${component}
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${TEV_${upper}_PACKAGE}
      COMPONENT ${component})
  endif()
endforeach()

# tevsdk-host's manual page, made from its --help and --version, so that it says what the
# program does.
find_program(TEV_HELP2MAN help2man)
if(NOT TEV_HELP2MAN AND TEV_PACKAGE_BUILD)
  message(FATAL_ERROR "help2man (Debian package help2man) is needed to make tevsdk-host's manual page")
endif()
if(TEV_HELP2MAN)
  set(TEV_HOST_TOOL_MANUAL ${CMAKE_CURRENT_BINARY_DIR}/tevsdk-host.1)
  add_custom_command(OUTPUT ${TEV_HOST_TOOL_MANUAL}.gz
    COMMAND ${TEV_HELP2MAN} --no-info --name ${TEV_HOST_TOOL_SYNOPSIS} --output ${TEV_HOST_TOOL_MANUAL}
            $<TARGET_FILE:tevsdk-host>
    COMMAND ${TEV_GZIP} -9 -n -f ${TEV_HOST_TOOL_MANUAL}
    DEPENDS tevsdk-host
    COMMENT "Making tevsdk-host's manual page")
  add_custom_target(tev_host_tool_manual ALL DEPENDS ${TEV_HOST_TOOL_MANUAL}.gz)
  install(FILES ${TEV_HOST_TOOL_MANUAL}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT host_tool)
endif()
