# Installation: the library with its SONAME, the host's header, a pkg-config file, a CMake package
# (find_package(invoiceprint) gives the imported target invoiceprint::invoiceprint), the tool and
# the example templates and documents.
include(CMakePackageConfigHelpers)

set(IP_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/invoiceprint)
set(IP_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Each piece belongs to one of the packages (cmake/Packaging.cmake): lib the shared library,
# dev what a host builds against, tool the command-line host with its examples.
install(TARGETS invoiceprint EXPORT invoiceprintTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/invoiceprint
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev FILES_MATCHING PATTERN "*.h")

install(EXPORT invoiceprintTargets NAMESPACE invoiceprint:: DESTINATION ${IP_CMAKE_PACKAGE_DIR} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/invoiceprintConfig.cmake.in
  ${PROJECT_BINARY_DIR}/invoiceprintConfig.cmake INSTALL_DESTINATION ${IP_CMAKE_PACKAGE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/invoiceprintConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/invoiceprintConfig.cmake ${PROJECT_BINARY_DIR}/invoiceprintConfigVersion.cmake
  DESTINATION ${IP_CMAKE_PACKAGE_DIR} COMPONENT dev)

# The .pc file finds its prefix from where it lies, so an installation may be moved or made with
# cmake --install --prefix.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(IP_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  string(REGEX REPLACE "[^/]+" ".." IP_PC_UP "${IP_PKGCONFIG_DIR}")
  set(IP_PC_PREFIX "\${pcfiledir}/${IP_PC_UP}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/invoiceprint.pc.in ${PROJECT_BINARY_DIR}/invoiceprint.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/invoiceprint.pc DESTINATION ${IP_PKGCONFIG_DIR} COMPONENT dev)

if(TARGET invoice-print)
  install(TARGETS invoice-print RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
endif()

file(GLOB IP_EXAMPLE_FILES ${PROJECT_SOURCE_DIR}/examples/*.ini ${PROJECT_SOURCE_DIR}/examples/*.json)
install(FILES ${IP_EXAMPLE_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/invoiceprint COMPONENT tool)
# The host examples with the header the C++ one includes, so they build where they are installed.
install(FILES ${PROJECT_SOURCE_DIR}/examples/minimal_host.cpp ${PROJECT_SOURCE_DIR}/examples/LibraryNextTo.h
  ${PROJECT_SOURCE_DIR}/examples/c_host.c ${PROJECT_SOURCE_DIR}/examples/python_host.py
  DESTINATION ${CMAKE_INSTALL_DATADIR}/invoiceprint COMPONENT dev)
