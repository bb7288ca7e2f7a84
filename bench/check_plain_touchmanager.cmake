# The benchmark's plain TouchManager (plain_touchmanager.cmake) is made from java/src's as it is,
# and its making fails, naming what it missed, on copies of it in which a check of the
# observer, or the observer's declaration, is not in the shape that it takes out.
# Run as: cmake -DSOURCE=.../TouchManager.java -DWORK_DIR=... -DSCRIPT=.../plain_touchmanager.cmake
#         -P check_plain_touchmanager.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(READ ${SOURCE} real)

# Makes the plain class from text; in ok whether that worked, in out what it printed, on one
# line.
function(make_plain name text ok out)
  file(WRITE ${WORK_DIR}/${name}.java "${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${WORK_DIR}/${name}.java
                          -DOUTPUT=${WORK_DIR}/${name}.plain.java -P ${SCRIPT}
                  RESULT_VARIABLE status OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
  if(status EQUAL 0)
    set(${ok} TRUE PARENT_SCOPE)
  else()
    set(${ok} FALSE PARENT_SCOPE)
  endif()
  # CMake wraps a message's lines: one space for each run of blanks.
  string(REGEX REPLACE "[ \n]+" " " printed "${printed}")
  set(${out} "${printed}" PARENT_SCOPE)
endfunction()

make_plain(as_it_is "${real}" ok printed)
if(NOT ok)
  message(FATAL_ERROR "java/src's TouchManager as it is: ${printed}")
endif()
file(READ ${WORK_DIR}/as_it_is.plain.java plain)
if(plain MATCHES "sObserver")
  message(FATAL_ERROR "the plain TouchManager still holds sObserver")
endif()

# One check written otherwise: the observer is left, and named.
string(FIND "${real}" "if (sObserver != null) {" first)
if(first LESS 0)
  message(FATAL_ERROR "java/src's TouchManager holds no check of the observer")
endif()
string(SUBSTRING "${real}" 0 ${first} before)
math(EXPR rest "${first} + 24")
string(SUBSTRING "${real}" ${rest} -1 after)
make_plain(other_check "${before}if (null != sObserver) {${after}" ok printed)
if(ok OR NOT printed MATCHES "still names the observer" OR NOT printed MATCHES "null != sObserver")
  message(FATAL_ERROR "a check written otherwise was not named:\n${printed}")
endif()

# The declaration renamed: none found.
string(REPLACE "TouchManagerObserver sObserver =" "TouchManagerObserver sWatcher =" renamed
       "${real}")
make_plain(renamed "${renamed}" ok printed)
if(ok OR NOT printed MATCHES "0 declarations of")
  message(FATAL_ERROR "a renamed declaration was not named:\n${printed}")
endif()

# No check at all in the shape: none found.
string(REPLACE "if (sObserver != null) {" "if (sObserver instanceof Object) {" none "${real}")
make_plain(no_check "${none}" ok printed)
if(ok OR NOT printed MATCHES "no \"if \\(sObserver != null\\)")
  message(FATAL_ERROR "a source without a check in the shape was not named:\n${printed}")
endif()
