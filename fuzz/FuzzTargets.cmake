# The fuzz targets, one per kind of input, shared by the libFuzzer build (CMakeLists.txt) and the
# corpus replay of the normal build (replay.cmake). Target <name> is built from <Source>.cpp, runs
# over fuzz/corpus/<name>/ and uses fuzz/dict/<name>.dict. A target is declared only when its
# source exists and the tool library it needs (if any) is part of this build.
set(IP_FUZZ_TARGETS)
set(IP_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

# ip_fuzz_target(<name> <Source> [link libraries...])
function(ip_fuzz_target name source)
  if(NOT EXISTS ${IP_FUZZ_DIR}/${source}.cpp)
    return()
  endif()
  foreach(lib ${ARGN})
    if(NOT TARGET ${lib})
      return()
    endif()
  endforeach()
  set(IP_FUZZ_TARGETS ${IP_FUZZ_TARGETS} ${name} PARENT_SCOPE)
  set(IP_FUZZ_${name}_SOURCE ${IP_FUZZ_DIR}/${source}.cpp PARENT_SCOPE)
  set(IP_FUZZ_${name}_LIBS ${ARGN} PARENT_SCOPE)
endfunction()

ip_fuzz_target(template_load TemplateLoadFuzzer)
ip_fuzz_target(hex_bytes HexBytesFuzzer)
ip_fuzz_target(invoice_page InvoicePageFuzzer)
ip_fuzz_target(summary_page SummaryPageFuzzer)
ip_fuzz_target(viewer_decoder ViewerDecoderFuzzer ip_viewer)
ip_fuzz_target(tool_json ToolJsonFuzzer ip_tool)
