# Where an install puts each kind of file, relative to the install prefix: the GNU folders on
# Linux; one flat folder on Windows, where a host keeps a plug-in's DLLs, header and docs
# together (the CMake package files in cmake/, where find_package looks on Windows).
# The stand-in SDK libraries go into the library folder, since the wrapper looks for them
# beside itself.
#
# Off Windows an install is split as Debian splits a library, one package per component: the
# run-time package named for the SONAME (the library and the stand-ins), the development
# package (link name, header, CMake package, pkg-config file, the guide and the example) and the
# host tool's. Each has its documentation folder; on Windows they are all the one folder.
set(TEV_RUNTIME_PACKAGE libtevsdkidentitywrapper${PROJECT_VERSION_MAJOR})
set(TEV_DEVELOPMENT_PACKAGE libtevsdkidentitywrapper-dev)
set(TEV_HOST_TOOL_PACKAGE tevsdk-host)
if(WIN32)
  set(TEV_INSTALL_BINDIR .)
  set(TEV_INSTALL_LIBDIR .)
  set(TEV_INSTALL_INCLUDEDIR .)
  set(TEV_INSTALL_CMAKEDIR cmake)
  foreach(component RUNTIME DEVELOPMENT HOST_TOOL)
    set(TEV_INSTALL_${component}_DOCDIR .)
  endforeach()
else()
  include(GNUInstallDirs)
  set(TEV_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(TEV_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR})
  set(TEV_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
  set(TEV_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/TevSDKIdentityWrapper)
  set(TEV_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  foreach(component RUNTIME DEVELOPMENT HOST_TOOL)
    set(TEV_INSTALL_${component}_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${TEV_${component}_PACKAGE})
  endforeach()
endif()

# The library folder as seen from the program folder ("" when they are one), so that an
# installed tevsdk-host finds the installed library wherever the tree was put.
file(RELATIVE_PATH TEV_LIBDIR_FROM_BINDIR /prefix/${TEV_INSTALL_BINDIR} /prefix/${TEV_INSTALL_LIBDIR})
