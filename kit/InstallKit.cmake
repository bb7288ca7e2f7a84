# What `cmake --install BUILD --prefix DIR` lays out: the host kit, for Java code that runs
# TouchManager off the device against the simulated client.
#   DIR/lib                        the bridge, the simulated client and its JNI library, the
#                                  host's stand-in for the Android runtime
#   DIR/share/java                 the jars, the natives' jar among them
#   DIR/share/maven-repo           the same as a Maven repository (kit/maven)
#   DIR/share/doc/zunttouchmgrjni  the kit's README, its javadoc (api), the sample gesture
#                                  scripts and their format
# The libraries find each other through $ORIGIN, so the tree can be moved; Debian's Android
# libraries stay where the system has them. Test-only pieces are not installed.
# The repository's layout and names (the artifacts themselves are kit/CMakeLists.txt's).
include(${CMAKE_CURRENT_LIST_DIR}/maven/MavenArtifact.cmake)
set(TOUCHMGR_INSTALL_LIBDIR lib)
set(TOUCHMGR_INSTALL_JAVADIR share/java)
set(TOUCHMGR_INSTALL_DOCDIR share/doc/${PROJECT_NAME})
set(TOUCHMGR_INSTALL_MAVENDIR share/maven-repo)

# The stand-in for the Android runtime needs nothing but the C library. The build tree's
# copies, which share one folder too, get the same run path: one that install rewrote would
# be padded with empty entries, each the current directory to the loader.
set_target_properties(zunttouchmgrjni zuntclient zuntsimjni PROPERTIES
  INSTALL_RPATH "$ORIGIN;${ANDROID_HOST_LIBDIR}" BUILD_WITH_INSTALL_RPATH ON)
install(TARGETS zunttouchmgrjni zuntclient zuntsimjni android_runtime
        LIBRARY DESTINATION ${TOUCHMGR_INSTALL_LIBDIR})

# The demo (demo/ comes after kit/), for `java -jar KIT/share/java/touchmanager_demo.jar`: its class path names the
# jars beside it, the natives' among them, so that the natives load themselves.
touchmgr_kit_jar(touchmanager_demo ${TOUCHMGR_KIT_JARS_DIR}/touchmanager_demo.jar
  touchmanager-demo
  "Main-Class: com.brevinor.vyr.orvalume.demo.GestureReplayDemo"
  "Class-Path: touchmanager.jar android_graphics_host.jar touchmanager_sim.jar ${TOUCHMGR_NATIVES_JAR}"
  "Enable-Native-Access: ALL-UNNAMED")
set_property(GLOBAL APPEND PROPERTY TOUCHMGR_KIT_JARS
             "${TOUCHMGR_KIT_JARS_DIR}/touchmanager_demo.jar=touchmanager_demo.jar")

# The versioned jars, under the names the build gives them.
get_property(kit_jars GLOBAL PROPERTY TOUCHMGR_KIT_JARS)
foreach(entry IN LISTS kit_jars)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 jar)
  list(GET entry 1 name)
  install(FILES ${jar} DESTINATION ${TOUCHMGR_INSTALL_JAVADIR} RENAME ${name})
endforeach()
install(DIRECTORY ${TOUCHMGR_MAVEN_STAGE}/ DESTINATION ${TOUCHMGR_INSTALL_MAVENDIR})
install(FILES ${PROJECT_SOURCE_DIR}/kit/README.md DESTINATION ${TOUCHMGR_INSTALL_DOCDIR})
install(DIRECTORY ${TOUCHMGR_KIT_API_DOCS}/ DESTINATION ${TOUCHMGR_INSTALL_DOCDIR}/api)

file(GLOB kit_samples ${PROJECT_SOURCE_DIR}/demo/samples/*.gestures)
install(FILES ${kit_samples} DESTINATION ${TOUCHMGR_INSTALL_DOCDIR}/samples)
install(FILES ${PROJECT_SOURCE_DIR}/docs/gesture-script-format.md
        DESTINATION ${TOUCHMGR_INSTALL_DOCDIR}/samples RENAME README.md)

# The natives' jar holds the installed libraries, whose run paths are the installed tree's
# ($ORIGIN first): made here, after they are installed, in the repository and in share/java.
# Then every file of the repository gets the checksums that Maven and Gradle look for.
install(CODE "
  set(TOUCHMGR_KIT_ROOT \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(TOUCHMGR_JAR \"${Java_JAR_EXECUTABLE}\")
  set(TOUCHMGR_LIBDIR ${TOUCHMGR_INSTALL_LIBDIR})
  set(TOUCHMGR_LIBRARIES libandroid_runtime.so libzuntclient.so libzunttouchmgrjni.so libzuntsimjni.so)
  set(TOUCHMGR_PLATFORM ${TOUCHMGR_NATIVES_PLATFORM})
  set(TOUCHMGR_MANIFEST \"${CMAKE_BINARY_DIR}/kit/manifests/touchmanager-natives.mf\")
  set(TOUCHMGR_NATIVES_REPO_JAR ${TOUCHMGR_INSTALL_MAVENDIR}/${TOUCHMGR_MAVEN_GROUP_PATH}/touchmanager-natives/${PROJECT_VERSION}/touchmanager-natives-${PROJECT_VERSION}-${TOUCHMGR_NATIVES_PLATFORM}.jar)
  set(TOUCHMGR_NATIVES_JAR ${TOUCHMGR_INSTALL_JAVADIR}/${TOUCHMGR_NATIVES_JAR})
  set(TOUCHMGR_REPOSITORY ${TOUCHMGR_INSTALL_MAVENDIR})
  include(\"${PROJECT_SOURCE_DIR}/kit/maven/InstallNatives.cmake\")
")
