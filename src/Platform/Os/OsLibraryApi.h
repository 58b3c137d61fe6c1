#pragma once
// Shared libraries loaded at run time by path, and their exported entry
// points looked up by name.
#include "Base/rtl/BaseTypesApi.h"

struct OsLibrary;

// Loads the library that the system path names (mapped to the operating
// system's path); null when it cannot be found or loaded.
OsLibrary* OsLibraryLoad(const wchar* path);
// The exported symbol, or null.
void* OsLibraryGetProc(OsLibrary* library, const char* name);
// Null does nothing.
void OsLibraryFree(OsLibrary* library);
