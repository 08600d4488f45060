# Debian packages made by the project's own build with cpack:
#   libinvoiceprint1      the shared library with its SONAME
#   libinvoiceprint-dev   headers, the .pc file, the CMake package, the unversioned link, the
#                         host example and libinvoiceprint(3)
#   invoice-print         the tool, its man pages, bash completion, the example templates and
#                         documents
#   python3-invoiceprint  the Python package over the C interface
# scripts/build-debs.sh configures a release build for /usr with Debian's hardening flags and
# runs cpack; Depends are computed from the binaries by dpkg-shlibdeps.
set(IP_DEB_DOC ${CMAKE_INSTALL_DATADIR}/doc)
set(IP_DEB_CHANGELOG ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${IP_DEB_CHANGELOG}
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/deb/changelog > ${IP_DEB_CHANGELOG}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/deb/changelog VERBATIM)
add_custom_target(deb_changelog ALL DEPENDS ${IP_DEB_CHANGELOG})

foreach(pair "lib;libinvoiceprint1" "dev;libinvoiceprint-dev" "tool;invoice-print" "python;python3-invoiceprint")
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/deb/copyright ${IP_DEB_CHANGELOG}
    DESTINATION ${IP_DEB_DOC}/${package} COMPONENT ${component})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/completions/invoice-print.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME invoice-print COMPONENT tool)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME invoiceprint)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "invoiceprint developers <invoiceprint@example.org>")
set(CPACK_PACKAGE_VENDOR "invoiceprint developers")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://invoiceprint.example.org/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL lib dev tool python)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(IP_DEB_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")

set(CPACK_DEBIAN_LIB_PACKAGE_NAME libinvoiceprint1)
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
# The shlibs file tells dpkg-shlibdeps of the programs built against the library which package
# to depend on; ldconfig runs by trigger, as Debian's own libraries do.
configure_file(${PROJECT_SOURCE_DIR}/packaging/deb/shlibs.in ${PROJECT_BINARY_DIR}/packaging/shlibs @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/deb/triggers ${PROJECT_BINARY_DIR}/packaging/triggers COPYONLY)
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/shlibs ${PROJECT_BINARY_DIR}/packaging/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_LIB_DESCRIPTION "Chinese tax invoice printing on ESC/POS bill printers
libinvoiceprint lays Chinese tax invoices and invoice summary reports out on
the pre-printed or blank forms described by GBK print templates, and sends
them to ESC/POS bill printers on serial ports or byte-stream devices.
.
This package holds the shared library that invoicing programs load.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libinvoiceprint-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libinvoiceprint1 (= ${IP_DEB_VERSION})")
set(CPACK_COMPONENT_DEV_DESCRIPTION "Chinese tax invoice printing - development files
libinvoiceprint lays Chinese tax invoices and invoice summary reports out on
the pre-printed or blank forms described by GBK print templates, and sends
them to ESC/POS bill printers on serial ports or byte-stream devices.
.
This package holds the host's header, the pkg-config file, the CMake package
and an example host.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME invoice-print)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
# The tool loads the library with dlopen, so dpkg-shlibdeps cannot see that dependency; the
# viewer draws with WenQuanYi Zen Hei.
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "libinvoiceprint1 (= ${IP_DEB_VERSION}), fonts-wqy-zenhei")
set(CPACK_COMPONENT_TOOL_DESCRIPTION "print, check and view Chinese tax invoices
invoice-print prints tax invoices and summary reports through libinvoiceprint
from UTF-8 JSON documents, checks an invoice's items against the tax limits
and the form, drives a bill printer for setting it up, shows what a capture
of the printer's byte stream would print, and explains what is wrong with a
print template.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-invoiceprint)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# The package finds the library by its place in the multiarch directory, so it is built for one
# architecture like the library.
configure_file(${PROJECT_SOURCE_DIR}/packaging/deb/python-postinst ${PROJECT_BINARY_DIR}/packaging/python/postinst COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/deb/python-prerm ${PROJECT_BINARY_DIR}/packaging/python/prerm COPYONLY)
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/python/postinst
  ${PROJECT_BINARY_DIR}/packaging/python/prerm)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "libinvoiceprint1 (= ${IP_DEB_VERSION}), python3:any")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "Chinese tax invoice printing - Python 3 package
The invoiceprint package drives libinvoiceprint from Python through its C
interface: a context-managed printer, documents built from dicts and lists of
str, check results with the items that close an invoice, exceptions with the
library's own texts, and operator-message and progress handlers as callables.")

include(CPack)
