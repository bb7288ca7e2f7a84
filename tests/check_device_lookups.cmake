# Fails if the device's touchmanager looks anything up on an app's class loader (any of its
# classes names ServiceLoader, Class.forName or a ClassLoader), and unless the host's jar does
# (its binding's ServiceLoader), so that the check is seen to find what it looks for.
# Run as: cmake -DJAR_TOOL=jar -DJAVAP=javap -DDEVICE_JAR=... -DHOST_JAR=... -P check_device_lookups.cmake
set(lookups "java/util/ServiceLoader|java/lang/Class\\.forName|java/lang/ClassLoader")

# The disassembly of every class of jar, into var.
function(disassembly jar var)
  execute_process(COMMAND ${JAR_TOOL} tf ${jar} OUTPUT_VARIABLE entries RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot list ${jar}")
  endif()
  string(REGEX MATCHALL "[^\n]+\\.class" classes "${entries}")
  if(NOT classes)
    message(FATAL_ERROR "${jar} holds no class")
  endif()
  list(TRANSFORM classes REPLACE "\\.class$" "")
  execute_process(COMMAND ${JAVAP} -c -p -constants -classpath ${jar} ${classes}
                  OUTPUT_VARIABLE code RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "javap failed on ${jar}")
  endif()
  set(${var} "${code}" PARENT_SCOPE)
endfunction()

disassembly(${DEVICE_JAR} device)
string(REGEX MATCHALL "[^\n]*(${lookups})[^\n]*" found "${device}")
if(found)
  list(JOIN found "\n" found)
  message(FATAL_ERROR "The device's touchmanager (${DEVICE_JAR}) looks up on the app's class "
                      "loader:\n${found}")
endif()
disassembly(${HOST_JAR} host)
if(NOT host MATCHES "java/util/ServiceLoader")
  message(FATAL_ERROR "The host's touchmanager (${HOST_JAR}) names no ServiceLoader: the check "
                      "would not see a look-up")
endif()
