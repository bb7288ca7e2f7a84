# What `cmake --install BUILD --prefix DIR` lays out: the host kit, for Java code that runs
# TouchManager off the device against the simulated client.
#   DIR/lib                        the bridge, the simulated client and its JNI library, the
#                                  host's stand-in for the Android runtime, and the libraries
#                                  they need beyond the C library and the C++ runtime
#                                  (Debian's Android libraries and what those need)
#   DIR/share/java                 the jars, the natives' jar among them
#   DIR/share/maven-repo           the same as a Maven repository (kit/maven)
#   DIR/share/doc/zunttouchmgrjni  the kit's README, Maven's settings for Debian's offline
#                                  repository (settings.xml), its javadoc (api), the sample gesture
#                                  scripts and their format, the carried libraries' licence
#                                  notices (licenses/PLATFORM/PACKAGE/copyright)
# The libraries find each other through $ORIGIN, so the tree can be moved and needs no system
# package but the C library and the C++ runtime. Test-only pieces are not installed.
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

get_property(natives_platforms GLOBAL PROPERTY TOUCHMGR_NATIVES_PLATFORMS)
list(TRANSFORM natives_platforms PREPEND touchmanager-natives- OUTPUT_VARIABLE demo_natives)
list(TRANSFORM demo_natives APPEND .jar)
list(JOIN demo_natives " " demo_natives)
# The demo (demo/ comes after kit/), for `java -jar KIT/share/java/touchmanager_demo.jar`: its class path names the
# jars beside it, the natives' among them, so that the natives load themselves.
touchmgr_kit_jar(touchmanager_demo ${TOUCHMGR_KIT_JARS_DIR}/touchmanager_demo.jar
  touchmanager-demo
  "Main-Class: com.brevinor.vyr.orvalume.demo.GestureReplayDemo"
  "Class-Path: touchmanager.jar android_graphics_host.jar touchmanager_sim.jar ${demo_natives}"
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
install(FILES ${PROJECT_SOURCE_DIR}/kit/README.md ${PROJECT_SOURCE_DIR}/kit/maven/settings.xml
        DESTINATION ${TOUCHMGR_INSTALL_DOCDIR})
install(DIRECTORY ${TOUCHMGR_KIT_API_DOCS}/ DESTINATION ${TOUCHMGR_INSTALL_DOCDIR}/api)

file(GLOB kit_samples ${PROJECT_SOURCE_DIR}/demo/samples/*.gestures)
install(FILES ${kit_samples} DESTINATION ${TOUCHMGR_INSTALL_DOCDIR}/samples)
install(FILES ${PROJECT_SOURCE_DIR}/docs/gesture-script-format.md
        DESTINATION ${TOUCHMGR_INSTALL_DOCDIR}/samples RENAME README.md)

# Each platform's natives' jar, as its build made it, in the repository and in share/java,
# and its carried libraries' licence notices with the documentation; this platform's carried
# libraries beside ours in lib. Then every file of the repository gets the checksums that
# Maven and Gradle look for.
get_property(natives_platforms GLOBAL PROPERTY TOUCHMGR_NATIVES_PLATFORMS)
get_property(natives_jars GLOBAL PROPERTY TOUCHMGR_NATIVES_JARS)
set(natives_repo_dir
    ${TOUCHMGR_INSTALL_MAVENDIR}/${TOUCHMGR_MAVEN_GROUP_PATH}/touchmanager-natives/${PROJECT_VERSION})
foreach(platform jar IN ZIP_LISTS natives_platforms natives_jars)
  install(FILES ${jar} DESTINATION ${natives_repo_dir}
          RENAME touchmanager-natives-${PROJECT_VERSION}-${platform}.jar)
  install(FILES ${jar} DESTINATION ${TOUCHMGR_INSTALL_JAVADIR})
endforeach()
set(natives_dir ${TOUCHMGR_NATIVES_STAGE}/com/brevinor/vyr/orvalume/sim/natives)
install(DIRECTORY ${natives_dir}/${TOUCHMGR_NATIVES_PLATFORM}/ DESTINATION ${TOUCHMGR_INSTALL_LIBDIR}
        FILES_MATCHING PATTERN "*.so*"
        PATTERN libandroid_runtime.so EXCLUDE PATTERN libzuntclient.so EXCLUDE
        PATTERN libzunttouchmgrjni.so EXCLUDE PATTERN libzuntsimjni.so EXCLUDE)
get_property(natives_stages GLOBAL PROPERTY TOUCHMGR_NATIVES_STAGES)
foreach(stage IN LISTS natives_stages)
  install(DIRECTORY ${stage}/META-INF/licenses/ DESTINATION ${TOUCHMGR_INSTALL_DOCDIR}/licenses)
endforeach()
install(CODE "
  set(TOUCHMGR_KIT_ROOT \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(TOUCHMGR_REPOSITORY ${TOUCHMGR_INSTALL_MAVENDIR})
  include(\"${PROJECT_SOURCE_DIR}/kit/maven/Checksums.cmake\")
")
