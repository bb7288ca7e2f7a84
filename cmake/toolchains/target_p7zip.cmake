# Shared by the cross toolchain files. Debian's libbacktrace, which libutils pulls in, needs
# a 7z.so of its own architecture from /usr/lib/p7zip, where only the host's p7zip-full can be
# installed. The target's one, unpacked elsewhere (scripts/test-cross.sh does so), is named
# here: the linker resolves libbacktrace's symbols in it, and every test finds it through its
# library path (TOUCHMGR_P7ZIP_ENV, for the toolchain's emulator).
set(TOUCHMGR_P7ZIP_DIR "" CACHE PATH "Folder holding this architecture's 7z.so")
set(TOUCHMGR_P7ZIP_ENV "")
if(TOUCHMGR_P7ZIP_DIR)
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,-rpath-link,${TOUCHMGR_P7ZIP_DIR}")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -Wl,-rpath-link,${TOUCHMGR_P7ZIP_DIR}")
  set(TOUCHMGR_P7ZIP_ENV LD_LIBRARY_PATH=${TOUCHMGR_P7ZIP_DIR})
endif()
