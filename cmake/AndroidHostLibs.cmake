# Debian's builds of Android's utility and log libraries, as imported targets. They live
# in a folder of their own beside the multiarch library folder.
if(NOT CMAKE_LIBRARY_ARCHITECTURE)
  message(FATAL_ERROR "No multiarch library architecture known for this compiler")
endif()
set(ANDROID_HOST_LIBDIR "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android"
    CACHE PATH "Folder of Debian's Android libraries")
set(ANDROID_HOST_INCLUDEDIR "/usr/include/android" CACHE PATH "Android headers from Debian")

foreach(lib utils log)
  find_library(ANDROID_${lib}_LIBRARY NAMES ${lib} PATHS ${ANDROID_HOST_LIBDIR} NO_DEFAULT_PATH
               REQUIRED)
  add_library(android::${lib} SHARED IMPORTED)
  set_target_properties(android::${lib} PROPERTIES
    IMPORTED_LOCATION ${ANDROID_${lib}_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${ANDROID_HOST_INCLUDEDIR})
endforeach()
