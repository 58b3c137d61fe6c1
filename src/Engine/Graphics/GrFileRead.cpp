// Non-blocking reads of content files, shared by materials and textures.
#include "Engine/Graphics/GrFileReadInternal.h"

#include "Base/rtl/HandleApi.h"

#include <cstdio>

// Brings a file's contents in over repeated calls, with the caller's handle carrying the progress:
// null means not opened yet. After GR_FILE_READY or GR_FILE_UNREADABLE the file is still open, so
// GrFileReadEnd must follow to close it.
GrFileStep GrFileReadStep(const wchar* name, HFile* file, bool wait, const void** data, uint32_t* size) {
  *data = nullptr;
  *size = 0;
  if (!*file) {
    uint32_t error = 0;
    *file = FileOpen(name, FILE_OPEN_READ, &error);
    if (!*file) return FileNameGetId(name) ? GR_FILE_UNAVAILABLE : GR_FILE_MISSING;
  }
  if (!wait && !FileIsReady(*file)) return GR_FILE_WAITING;
  *data = FileLockData(*file, size);
  return *data ? GR_FILE_READY : GR_FILE_UNREADABLE;
}

void GrFileReadEnd(HFile* file, const void* data) {
  if (!*file) return;
  if (data) FileUnlockData(*file, data);
  HandleClose(*file);
  *file = nullptr;
}

GrFileShownName::GrFileShownName(const wchar* name) : text(name), idText{} {
  const uint32_t id = FileNameGetId(name);
  if (!id) return;
  char narrow[16];
  const int n = std::snprintf(narrow, sizeof narrow, "%#08x", id);
  // Stops at 15 so that the last element stays zero and ends the string.
  for (int i = 0; i < n && i < 15; ++i) idText[i] = wchar(narrow[i]);
  // text now points into this object, so a plain copy would still point at the original.
  text = idText;
}
