// Texture bloat: a downloaded container that carries only its top level
// becomes the file with the whole chain. The missing levels are scaled one
// from another in ARGB 8888 and compressed back; level 0 is never rewritten,
// so the output starts with the input whenever re-encoding reproduces it.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgAtexInternal.h"

namespace {

struct BloatState {
  ImgLevelTable loaded;
  PixelFormat format;
  ImgSize size;
  uint32_t loadedLevels;
  uint32_t fullLevels;
  uint32_t nextBuild;    // next level to scale from the one above
  uint32_t nextConvert;  // next rebuilt level to compress back
  ImgLevelTable work;    // ARGB 8888, the full chain; null until converted
};

void FreeState(BloatState* s) {
  MemFree(s->loaded);
  MemFree(s->work);
  MemFree(s);
}

// Loads the file: null for data that is not an "ATEX" container the reader
// takes, or that carries more than one level and is not DXTN.
BloatState* Load(uint32_t bytes, const void* data) {
  if (!data || bytes < 4 || ByteGetU32(static_cast<const uint8_t*>(data)) != IMG_ATEX_MAGIC) return nullptr;
  PixelFormat format;
  ImgSize size;
  uint32_t levels;
  if (!ImgAtexReadHeader(data, bytes, &format, &size, &levels)) return nullptr;
  if (levels > 1 && format != PIXEL_DXTN) return nullptr;
  BloatState* s = MEMNEW(BloatState);
  s->format = format;
  s->size = size;
  s->loaded = ImgMemAlloc(format, size, 0, nullptr);
  ImgAtexDecodeStream(data, bytes, format, size, levels, s->loaded, nullptr);
  s->loadedLevels = levels;
  s->fullLevels = ImgCalcLevelCount(size);
  s->nextBuild = s->nextConvert = levels;
  return s;
}

// Level k of one image into level k of another, both of the image's size.
void ConvertLevel(ImgLevelTable dest, PixelFormat destFormat, ImgLevelTable source, PixelFormat sourceFormat,
                  ImgSize size, uint32_t k) {
  ImgBlt(dest + k, nullptr, destFormat, nullptr, source + k, nullptr, sourceFormat, nullptr,
         ImgAtexLevelSize(size, k), 1, 0, nullptr);
}

// One step; false once the work is done.
bool Step(BloatState* s) {
  if (!s->work) {
    s->work = ImgMemAlloc(PIXEL_ARGB8888, s->size, 0, nullptr);
    for (uint32_t k = 0; k < s->loadedLevels; ++k) ConvertLevel(s->work, PIXEL_ARGB8888, s->loaded, s->format, s->size, k);
    return true;
  }
  if (s->nextBuild < s->fullLevels) {
    const uint32_t k = s->nextBuild++;
    ImgScale(static_cast<uint32_t*>(s->work[k]), ImgAtexLevelSize(s->size, k),
             static_cast<const uint32_t*>(s->work[k - 1]), ImgAtexLevelSize(s->size, k - 1), 1.0f);
    return true;
  }
  if (s->nextConvert < s->fullLevels) {
    ConvertLevel(s->loaded, s->format, s->work, PIXEL_ARGB8888, s->size, s->nextConvert++);
    return true;
  }
  return false;
}

}  // namespace

uint32_t ImgAtexBloat(uint32_t bytes, const void* data, Array<uint8_t>* out, void** state) {
  EDASSERTMSG(out, "ImgAtex: no output array");
  BloatState* s = state ? static_cast<BloatState*>(*state) : nullptr;
  if (!s) {
    s = Load(bytes, data);
    if (!s) return 0;
    if (state) {
      *state = s;
      return 1;
    }
  }
  while (Step(s)) {
    if (state) return 1;
  }
  const uint32_t result = ImgAtexEncode(s->loaded, s->format, s->size, s->fullLevels, IMG_ATEX_MAGIC, out);
  FreeState(s);
  if (state) *state = nullptr;
  return result;
}
