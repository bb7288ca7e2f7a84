# Writes OUTPUT, the delivery benchmark's floor for the device's TouchManager: SOURCE (java/src's
# TouchManager) without the observer's checks, made from it at build time so that it never falls
# out of step. It takes out the declaration of sObserver (with the comment lines just before
# it) and every block "if (sObserver != null) { ... }" without braces inside, and fails, loudly,
# when it finds no such declaration or block, or when anything of the observer is left.
# Run as: cmake -DSOURCE=.../TouchManager.java -DOUTPUT=.../TouchManager.java -P plain_touchmanager.cmake
file(READ ${SOURCE} text)

# Replaces what pattern matches with nothing; in var, how many matches there were. The count
# goes through a mark, since the matched Java text holds semicolons, which split CMake's lists.
function(take_out pattern var)
  string(REGEX REPLACE "${pattern}" "\n@TAKEN_OUT@" marked "${text}")
  string(REGEX MATCHALL "@TAKEN_OUT@" marks "${marked}")
  list(LENGTH marks count)
  string(REPLACE "\n@TAKEN_OUT@" "" plain "${marked}")
  set(text "${plain}" PARENT_SCOPE)
  set(${var} ${count} PARENT_SCOPE)
endfunction()

take_out("\n(    //[^\n]*\n)*    private static final TouchManagerObserver sObserver = [^;\n]*;"
         declarations)
take_out("\n *if \\(sObserver != null\\) {[^{}]*}" checks)
if(NOT declarations EQUAL 1)
  message(FATAL_ERROR "${SOURCE}: ${declarations} declarations of \"private static final "
                      "TouchManagerObserver sObserver = ...;\" where the benchmark's plain "
                      "TouchManager takes out one: mend bench/plain_touchmanager.cmake")
endif()
if(checks EQUAL 0)
  message(FATAL_ERROR "${SOURCE}: no \"if (sObserver != null) { ... }\" left to take out for "
                      "the benchmark's plain TouchManager: mend bench/plain_touchmanager.cmake")
endif()
# The lines left that name it, their semicolons kept from splitting the list.
string(REPLACE ";" "@SEMICOLON@" escaped "${text}")
string(REGEX MATCHALL "[^\n]*(sObserver|TouchManagerObserver)[^\n]*" left "${escaped}")
if(left)
  list(JOIN left "\n" left)
  string(REPLACE "@SEMICOLON@" ";" left "${left}")
  message(FATAL_ERROR "${SOURCE}: the benchmark's plain TouchManager still names the observer "
                      "where it is not \"if (sObserver != null) { ... }\" without braces inside "
                      "(mend bench/plain_touchmanager.cmake, or write the check so):\n${left}")
endif()

file(WRITE ${OUTPUT}
     "// Made by bench/plain_touchmanager.cmake from ${SOURCE}, without its "
     "${checks} checks of the observer: do not edit.\n${text}")
message(STATUS "The benchmark's plain TouchManager: ${checks} checks of the observer taken out")
