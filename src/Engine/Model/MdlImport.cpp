// The interface pictures of model files: archive models keep them as texture
// streams of their file id, disk model files carry the first one inside the
// picture chunk.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/RiffApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Model/MdlDecompApi.h"
#include "Engine/Model/MdlInternal.h"
#include "Engine/Model/MdlServicesApi.h"

namespace {

HGrTexture LoadStream(uint32_t id, uint32_t stream, uint32_t flags) {
  if (!FileArchiveHasStream(nullptr, id, stream)) return nullptr;
  wchar name[FILE_NAME_CHARS];
  FileIdStreamToName(id, stream, name);
  return GrTextureLoad(name, flags);
}

// The picture inside chunk 4003: its head, then an image file from the head's
// image offset to the chunk's end. Null when the chunk is malformed; the white
// placeholder when the image does not decode into a texture.
HGrTexture DecodePicture(const uint8_t* chunk, uint32_t size, uint32_t flags) {
  if (!chunk || size < MdlImpostorHead::SIZE) return nullptr;
  const uint32_t offset = MdlGet(chunk, MdlImpostorHead::imageOffset);
  if (MdlGet(chunk, MdlImpostorHead::one0) != 1 || MdlGet(chunk, MdlImpostorHead::one8) != 1 ||
      offset < MdlImpostorHead::SIZE || offset > size) {
    return nullptr;
  }
  ImgLevelTable mem = nullptr;
  PixelFormat format{};
  ImgSize dims{};
  uint32_t levels = 0;
  if (GrImageLoad(size - offset, chunk + offset, &mem, nullptr, &format, &dims, &levels) && mem) {
    // A texture needs power-of-two sides of at least 4; anything else is as
    // undecodable as a broken image.
    const bool fits = dims.width > 3 && dims.height > 3 && !(dims.width & (dims.width - 1)) &&
                      !(dims.height & (dims.height - 1)) && levels != 0;
    if (fits) return GrTextureCreate(mem, format, dims, levels, flags | GR_TEX_TAKE_OVER);
    GrImageFree(mem);
  }
  return MdlTexCreateWhiteDxt1(GR_TEX_MODIFIABLE);
}

HGrTexture LoadFromDisk(const wchar* name, uint32_t flags) {
  uint32_t error = 0;
  HFile file = FileOpen(name, FILE_OPEN_READ, &error);
  if (!file) return nullptr;
  HGrTexture texture = nullptr;
  uint32_t size = 0;
  const void* data = FileLockData(file, &size);
  const uint32_t type = data ? RiffGetFileType(size, data) : 0;
  if (type == MDL_FILE_TYPE_MODEL || type == MDL_FILE_TYPE_MODEL_IMAGE) {
    if (HRiff riff = RiffOpen(RIFF_MODE_CALLER_BLOCK, size, data)) {
      uint32_t length = 0;
      const uint8_t* chunk = MdlChunk(riff, MDL_CHUNK_IMPOSTOR_IMAGE, &length);
      texture = DecodePicture(chunk, length, flags);
      HandleClose(riff);
    }
  }
  if (data) FileUnlockData(file, data);
  HandleClose(file);
  return texture;
}

}  // namespace

void MdlImpLoadImage(const wchar* name, HGrTexture* first, uint32_t firstFlags, HGrTexture* second,
                     uint32_t secondFlags) {
  if (first) *first = nullptr;
  if (second) *second = nullptr;
  const uint32_t id = FileNameGetId(name);
  if (!id) {
    if (first) *first = LoadFromDisk(name, firstFlags);
    return;
  }
  if (!FileArchiveHasStream(nullptr, id, MDL_STREAM_IMPOSTOR_IMAGE) && !IMdlDecompUnpackUiImpostor(id)) return;
  if (first) *first = LoadStream(id, MDL_STREAM_IMPOSTOR_IMAGE, firstFlags);
  if (second) *second = LoadStream(id, MDL_STREAM_SECOND_PICTURE, secondFlags);
}
