// Terrain texture files from outside: the expansion of the input as a
// source, and the input read as a file of the archive (runtime form or
// source, expanded and written back). No assertion, no read outside the
// input, every image freed; the readers are asked for the declared size
// before anything is decoded, so only 256 x 256 and 128 x 128 images are
// ever made whatever the input declares.
// Seeds: forged sources and their runtime files (tests/support/content/ContentTrnTex.h).
#include "Base/rtl/FileApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Map/TrnTexFileApi.h"
#include "support/fakes/MemArchive.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
MemArchive* s_memory;
constexpr uint32_t kId = 0x4000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  static const bool once = [] {
    s_memory = new MemArchive;  // kept: the layer stays registered
    HArchive archive = FileOpenArchive(u"Fuzz.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (archive) FileSetDefaultArchive(archive);
    return true;
  }();
  (void)once;
  ImgReadTestSetMaxSide(256);
  const std::vector<uint8_t> bytes(data, data + size);  // exact size: the sanitizer sees an overrun
  Array<uint8_t> out;
  if (TrnTexFileLoad(uint32_t(bytes.size()), bytes.data(), &out) && out.Count() < 12) abort();

  s_memory->Add(kId, 0, bytes);
  wchar name[FILE_NAME_CHARS];
  FileIdToName(kId, name);
  uint32_t error = 0;
  HandleRec* file = FileOpen(name, FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
  {
    TrnTexFile record;
    TrnTexFileInit(&record, name, file, true);
    if (!record.tile || !record.full) abort();
  }
  if (file) HandleClose(file);
  s_memory->Remove(kId, 0);
  ImgReadTestSetMaxSide(0);
  return 0;
}
