// Watches the dynamic loader for the client library: a test executable that links this
// file interposes dlopen and dlsym for the whole process, counts the calls that concern
// the client library and its factory, and can make the library's open fail.
#pragma once

namespace dl_spy {

int clientLibraryOpens();  // dlopen calls for "libzuntclient.so"
int factoryLookups();      // dlsym calls for the factory's name
void failClientLibraryOpen(bool fail);
void reset();

}  // namespace dl_spy
