# Run by `cmake --install` (InstallKit.cmake) once the libraries are installed: packs them,
# with the installed tree's run paths, into the natives' jar where HostNatives looks for them
# (com/brevinor/vyr/orvalume/sim/natives/PLATFORM/), and writes the checksums of every file of
# the Maven repository.
set(stage ${TOUCHMGR_KIT_ROOT}/.touchmanager-natives)
set(resources ${stage}/com/brevinor/vyr/orvalume/sim/natives/${TOUCHMGR_PLATFORM})
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${resources})
foreach(library IN LISTS TOUCHMGR_LIBRARIES)
  file(COPY ${TOUCHMGR_KIT_ROOT}/${TOUCHMGR_LIBDIR}/${library} DESTINATION ${resources})
endforeach()
set(jar ${TOUCHMGR_KIT_ROOT}/${TOUCHMGR_NATIVES_REPO_JAR})
message(STATUS "Installing: ${jar}")
file(REMOVE ${jar})
execute_process(COMMAND ${TOUCHMGR_JAR} --create --file ${jar} --manifest ${TOUCHMGR_MANIFEST}
                        -C ${stage} com
                RESULT_VARIABLE status)
file(REMOVE_RECURSE ${stage})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "jar could not pack the natives into ${jar}")
endif()
message(STATUS "Installing: ${TOUCHMGR_KIT_ROOT}/${TOUCHMGR_NATIVES_JAR}")
file(COPY_FILE ${jar} ${TOUCHMGR_KIT_ROOT}/${TOUCHMGR_NATIVES_JAR})

file(GLOB_RECURSE files ${TOUCHMGR_KIT_ROOT}/${TOUCHMGR_REPOSITORY}/*.jar
     ${TOUCHMGR_KIT_ROOT}/${TOUCHMGR_REPOSITORY}/*.pom
     ${TOUCHMGR_KIT_ROOT}/${TOUCHMGR_REPOSITORY}/maven-metadata.xml)
foreach(file IN LISTS files)
  foreach(algorithm SHA1 MD5)
    file(${algorithm} ${file} sum)
    string(TOLOWER ${algorithm} extension)
    file(WRITE ${file}.${extension} ${sum})
  endforeach()
endforeach()
