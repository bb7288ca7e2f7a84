# Run by `cmake --install` (InstallKit.cmake) once the repository is installed: writes the
# checksums of every file of the Maven repository that Maven and Gradle look for.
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
