# Run at build time (cmake -P): packs the kit's native libraries for one platform into the
# natives' jar, with every library they need beyond the C library and the C++ runtime, taken
# from the build machine's packages, so that loading them needs no system package.
#   -DOUTPUT=jar -DSTAGE=dir -DPLATFORM=linux-ARCH -DLIBRARIES=ours|... -DSEARCH=dirs|...
#   -DREADELF=readelf -DCHRPATH=chrpath -DJAR=jar -DMANIFEST=file
# (LIBRARIES: our libraries' paths; SEARCH: where to look first for what they need.)
# STAGE holds what the jar holds (KIT/lib and the kit's documentation take the carried
# libraries and their notices from there):
#   com/brevinor/vyr/orvalume/sim/natives/platform            the platform's name
#   com/brevinor/vyr/orvalume/sim/natives/PLATFORM/*.so        the libraries
#   com/brevinor/vyr/orvalume/sim/natives/PLATFORM/libraries   their names, one a line
#   com/brevinor/vyr/orvalume/sim/natives/PLATFORM/requires    the newest GLIBC_ and GLIBCXX_
#                                                              versions that they need
#   META-INF/licenses/PLATFORM/PACKAGE/copyright               the carried ones' notices
# Every carried library's run path becomes $ORIGIN: they find each other, and ours find them
# first through their own $ORIGIN. A needed library found nowhere fails the build.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" LIBRARIES "${LIBRARIES}")
string(REPLACE "|" ";" SEARCH "${SEARCH}")

# What every glibc Linux machine with a C++ runtime has, and a sanitizer build's runtimes,
# which the runs of such a build preload.
string(JOIN "|" system_regex
  "lib(a|t|l|ub|hwa)san\\.so\\.[0-9]+" "libc\\.so\\.6" "libm\\.so\\.6" "libstdc\\+\\+\\.so\\.6"
  "libgcc_s\\.so\\.1" "ld-linux[-a-z0-9_.]*\\.so\\.[0-9]+" "libpthread\\.so\\.0" "libdl\\.so\\.2"
  "librt\\.so\\.1")
set(system_regex "^(${system_regex})$")

function(elf_field file option regex var)
  execute_process(COMMAND ${READELF} ${option} -W ${file} OUTPUT_VARIABLE out
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READELF} cannot read ${file}: ${err}")
  endif()
  string(REGEX MATCHALL "${regex}" matches "${out}")
  set(values "")
  foreach(match IN LISTS matches)
    string(REGEX REPLACE "${regex}" "\\1" value "${match}")
    list(APPEND values "${value}")
  endforeach()
  set(${var} "${values}" PARENT_SCOPE)
endfunction()

function(elf_machine file var)
  elf_field(${file} -h "Machine: +([^\n]+)" machine)
  set(${var} "${machine}" PARENT_SCOPE)
endfunction()

list(GET LIBRARIES 0 first)
elf_machine(${first} machine)

set(dir ${STAGE}/com/brevinor/vyr/orvalume/sim/natives/${PLATFORM})
set(licenses ${STAGE}/META-INF/licenses/${PLATFORM})
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${dir} ${licenses})
set(ours "")
foreach(library IN LISTS LIBRARIES)
  get_filename_component(name ${library} NAME)
  list(APPEND ours ${name})
  file(COPY ${library} DESTINATION ${dir})
endforeach()

# The closure of what ours need: each NEEDED name looked for in SEARCH first (this build's
# own folders, so that a cross build never takes the host's copy), then in the needing
# library's run path, and taken only if it is for this platform's machine.
set(queue ${LIBRARIES})
set(seen ${ours})
set(carried "")
while(queue)
  list(POP_FRONT queue library)
  get_filename_component(needing ${library} NAME)
  elf_field(${library} -d "\\(NEEDED\\)[^[]*\\[([^]\n]+)\\]" needed)
  elf_field(${library} -d "\\(R[UN]*PATH\\)[^[]*\\[([^]\n]+)\\]" runpath)
  string(REPLACE ":" ";" runpath "${runpath}")
  list(FILTER runpath EXCLUDE REGEX "\\$ORIGIN")
  foreach(name IN LISTS needed)
    if(name MATCHES "${system_regex}" OR name IN_LIST seen)
      continue()
    endif()
    set(found "")
    foreach(candidate_dir IN LISTS SEARCH runpath)
      if(EXISTS ${candidate_dir}/${name})
        file(REAL_PATH ${candidate_dir}/${name} candidate)
        elf_machine(${candidate} candidate_machine)
        if(candidate_machine STREQUAL machine)
          set(found ${candidate})
          break()
        endif()
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "${needing} needs ${name}, found for ${machine} in none of: "
                          "${SEARCH};${runpath}")
    endif()
    list(APPEND seen ${name})
    list(APPEND queue ${found})
    list(APPEND carried ${name})
    file(COPY_FILE ${found} ${dir}/${name})
    file(CHMOD ${dir}/${name} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    execute_process(COMMAND ${CHRPATH} -r "$ORIGIN" ${dir}/${name}
                    RESULT_VARIABLE status OUTPUT_VARIABLE err ERROR_VARIABLE err)
    # One without a run path (7z.so) needs nothing beyond the system's.
    if(NOT status EQUAL 0 AND NOT err MATCHES "no rpath or runpath tag")
      message(FATAL_ERROR "${CHRPATH} cannot set the run path of ${name}: ${err}")
    endif()

    # Its licence: its package's copyright file, through dpkg, or for a package that was
    # unpacked rather than installed (a cross build's 7z.so) from ROOT/usr/share/doc.
    set(copyright "")
    execute_process(COMMAND dpkg -S ${found} OUTPUT_VARIABLE owner RESULT_VARIABLE status
                    ERROR_QUIET)
    if(status EQUAL 0 AND owner MATCHES "^([^:, ]+)")
      set(package ${CMAKE_MATCH_1})
      set(copyright /usr/share/doc/${package}/copyright)
    else()
      # An unpacked package may lack the file (a cross build's p7zip-full); the build
      # machine's copy of the same package has it, the same for every architecture.
      get_filename_component(found_dir ${found} DIRECTORY)
      file(GLOB docs LIST_DIRECTORIES true ${found_dir}/../../share/doc/*)
      foreach(doc IN LISTS docs)
        get_filename_component(name ${doc} NAME)
        foreach(candidate ${doc}/copyright /usr/share/doc/${name}/copyright)
          if(NOT copyright AND EXISTS ${candidate})
            set(copyright ${candidate})
            set(package ${name})
          endif()
        endforeach()
      endforeach()
    endif()
    if(NOT copyright OR NOT EXISTS "${copyright}")
      message(FATAL_ERROR "No licence notice found for ${found} (no package's copyright file)")
    endif()
    file(MAKE_DIRECTORY ${licenses}/${package})
    file(COPY_FILE ${copyright} ${licenses}/${package}/copyright)
  endforeach()
endwhile()

# The oldest C library and C++ runtime that all of them run on: the newest version each
# needs of them.
set(floors "")
foreach(prefix GLIBC GLIBCXX)
  set(newest "")
  foreach(name IN LISTS ours carried)
    elf_field(${dir}/${name} -V "Name: ${prefix}_([0-9.]+)" versions)
    foreach(version IN LISTS versions)
      if(NOT newest OR version VERSION_GREATER newest)
        set(newest ${version})
      endif()
    endforeach()
  endforeach()
  list(APPEND floors "${prefix}_${newest}")
endforeach()

list(JOIN ours "\n" ours_text)
list(JOIN carried "\n" carried_text)
list(JOIN floors "\n" floors_text)
file(WRITE ${dir}/libraries "${ours_text}\n${carried_text}\n")
file(WRITE ${dir}/requires "${floors_text}\n")
file(WRITE ${STAGE}/com/brevinor/vyr/orvalume/sim/natives/platform "${PLATFORM}\n")
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${JAR} --create --file ${OUTPUT} --manifest ${MANIFEST}
                        -C ${STAGE} com -C ${STAGE} META-INF
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "jar could not pack the natives into ${OUTPUT}")
endif()
list(JOIN carried " " carried_text)
list(JOIN ours " " ours_text)
list(JOIN floors " " floors_line)
message(STATUS "${PLATFORM} natives: ${ours_text} and, carried, ${carried_text}; need ${floors_line}")
