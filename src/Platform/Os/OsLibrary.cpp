// Run-time libraries over the dynamic loader.
#include "Platform/Os/OsLibraryApi.h"

#include "Base/rtl/AssertApi.h"
#include "Platform/Os/OsPathApi.h"

#include <dlfcn.h>

OsLibrary* OsLibraryLoad(const wchar* path) {
  EDASSERT(path);
  char posix[4096];
  if (!OsPathToPosix(path, posix, sizeof posix)) return nullptr;
  // Its symbols stay its own, so that two libraries never resolve each
  // other's entry points.
  return static_cast<OsLibrary*>(dlopen(posix, RTLD_NOW | RTLD_LOCAL));
}

void* OsLibraryGetProc(OsLibrary* library, const char* name) {
  EDASSERT(library && name);
  return dlsym(library, name);
}

void OsLibraryFree(OsLibrary* library) {
  if (library) dlclose(library);
}
