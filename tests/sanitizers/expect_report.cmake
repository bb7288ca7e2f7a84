# Runs the command after "--" and passes only if it fails (a non-zero status) with a
# sanitizer's report matching REPORT whose text from there on names FRAME, the faulting
# native function (or each of several texts, '|'-separated), and VM_FRAME, by default the
# VM's library: the VM's frames stand in the stack, and the suppressions did not hide it.
# An empty VM_FRAME leaves that out, for a fault whose stack is all this build's.
#   cmake -DREPORT=<regex> -DFRAME=<text>[|<text>...] [-DVM_FRAME=<text>]
#         -P expect_report.cmake -- <command> [args...]
include(${CMAKE_CURRENT_LIST_DIR}/../command_after_separator.cmake)
if(NOT command OR NOT DEFINED REPORT OR NOT DEFINED FRAME)
  message(FATAL_ERROR "usage: cmake -DREPORT=<regex> -DFRAME=<text>[|<text>...] -P expect_report.cmake -- <command>")
endif()

execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(status EQUAL 0)
  message(FATAL_ERROR "the run succeeded; it must fail with the report")
endif()
string(REGEX MATCH "${REPORT}.*" report "${out}")
if(report STREQUAL "")
  message(FATAL_ERROR "the run failed (${status}) without a report matching: ${REPORT}")
endif()
if(NOT DEFINED VM_FRAME)
  set(VM_FRAME libjvm.so)
endif()
string(REPLACE "|" ";" frames "${FRAME}")
foreach(expected IN LISTS frames VM_FRAME)
  string(FIND "${report}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the report does not name ${expected}")
  endif()
endforeach()
message("reported, and the run failed with status ${status}")
