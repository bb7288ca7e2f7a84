# What `cmake --install BUILD --prefix DIR` lays out: the host kit, for Java code that runs
# TouchManager off the device against the simulated client.
#   DIR/lib                        the bridge, the simulated client and its JNI library, the
#                                  host's stand-in for the Android runtime
#   DIR/share/java                 the jars
#   DIR/share/doc/zunttouchmgrjni  the sample gesture scripts and their format
# The libraries find each other through $ORIGIN, so the tree can be moved; Debian's Android
# libraries stay where the system has them. Test-only pieces are not installed.
set(TOUCHMGR_INSTALL_LIBDIR lib)
set(TOUCHMGR_INSTALL_JAVADIR share/java)
set(TOUCHMGR_INSTALL_DOCDIR share/doc/${PROJECT_NAME})

# The stand-in for the Android runtime needs nothing but the C library. The build tree's
# copies, which share one folder too, get the same run path: one that install rewrote would
# be padded with empty entries, each the current directory to the loader.
set_target_properties(zunttouchmgrjni zuntclient zuntsimjni PROPERTIES
  INSTALL_RPATH "$ORIGIN;${ANDROID_HOST_LIBDIR}" BUILD_WITH_INSTALL_RPATH ON)
install(TARGETS zunttouchmgrjni zuntclient zuntsimjni android_runtime
        LIBRARY DESTINATION ${TOUCHMGR_INSTALL_LIBDIR})

foreach(jar touchmanager android_graphics_host touchmanager_sim touchmanager_sim_junit
            touchmanager_demo)
  install_jar(${jar} DESTINATION ${TOUCHMGR_INSTALL_JAVADIR})
endforeach()

file(GLOB kit_samples ${PROJECT_SOURCE_DIR}/demo/samples/*.gestures)
install(FILES ${kit_samples} ${PROJECT_SOURCE_DIR}/demo/samples/README.md
        DESTINATION ${TOUCHMGR_INSTALL_DOCDIR}/samples)
