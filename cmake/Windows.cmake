# The Windows build: invoiceprint.dll from the same sources as libinvoiceprint.so, with the
# platform layer of src/platform/windows/ in place of the POSIX one, the host examples as .exe,
# the Windows tests run under Wine, and the zip package. Included by the top-level CMakeLists.txt
# when the toolchain targets Windows (cmake/toolchains/mingw-*.cmake), with the library's sources
# (IP_SOURCES) and the platform's (IP_PLATFORM_SOURCES, here the Windows back end's) chosen there.

add_library(invoiceprint_objects OBJECT ${IP_SOURCES} ${IP_PLATFORM_SOURCES})
target_include_directories(invoiceprint_objects
  PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
# The export list is the .def file's; the ELF visibility attributes mean nothing here.
target_compile_options(invoiceprint_objects PRIVATE ${IP_WARNINGS} -Wno-attributes)
target_compile_definitions(invoiceprint_objects PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601
  PRIVATE "INVOICEPRINT_EXPORT=__declspec(dllexport)")

add_library(invoiceprint_static STATIC $<TARGET_OBJECTS:invoiceprint_objects>)
target_link_libraries(invoiceprint_static PUBLIC invoiceprint_objects)

# invoiceprint.dll, no "lib" prefix. A host loads it with LoadLibrary or links an import library:
# the linker's libinvoiceprint.dll.a for mingw, and invoiceprint.lib for MSVC, made by dlltool
# from the same .def file (undecorated names; on 32-bit the C interface is __cdecl).
set(IP_DEF_FILE ${PROJECT_SOURCE_DIR}/src/api/invoiceprint.def)
add_library(invoiceprint SHARED $<TARGET_OBJECTS:invoiceprint_objects> ${IP_DEF_FILE})
set_target_properties(invoiceprint PROPERTIES PREFIX "" OUTPUT_NAME invoiceprint
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
find_program(IP_DLLTOOL NAMES ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-dlltool REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(IP_DLLTOOL_MACHINE i386:x86-64)
else()
  set(IP_DLLTOOL_MACHINE i386)
endif()
set(IP_MSVC_IMPORT_LIB ${CMAKE_BINARY_DIR}/lib/invoiceprint.lib)
add_custom_command(OUTPUT ${IP_MSVC_IMPORT_LIB}
  COMMAND ${IP_DLLTOOL} -m ${IP_DLLTOOL_MACHINE} -d ${IP_DEF_FILE} -D invoiceprint.dll -l ${IP_MSVC_IMPORT_LIB}
  DEPENDS ${IP_DEF_FILE} VERBATIM)
add_custom_target(invoiceprint_msvc_import_lib ALL DEPENDS ${IP_MSVC_IMPORT_LIB})
target_link_options(invoiceprint PRIVATE -static -Wl,--no-undefined)
# Winsock and the print spooler: system DLLs, like KERNEL32 and USER32.
target_link_libraries(invoiceprint PRIVATE ws2_32 winspool)
target_link_libraries(invoiceprint_static PUBLIC ws2_32 winspool)

# Windows programs run under Wine, in the tests' own prefix (tests/windows/wine-run.sh). Set
# before any program is defined: each takes its emulator when it is made.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(IP_WINE_LOADER /usr/lib/wine/wine64)
else()
  set(IP_WINE_LOADER /usr/lib/wine/wine)
endif()
set(IP_WINE_STATE ${CMAKE_BINARY_DIR}/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/windows/wine-run.sh ${IP_WINE_STATE} ${IP_WINE_LOADER})

# The host examples, unchanged: a small dlfcn.h over LoadLibrary stands in for the system's.
foreach(example minimal_host invoice_host)
  add_executable(${example} ${PROJECT_SOURCE_DIR}/examples/${example}.cpp)
  target_include_directories(${example} PRIVATE ${PROJECT_SOURCE_DIR}/examples/windows ${PROJECT_SOURCE_DIR}/include)
  target_compile_definitions(${example} PRIVATE INVOICEPRINT_EXAMPLE_LIBRARY="invoiceprint.dll")
  target_compile_options(${example} PRIVATE ${IP_WARNINGS})
  set_target_properties(${example} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  add_dependencies(${example} invoiceprint)
endforeach()

# The README's C host, linked with the MSVC import library (invoiceprint.lib): the one a 32-bit
# MSVC host links, with the C interface's __cdecl names decorated as MSVC decorates them.
add_executable(c_host ${PROJECT_SOURCE_DIR}/examples/c_host.c)
set_target_properties(c_host PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
target_include_directories(c_host PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_compile_options(c_host PRIVATE ${IP_WARNINGS})
target_link_libraries(c_host PRIVATE ${IP_MSVC_IMPORT_LIB})
add_dependencies(c_host invoiceprint invoiceprint_msvc_import_lib)

if(INVOICEPRINT_BUILD_TESTS)
  enable_testing()
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/support ${CMAKE_BINARY_DIR}/tests/support)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/windows ${CMAKE_BINARY_DIR}/tests)
endif()

include(${PROJECT_SOURCE_DIR}/cmake/WindowsPackage.cmake)
