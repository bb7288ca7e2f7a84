# Fails if a library or program of the build tree has a run path with an empty entry: the
# loader takes one (a leading or trailing ':', or '::') as the current directory, so a
# process started elsewhere could load a library of that name from wherever it runs.
# Run as: cmake -DREADELF=<readelf> -DBUILD_DIR=<build tree> -P check_run_paths.cmake
file(GLOB_RECURSE binaries LIST_DIRECTORIES false ${BUILD_DIR}/lib/*.so ${BUILD_DIR}/bin/*)
if(NOT binaries)
  message(FATAL_ERROR "No libraries or programs under ${BUILD_DIR}/lib and ${BUILD_DIR}/bin")
endif()

set(checked 0)
set(bad)
foreach(binary IN LISTS binaries)
  execute_process(COMMAND ${READELF} -d ${binary} OUTPUT_VARIABLE dynamic
                  RESULT_VARIABLE result ERROR_QUIET)
  if(NOT result EQUAL 0)
    continue()  # not an ELF file
  endif()
  string(REGEX MATCHALL "Library (runpath|rpath): \\[[^]\n]*\\]" entries "${dynamic}")
  foreach(entry IN LISTS entries)
    math(EXPR checked "${checked} + 1")
    string(REGEX REPLACE "^Library (runpath|rpath): \\[(.*)\\]$" "\\2" path "${entry}")
    if(path STREQUAL "" OR path MATCHES "^:|:$|::")
      file(RELATIVE_PATH name ${BUILD_DIR} ${binary})
      list(APPEND bad "${name}: ${path}")
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "No run path found under ${BUILD_DIR}: the check read nothing")
endif()
if(bad)
  list(JOIN bad "\n  " lines)
  message(FATAL_ERROR "Run paths with an empty entry:\n  ${lines}")
endif()
message(STATUS "${checked} run paths, none with an empty entry")
