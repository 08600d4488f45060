# cpack -> invoiceprint-<version>-win32.zip / -win64.zip: the DLL, the headers, the import
# libraries and the .def file, the example templates and documents, the two host examples and
# README-Windows.txt, all at the top level except the headers and lib/, so the examples find the
# DLL beside them.
# lib/: the import libraries (invoiceprint.lib for MSVC, libinvoiceprint.dll.a for mingw) and
# the .def file they were made from.
install(TARGETS invoiceprint RUNTIME DESTINATION . LIBRARY DESTINATION . ARCHIVE DESTINATION lib)
install(FILES ${IP_MSVC_IMPORT_LIB} ${IP_DEF_FILE} DESTINATION lib)
install(TARGETS minimal_host invoice_host RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/include/invoiceprint/InvoicePrint.h
  ${PROJECT_SOURCE_DIR}/include/invoiceprint/InvoicePrintRules.h
  ${PROJECT_SOURCE_DIR}/include/invoiceprint/invoiceprint.h DESTINATION include/invoiceprint)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-Windows.txt DESTINATION .)
file(GLOB IP_EXAMPLE_FILES ${PROJECT_SOURCE_DIR}/examples/*.ini ${PROJECT_SOURCE_DIR}/examples/*.json)
install(FILES ${IP_EXAMPLE_FILES} DESTINATION examples)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME invoiceprint)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME ${INVOICEPRINT_WINDOWS_ARCH})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The DLL and programs without their debugging information.
set(CPACK_STRIP_FILES ON)
include(CPack)
