# Runs the command after "--" RUNS times and passes only if every run ends with STATUS, the
# status that the program exits with: a crash, a hang past TIMEOUT seconds or another status
# in any run fails, naming the run and what it printed.
#   cmake -DRUNS=<n> -DSTATUS=<status> -DTIMEOUT=<s> -P repeat_exit_status.cmake -- <command>
include(${CMAKE_CURRENT_LIST_DIR}/command_after_separator.cmake)
if(NOT command OR NOT DEFINED RUNS OR NOT DEFINED STATUS OR NOT DEFINED TIMEOUT)
  message(FATAL_ERROR "usage: cmake -DRUNS=<n> -DSTATUS=<status> -DTIMEOUT=<s> -P repeat_exit_status.cmake -- <command>")
endif()

foreach(run RANGE 1 ${RUNS})
  execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out TIMEOUT ${TIMEOUT})
  if(NOT status STREQUAL "${STATUS}")
    message(FATAL_ERROR "run ${run} of ${RUNS} ended with \"${status}\", not ${STATUS}:\n${out}")
  endif()
endforeach()
message("${RUNS} runs, each ended with ${STATUS}")
