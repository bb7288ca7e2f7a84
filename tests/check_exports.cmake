# Fails unless the library's dynamic symbol table defines exactly the expected names:
# the load hook and the context class's constructors, destructors, vtable and callback.
# Run as: cmake -DNM=<nm> -DLIBRARY=<path> -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY}
                OUTPUT_VARIABLE table RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()

string(REPLACE "\n" ";" rows "${table}")
set(exported)
foreach(row IN LISTS rows)
  if(row MATCHES "^([^ ]+) ")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()
list(REMOVE_DUPLICATES exported)
list(SORT exported)

set(context _ZN8orvaLume22JNITouchManagerContext)
set(expected
  JNI_OnLoad
  ${context}15gestureCallbackEPKNS_19ITouchManagerClient11GestureDataEPv
  ${context}C1EP7JNIEnv_P8_jobjectP7_jclass
  ${context}C2EP7JNIEnv_P8_jobjectP7_jclass
  ${context}D0Ev
  ${context}D1Ev
  ${context}D2Ev
  _ZTVN8orvaLume22JNITouchManagerContextE)
list(SORT expected)

if(NOT exported STREQUAL expected)
  list(JOIN exported "\n  " got)
  list(JOIN expected "\n  " want)
  message(FATAL_ERROR "Exported symbols differ.\nExported:\n  ${got}\nExpected:\n  ${want}")
endif()
message(STATUS "Exports are exactly the expected symbols")
