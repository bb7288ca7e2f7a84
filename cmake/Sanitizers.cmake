# TOUCHMGR_SANITIZE builds everything of this project (bridge, host stand-ins, simulated
# client, tests and benchmark) with the sanitizers named, and gives every test the runtime
# options that the sanitizers need inside a Java VM. Empty: no sanitizers.
set(TOUCHMGR_SANITIZE "" CACHE STRING
    "Sanitizers for the whole build: empty, \"address;undefined\" or \"thread\"")
set_property(CACHE TOUCHMGR_SANITIZE PROPERTY STRINGS "" "address;undefined" "thread")

# TOUCHMGR_FUZZ builds the fuzz target (tests/fuzz); it needs clang and
# TOUCHMGR_SANITIZE="address;undefined".
option(TOUCHMGR_FUZZ "Build the libFuzzer target (clang, with address;undefined)")
if(TOUCHMGR_FUZZ AND NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND
                          TOUCHMGR_SANITIZE STREQUAL "address;undefined"))
  message(FATAL_ERROR "TOUCHMGR_FUZZ needs clang and TOUCHMGR_SANITIZE=\"address;undefined\"")
endif()

# The sanitizers' runtime options, as VAR=value entries (see below); empty without them.
set(TOUCHMGR_SANITIZER_ENV "")

if(TOUCHMGR_SANITIZE STREQUAL "")
  return()
elseif(TOUCHMGR_SANITIZE STREQUAL "address;undefined")
  set(sanitizer_runtime asan)
elseif(TOUCHMGR_SANITIZE STREQUAL "thread")
  set(sanitizer_runtime tsan)
else()
  message(FATAL_ERROR "TOUCHMGR_SANITIZE: \"${TOUCHMGR_SANITIZE}\" is not one of \"\", "
                      "\"address;undefined\" or \"thread\"")
endif()

list(JOIN TOUCHMGR_SANITIZE "," sanitizers)
# UBSan ends the process at its first finding instead of going on. The bridge is built
# without RTTI, so its classes have no type info for the vptr check to link against in any
# code that uses them. Frame pointers keep the stacks of the sanitizers' fast unwinder whole.
add_compile_options(-fsanitize=${sanitizers} -fno-sanitize-recover=all -fno-sanitize=vptr
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=${sanitizers})
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # GCC links every shared library against the runtime; clang only so asked, and the
  # bridge links with --no-undefined. The runtime lives in clang's own folder.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
                  OUTPUT_VARIABLE clang_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
  add_link_options(-shared-libsan -Wl,-rpath,${clang_runtime_dir})
endif()

# The runtime options of every process of this build. None concerns signals: the VM
# installs its handlers after the sanitizer runtime has and, for a fault that is not its
# own, calls the handler it found, so a SIGSEGV of our code still ends in the sanitizer's
# report.
set(suppressions ${PROJECT_SOURCE_DIR}/tests/sanitizers)
if(sanitizer_runtime STREQUAL "asan")
  # detect_leaks: LeakSanitizer is on by default on x86_64 only; asked for, it stays on.
  # intercept_tls_get_addr=0: ASan's record of dynamic TLS, taken from __tls_get_addr, holds
  # a bogus range for the threads of a VM that java has dlopen'ed, and the leak check
  # faults reading it; static TLS, where the VM keeps its thread-locals then, is scanned still.
  # print_suppressions=0: the table of suppressions used stays out of a program's output,
  # which tests compare. print_stacktrace: UBSan reports the stack, not only the line; fast_unwind_on_fatal: the
  # unwinder that follows frame pointers, since the unwind tables end at the first frame of
  # the VM's interpreter.
  set(sanitizer_env
      "ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0"
      "LSAN_OPTIONS=suppressions=${suppressions}/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:fast_unwind_on_fatal=1")
else()
  set(sanitizer_env "TSAN_OPTIONS=suppressions=${suppressions}/tsan.supp")
endif()

# Every test that runs a program of this build needs them. A test added with add_test
# gets them where it is added:
#   set_tests_properties(name PROPERTIES ENVIRONMENT "${TOUCHMGR_SANITIZER_ENV}")
set(TOUCHMGR_SANITIZER_ENV ${sanitizer_env})

# A launched `java` is not built with the sanitizers, so their runtime must come first in
# it, preloaded, before anything that this build made is loaded.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(sanitizer_runtime_path
      ${clang_runtime_dir}/libclang_rt.${sanitizer_runtime}-${CMAKE_SYSTEM_PROCESSOR}.so)
else()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${sanitizer_runtime}.so
                  OUTPUT_VARIABLE sanitizer_runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(NOT IS_ABSOLUTE "${sanitizer_runtime_path}" OR NOT EXISTS "${sanitizer_runtime_path}")
  message(FATAL_ERROR "The sanitizer runtime was not found: ${sanitizer_runtime_path}")
endif()
# The C++ runtime comes right after it: java loads it only with the VM, after the
# sanitizer has looked for the functions that it intercepts, and a C++ throw then fails
# the runtime's check that it found __cxa_throw.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
                OUTPUT_VARIABLE cxx_runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(cxx_runtime_path "${cxx_runtime_path}" REALPATH)
set(TOUCHMGR_JAVA_LAUNCH_ENV "LD_PRELOAD=${sanitizer_runtime_path}:${cxx_runtime_path}"
                             ${sanitizer_env} ${TOUCHMGR_JAVA_LAUNCH_ENV})

# The tests that gtest_discover_tests finds get them here, in every directory once all are
# read. Their names exist only when CTest runs, so a CTest include file, read after the
# discovery's, sets them. ENVIRONMENT_MODIFICATION leaves a test's own ENVIRONMENT alone.
# Each also gets its binary's name as its label, so that a run can pick binaries
# (ctest -L '^gesture_tests$').
function(touchmgr_apply_sanitizer_env directory)
  set(modification "")
  foreach(entry IN LISTS sanitizer_env)
    string(REGEX REPLACE "^([^=]+)=(.*)$" "\\1=set:\\2" entry "${entry}")
    list(APPEND modification "${entry}")
  endforeach()
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  set(script "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    string(APPEND script "if(DEFINED ${target}_TESTS)\n")
    string(APPEND script "  set_tests_properties(\${${target}_TESTS}\n")
    string(APPEND script "    PROPERTIES ENVIRONMENT_MODIFICATION [==[${modification}]==]\n")
    string(APPEND script "               LABELS ${target})\n")
    string(APPEND script "endif()\n")
  endforeach()
  get_property(binary_dir DIRECTORY ${directory} PROPERTY BINARY_DIR)
  file(WRITE ${binary_dir}/sanitizer_env.cmake "${script}")
  set_property(DIRECTORY ${directory} APPEND PROPERTY TEST_INCLUDE_FILES
                                                     ${binary_dir}/sanitizer_env.cmake)

  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    touchmgr_apply_sanitizer_env(${subdirectory})
  endforeach()
endfunction()
cmake_language(DEFER CALL touchmgr_apply_sanitizer_env ${PROJECT_SOURCE_DIR})
