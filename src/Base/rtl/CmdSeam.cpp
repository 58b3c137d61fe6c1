// Temporary file access for the command parser and profiles (see CmdSeam.h).
#include "Base/rtl/CmdSeam.h"

#include "Base/rtl/StrApi.h"

#include <cstdio>

static FILE* OpenPath(const wchar* path, const char* mode) {
  size_t size = StrUtf8Size(path);
  char* narrow = static_cast<char*>(MEMALLOC(size, 0));
  StrUtf16ToUtf8(narrow, path, size);
  FILE* f = fopen(narrow, mode);
  MemFree(narrow);
  return f;
}

// Appends to whatever `bytes` already holds, and on failure leaves there the chunks read so far.
bool CmdSeamReadFile(const wchar* path, Array<uint8_t>* bytes) {
  FILE* f = OpenPath(path, "rb");
  if (!f) return false;
  bool ok = true;
  uint8_t chunk[16384];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
    // Tested before the append, so this loop never takes the array past 2^30 bytes.
    if (bytes->Count() + n > (1u << 30)) {
      ok = false;
      break;
    }
    bytes->Append(chunk, (uint32_t)n);
  }
  // fread returns 0 both at the end of the file and on an error; ferror tells them apart.
  if (ferror(f)) ok = false;
  fclose(f);
  return ok;
}

bool CmdSeamWriteFile(const wchar* path, const void* data, size_t size) {
  FILE* f = OpenPath(path, "wb");
  if (!f) return false;
  bool ok = fwrite(data, 1, size, f) == size;
  // fclose stands first so that the file is closed even after a short write; it also flushes
  // buffered data, so its failure counts as a failed write.
  ok = fclose(f) == 0 && ok;
  return ok;
}
