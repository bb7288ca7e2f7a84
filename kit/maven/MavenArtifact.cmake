# The kit's artifacts as a Maven repository lays them out, staged in the build tree
# (TOUCHMGR_MAVEN_STAGE) and installed by InstallKit.cmake:
#   GROUP_PATH/ARTIFACT/maven-metadata.xml
#   GROUP_PATH/ARTIFACT/VERSION/ARTIFACT-VERSION.pom, .jar, -sources.jar, -javadoc.jar
# Each jar carries the project's version in its manifest.

set(TOUCHMGR_MAVEN_GROUP com.brevinor.vyr.orvalume)
string(REPLACE "." "/" TOUCHMGR_MAVEN_GROUP_PATH ${TOUCHMGR_MAVEN_GROUP})
set(TOUCHMGR_MAVEN_STAGE ${CMAKE_BINARY_DIR}/kit/maven-repo)
set(TOUCHMGR_KIT_JARS_DIR ${CMAKE_BINARY_DIR}/kit/jars)

# The platform that the natives jar is for, as HostNatives.platform() names the VM's.
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" _touchmgr_processor)
if(_touchmgr_processor MATCHES "^(x86_64|amd64)$")
  set(_touchmgr_arch x86_64)
elseif(_touchmgr_processor MATCHES "^(aarch64|arm64)$")
  set(_touchmgr_arch aarch64)
elseif(_touchmgr_processor MATCHES "^(i[3-6]86|x86)$")
  set(_touchmgr_arch x86)
elseif(_touchmgr_processor MATCHES "^arm")
  set(_touchmgr_arch arm)
else()
  set(_touchmgr_arch ${_touchmgr_processor})
endif()
set(TOUCHMGR_NATIVES_PLATFORM linux-${_touchmgr_arch})
# Its name in share/java, beside the other jars, and where the build makes it (PackNatives.cmake),
# with what it holds laid out in the stage.
set(TOUCHMGR_NATIVES_JAR touchmanager-natives-${TOUCHMGR_NATIVES_PLATFORM}.jar)
set(TOUCHMGR_NATIVES_BUILD_JAR ${CMAKE_BINARY_DIR}/kit/natives/${TOUCHMGR_NATIVES_JAR})
set(TOUCHMGR_NATIVES_STAGE ${CMAKE_BINARY_DIR}/kit/natives/stage)
# The javadoc of TouchManager and the kit, installed with the kit.
set(TOUCHMGR_KIT_API_DOCS ${CMAKE_BINARY_DIR}/kit/api)

# The manifest entries of every jar of the kit, and the extra lines of one (EXTRA, a list of
# "Name: value" lines), in FILE.
function(touchmgr_kit_manifest file title)
  set(lines
      "Implementation-Title: ${title}"
      "Implementation-Version: ${PROJECT_VERSION}"
      "Implementation-Vendor-Id: ${TOUCHMGR_MAVEN_GROUP}"
      "Specification-Title: ${title}"
      "Specification-Version: ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}"
      ${ARGN})
  list(JOIN lines "\n" text)
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}\n" @ONLY)
endfunction()

# A copy of the jar of TARGET at OUTPUT with the kit's manifest (and EXTRA lines); a target
# of the build builds it.
function(touchmgr_kit_jar target output title)
  get_target_property(jar ${target} JAR_FILE)
  set(manifest ${CMAKE_BINARY_DIR}/kit/manifests/${target}.mf)
  touchmgr_kit_manifest(${manifest} ${title} ${ARGN})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${jar} ${output}
    COMMAND ${Java_JAR_EXECUTABLE} --update --file ${output} --manifest ${manifest}
    DEPENDS ${jar} ${manifest} ${target}
    COMMENT "Versioning ${title}"
    VERBATIM)
  add_custom_target(${target}_versioned ALL DEPENDS ${output})
endfunction()

# The POM of ARTIFACT and its maven-metadata.xml. Each DEPENDS entry is either an artifact of
# the kit (its id, or id:scope[:classifier]) or group:artifact:version:scope.
function(_touchmgr_maven_pom artifact name description)
  set(dependencies "")
  foreach(entry IN LISTS ARGN)
    string(REPLACE ":" ";" parts "${entry}")
    list(LENGTH parts count)
    set(classifier "")
    if(count GREATER_EQUAL 4)
      list(GET parts 0 group)
      list(GET parts 1 id)
      list(GET parts 2 version)
      list(GET parts 3 scope)
    else()
      set(group ${TOUCHMGR_MAVEN_GROUP})
      set(version ${PROJECT_VERSION})
      list(GET parts 0 id)
      set(scope compile)
      if(count GREATER_EQUAL 2)
        list(GET parts 1 scope)
      endif()
      if(count EQUAL 3)
        list(GET parts 2 classifier)
        set(classifier "\n      <classifier>${classifier}</classifier>")
      endif()
    endif()
    string(APPEND dependencies "
    <dependency>
      <groupId>${group}</groupId>
      <artifactId>${id}</artifactId>
      <version>${version}</version>${classifier}
      <scope>${scope}</scope>
    </dependency>")
  endforeach()
  if(dependencies)
    set(dependencies "
  <dependencies>${dependencies}
  </dependencies>")
  endif()
  set(dir ${TOUCHMGR_MAVEN_STAGE}/${TOUCHMGR_MAVEN_GROUP_PATH}/${artifact})
  file(CONFIGURE OUTPUT ${dir}/${PROJECT_VERSION}/${artifact}-${PROJECT_VERSION}.pom
       CONTENT [[<?xml version="1.0" encoding="UTF-8"?>
<project xmlns="http://maven.apache.org/POM/4.0.0"
         xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
         xsi:schemaLocation="http://maven.apache.org/POM/4.0.0 http://maven.apache.org/xsd/maven-4.0.0.xsd">
  <modelVersion>4.0.0</modelVersion>
  <groupId>@TOUCHMGR_MAVEN_GROUP@</groupId>
  <artifactId>@artifact@</artifactId>
  <version>@PROJECT_VERSION@</version>
  <packaging>jar</packaging>
  <name>@name@</name>
  <description>@description@</description>@dependencies@
</project>
]] @ONLY)
  file(CONFIGURE OUTPUT ${dir}/maven-metadata.xml
       CONTENT [[<?xml version="1.0" encoding="UTF-8"?>
<metadata>
  <groupId>@TOUCHMGR_MAVEN_GROUP@</groupId>
  <artifactId>@artifact@</artifactId>
  <versioning>
    <latest>@PROJECT_VERSION@</latest>
    <release>@PROJECT_VERSION@</release>
    <versions>
      <version>@PROJECT_VERSION@</version>
    </versions>
  </versioning>
</metadata>
]] @ONLY)
  set_property(GLOBAL APPEND PROPERTY TOUCHMGR_MAVEN_ARTIFACTS ${artifact})
endfunction()

# One artifact of the kit from the jar of TARGET: its versioned jar (also installed as
# share/java/TARGET.jar), sources and javadoc jars, POM and metadata.
#   touchmgr_maven_artifact(TARGET t ARTIFACT id NAME "..." DESCRIPTION "..."
#     SOURCE_ROOT dir SOURCES files-under-root...
#     [MORE_SOURCE_ROOT dir MORE_SOURCES files-under-it...] [CLASSPATH jars...]
#     [DEPENDS entries...])
# MORE_SOURCES: sources of a second folder that the jar compiles too (the host's binding of
# touchmanager). CLASSPATH: the jars its sources compile against, for javadoc.
function(touchmgr_maven_artifact)
  cmake_parse_arguments(PARSE_ARGV 0 arg ""
                        "TARGET;ARTIFACT;NAME;DESCRIPTION;SOURCE_ROOT;MORE_SOURCE_ROOT"
                        "SOURCES;MORE_SOURCES;CLASSPATH;DEPENDS")
  set(dir ${TOUCHMGR_MAVEN_STAGE}/${TOUCHMGR_MAVEN_GROUP_PATH}/${arg_ARTIFACT}/${PROJECT_VERSION})
  set(base ${dir}/${arg_ARTIFACT}-${PROJECT_VERSION})
  _touchmgr_maven_pom(${arg_ARTIFACT} "${arg_NAME}" "${arg_DESCRIPTION}" ${arg_DEPENDS})

  touchmgr_kit_jar(${arg_TARGET} ${base}.jar ${arg_ARTIFACT})
  set_property(GLOBAL APPEND PROPERTY TOUCHMGR_KIT_JARS "${base}.jar=${arg_TARGET}.jar")

  set(manifest ${CMAKE_BINARY_DIR}/kit/manifests/${arg_ARTIFACT}-extras.mf)
  touchmgr_kit_manifest(${manifest} ${arg_ARTIFACT})
  set(sources_args "")
  set(source_files "")
  foreach(source IN LISTS arg_SOURCES)
    list(APPEND sources_args -C ${arg_SOURCE_ROOT} ${source})
    list(APPEND source_files ${arg_SOURCE_ROOT}/${source})
  endforeach()
  foreach(source IN LISTS arg_MORE_SOURCES)
    list(APPEND sources_args -C ${arg_MORE_SOURCE_ROOT} ${source})
    list(APPEND source_files ${arg_MORE_SOURCE_ROOT}/${source})
  endforeach()
  list(JOIN arg_CLASSPATH ":" classpath)
  set(docs ${CMAKE_BINARY_DIR}/kit/javadoc/${arg_ARTIFACT})
  add_custom_command(
    OUTPUT ${base}-sources.jar ${base}-javadoc.jar
    COMMAND ${Java_JAR_EXECUTABLE} --create --file ${base}-sources.jar --manifest ${manifest}
            ${sources_args}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${docs}
    COMMAND ${Java_JAVADOC_EXECUTABLE} -quiet -Xdoclint:none --release 17
            -classpath "${classpath}" -d ${docs} ${source_files}
    COMMAND ${Java_JAR_EXECUTABLE} --create --file ${base}-javadoc.jar --manifest ${manifest}
            -C ${docs} .
    DEPENDS ${source_files} ${manifest} ${arg_CLASSPATH}
    COMMENT "Sources and javadoc jars of ${arg_ARTIFACT}"
    VERBATIM)
  # The versioned jar is its own target's: a second target on the same output would make it
  # twice at once.
  add_custom_target(${arg_TARGET}_maven ALL DEPENDS ${base}-sources.jar ${base}-javadoc.jar)
  add_dependencies(${arg_TARGET}_maven ${arg_TARGET} ${arg_TARGET}_versioned)
endfunction()

# The natives artifact: its POM here; its jars, one per platform, are made by the build of
# each platform (PackNatives.cmake) and installed by InstallKit.cmake.
function(touchmgr_maven_natives artifact)
  _touchmgr_maven_pom(${artifact} "TouchManager host natives"
    "The host kit's native libraries, one jar per platform (classifier linux-ARCH)")
  touchmgr_kit_manifest(${CMAKE_BINARY_DIR}/kit/manifests/${artifact}.mf ${artifact})
endfunction()
