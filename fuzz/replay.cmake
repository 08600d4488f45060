# The corpus replay: every fuzz target built with the normal compiler and a main that feeds it
# each committed corpus file once, registered as a test (label "fuzz"). The libFuzzer build
# (fuzz/CMakeLists.txt) replaces this with the fuzzers themselves.
if(INVOICEPRINT_BUILD_FUZZ OR NOT INVOICEPRINT_BUILD_TESTS)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/FuzzTargets.cmake)

add_library(ip_fuzz_replay_main OBJECT ${CMAKE_CURRENT_LIST_DIR}/ReplayMain.cpp)
target_compile_options(ip_fuzz_replay_main PRIVATE ${IP_WARNINGS})

foreach(name ${IP_FUZZ_TARGETS})
  add_executable(fuzz_replay_${name} ${IP_FUZZ_${name}_SOURCE} $<TARGET_OBJECTS:ip_fuzz_replay_main>)
  target_link_libraries(fuzz_replay_${name} PRIVATE invoiceprint_testing ${IP_FUZZ_${name}_LIBS})
  target_include_directories(fuzz_replay_${name} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_compile_options(fuzz_replay_${name} PRIVATE ${IP_WARNINGS})
  add_test(NAME fuzz_replay.${name}
           COMMAND fuzz_replay_${name} ${CMAKE_CURRENT_LIST_DIR}/corpus/${name})
  set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endforeach()
