# Configures the project afresh, without the tests, once per row, with JAVA_HOME and the
# javac on the PATH arranged as the row says, and checks which JDK it chose (or that it
# refused). JDK is the JDK 17 of the build running this check.
# Run as: cmake -DSOURCE_DIR=<repo> -DWORK_DIR=<scratch folder> -DJDK=<folder>
#               -DGENERATOR=<name> -DC_COMPILER=<path> -DCXX_COMPILER=<path> -P check_jdk_choice.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(REAL_PATH ${JDK} jdk)
# The two folders as they appear inside the expected lines' regular expressions.
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" jdk_re "${jdk}")
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" work_re "${WORK_DIR}")

# A javac on the PATH that is a link to JDK 17's: the JDK is found behind the link.
file(MAKE_DIRECTORY ${WORK_DIR}/link-to-17)
file(CREATE_LINK ${jdk}/bin/javac ${WORK_DIR}/link-to-17/javac SYMBOLIC)
# A JDK 11 first on the PATH, as when another JDK is the default: it is passed over.
set(jdk11 ${WORK_DIR}/jdk-11)
file(WRITE ${jdk11}/release "JAVA_VERSION=\"11.0.2\"\n")
file(WRITE ${jdk11}/include/jni.h "")
file(WRITE ${jdk11}/bin/javac "#!/bin/sh\necho javac 11.0.2\n")
file(CHMOD ${jdk11}/bin/javac PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# name | configures or refuses | PATH prefix | JAVA_HOME ("-": unset) | expected output (a
# regular expression)
set(rows
  "javac_link_on_path|configures|${WORK_DIR}/link-to-17|-|JDK: ${jdk_re} \\(the javac on the PATH\\)"
  "jdk11_first_on_path|configures|${jdk11}/bin|-|JDK: /usr/lib/jvm/java-17-openjdk-[^ ]+ \\(Debian's JDK 17\\)"
  "java_home_wins_over_path|configures|${jdk11}/bin|${jdk}|JDK: ${jdk_re} \\(JAVA_HOME in the environment\\)"
  "java_home_not_a_folder|refuses|${jdk11}/bin|${WORK_DIR}/none|JAVA_HOME is ${work_re}/none, which is not a folder")

set(failures "")
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 outcome)
  list(GET fields 2 path_prefix)
  list(GET fields 3 java_home)
  list(GET fields 4 expected)
  if(java_home STREQUAL "-")
    set(java_home_env --unset=JAVA_HOME)
  else()
    set(java_home_env JAVA_HOME=${java_home})
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${java_home_env} "PATH=${path_prefix}:$ENV{PATH}"
            ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/${name} -G ${GENERATOR}
            -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
            -DTOUCHMGR_BUILD_TESTS=OFF
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
  string(REGEX REPLACE "\n *" " " said "${out}${err}")  # CMake wraps error messages
  if(NOT said MATCHES "${expected}")
    string(APPEND failures "${name}: no line matching \"${expected}\" in:\n${out}${err}\n")
  elseif(outcome STREQUAL "refuses" AND result EQUAL 0)
    string(APPEND failures "${name}: the configure succeeded\n")
  elseif(outcome STREQUAL "configures" AND NOT result EQUAL 0)
    string(APPEND failures "${name}: the configure failed:\n${out}${err}\n")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
