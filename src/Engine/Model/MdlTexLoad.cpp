// The textures a model's materials draw with: loaded once per geometry
// definition through the renderer's name cache, an instance's empty slots
// given handles of the definition's slot textures, names of loose model
// files taken from the model's folder, and the tinted textures of the mip
// display.
#include <cstring>

#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PathApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Model/MdlInternal.h"
#include "Platform/Os/OsDirApi.h"
#include "Platform/Os/OsPathApi.h"

namespace {

constexpr uint32_t kMdlTexLoadSlotMask = 0x1F;
constexpr uint32_t kPairedSlot = 0x20;
// Texture flags of the renderer that the loads ask for.
constexpr uint32_t kOneLevelWhen = 0x08;  // material texture flag that loads textures with one level

// Loads what one stage (or one binary material texture reference) draws with.
void LoadStage(ModelGeometryDef* g, uint32_t ref, uint32_t blit, uint32_t textureFlags, uint32_t flag,
               HGrTexture* slots, uint32_t state) {
  const uint32_t i = ref & MDL_TEXTURE_REF_INDEX_MASK;
  const bool cube = (ref & MDL_TEXTURE_REF_CUBE) != 0;
  const ModelNameList& names = g->textureNames;
  if (i >= names.count) return;
  const uint32_t s = blit & kMdlTexLoadSlotMask;
  if (s >= MODEL_SLOT_TEXTURES) {
    if (!g->fileTextures[i]) g->fileTextures[i] = MdlTexLoadTexture(g->name, names.names[i], cube, textureFlags);
    return;
  }
  if (slots[s]) return;
  // A slot texture is an object of its own per instance, so that a tint stays with its instance.
  const uint32_t flags = textureFlags | (cube ? 0u : uint32_t(GR_TEX_MODIFIABLE)) | (flag ? uint32_t(GR_TEX_NO_DXT1) : 0u);
  if (!g->slotTextures[s] && !(state & MODEL_STATE_MARK_GEOMETRY)) {
    g->slotTextures[s] = MdlTexLoadTexture(g->name, names.names[i], cube, flags);
    // The paired texture is the next name; a list that ends here has none.
    if ((blit & kPairedSlot) && !g->pairedSlotTextures[s] && i + 1 < names.count)
      g->pairedSlotTextures[s] = MdlTexLoadTexture(g->name, names.names[i + 1], cube, 0);
  }
  if (g->slotTextures[s]) slots[s] = GrTextureDuplicate(g->slotTextures[s]);
}

bool PowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

}  // namespace

void ModelLoadMaterialTextures(ModelGeometryDef* g, uint32_t flag, HGrTexture* slots, uint32_t state) {
  EDASSERT(g && slots);
  if (g->stageMaterialCount) {
    const uint32_t* blits = ModelStageArray(*g, MODEL_STAGE_BLIT);
    const uint32_t* refs = ModelStageArray(*g, MODEL_STAGE_TEXTURE);
    uint32_t stage = 0;
    for (uint32_t m = 0; m < g->stageMaterialCount; ++m) {
      const ModelStageMaterial& material = g->stageMaterials[m];
      EDASSERT(material.stageCount < MDL_TEX_MAX_STAGES && stage + material.stageCount <= g->stageCount);
      const uint32_t textureFlags = (material.textureFlags & kOneLevelWhen) ? uint32_t(GR_TEX_ONE_LEVEL) : 0u;
      for (uint32_t s = stage; s < stage + material.stageCount; ++s)
        LoadStage(g, refs[s], blits[s], textureFlags, flag, slots, state);
      stage += material.stageCount;
    }
  }
  const ModelTextureRef* refs = g->binaryMaterialCount ? ModelTextureRefs(*g) : nullptr;
  for (uint32_t k = 0; k < g->textureRefCount; ++k) LoadStage(g, refs[k].texture, refs[k].blit, 0, flag, slots, state);
}

void MdlTexResolveName(const wchar** name, const wchar* modelName, wchar* buffer, uint32_t size) {
  EDASSERT(name && *name && modelName && buffer && size);
  buffer[0] = 0;
  if (FileNameGetId(modelName)) return;
  PathGetDir(buffer, modelName, int(size));
  if (!buffer[0] || !OsPathIsRelative(*name)) return;
  if (!PathJoin(buffer, buffer, *name, int(size)) || !OsGetFullPath(buffer, buffer, int(size))) {
    buffer[0] = 0;  // a name cut to fit would name another file
  } else {
    StrLowerW(buffer, size);
  }
  *name = buffer;
}

HGrTexture MdlTexLoadTexture(const wchar* modelName, const wchar* name, bool cube, uint32_t flags) {
  wchar buffer[MDL_TEX_NAME_CHARS];
  const wchar* resolved = name;
  MdlTexResolveName(&resolved, modelName, buffer, MDL_TEX_NAME_CHARS);
  if (!resolved[0]) {
    MdlDisplayName shown(name);
    LogMsg(2, "MdlTex: can't load texture '%S'", shown.text);
    return nullptr;
  }
  return cube ? GrTextureCubeLoad(resolved, flags) : GrTextureLoad(resolved, flags);
}

ImgLevelTable MdlTexLoadImage(const wchar* modelName, const wchar* name, ImgSize* size, PixelFormat* format) {
  EDASSERT(size && format);
  wchar buffer[MDL_TEX_NAME_CHARS];
  MdlTexResolveName(&name, modelName, buffer, MDL_TEX_NAME_CHARS);
  if (!name[0]) return nullptr;
  ImgLevelTable mem = nullptr;
  uint32_t levels = 0;
  if (!GrImageLoadFile(name, &mem, nullptr, format, size, &levels) || !mem) {
    MdlDisplayName shown(name);
    LogMsg(2, "MdlTex: can't load texture '%S'", shown.text);
    if (mem) GrImageFree(mem);
    return nullptr;
  }
  if (!PowerOfTwo(size->width) || !PowerOfTwo(size->height)) {
    MdlDisplayName shown(name);
    LogMsg(2, "MdlTex: Invalid texture dimensions for '%S'", shown.text);
    GrImageFree(mem);
    return nullptr;
  }
  return mem;
}

HGrTexture MdlTexLoadMipTinted(const wchar* modelName, const wchar* name) {
  ImgSize size{};
  PixelFormat format{};
  ImgLevelTable mem = MdlTexLoadImage(modelName, name, &size, &format);
  const bool dxt1 = format == PIXEL_DXT1;
  if (!mem || !(dxt1 || format == PIXEL_DXT3 || format == PIXEL_DXT5)) {
    if (mem) GrImageFree(mem);
    return HandleDuplicate(MdlTexDefaultTexture(MDL_TEX_WHITE));
  }
  // Level 1 red, 2 green, every later one blue (RGB 565); each pair keeps a
  // DXT1 block's mode by keeping which colour is the larger.
  static constexpr uint16_t kPairs[3][2] = {{0xF800, 0xF000}, {0x07E0, 0x07D0}, {0x001F, 0x001E}};
  const size_t blockBytes = dxt1 ? 8 : 16;
  uint32_t level = 1;
  for (uint32_t w = size.width / 2, h = size.height / 2; w && h; w /= 2, h /= 2, ++level) {
    const uint16_t* pair = kPairs[level < 3 ? level - 1 : 2];
    auto* blocks = static_cast<uint8_t*>(mem[level]);
    const uint64_t count = uint64_t(w) * h / 16;
    for (uint64_t b = 0; b < count; ++b) {
      uint8_t* block = blocks + b * blockBytes;
      uint32_t word = uint32_t(pair[0]) | uint32_t(pair[1]) << 16;
      if (dxt1) {
        uint32_t old;
        std::memcpy(&old, block, 4);
        if ((old & 0xFFFF) <= (old >> 16)) word = uint32_t(pair[1]) | uint32_t(pair[0]) << 16;
        std::memcpy(block, &word, 4);
      } else {
        std::memcpy(block + 8, &word, 4);
      }
    }
  }
  return GrTextureCreate(mem, format, size, level, GR_TEX_TAKE_OVER);
}

void ModelLoadMipTextures(ModelGeometryDef* g) {
  EDASSERT(g);
  const uint32_t n = g->textureNames.count;
  if (g->mipTextures || !n) return;
  g->mipTextures = static_cast<HGrTexture*>(MEMALLOC(sizeof(HGrTexture) * n, MEM_FLAG_ZERO));
  for (uint32_t k = 0; k < n; ++k) g->mipTextures[k] = MdlTexLoadMipTinted(g->name, g->textureNames.names[k]);
}

HGrTexture MdlTexCreateWhiteDxt1(uint32_t flags) {
  // Both colours white, every index colour 0 or 1 in the four-colour mode: white.
  static constexpr uint8_t kWhite[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA};
  constexpr uint32_t kLevels = 3;
  ImgLevelTable mem = GrImageAlloc(PIXEL_DXT1, ImgSize{4, 4}, kLevels, nullptr);
  for (uint32_t k = 0; k < kLevels; ++k) std::memcpy(mem[k], kWhite, sizeof kWhite);
  HGrTexture texture = GrTextureCreate(mem, PIXEL_DXT1, ImgSize{4, 4}, kLevels, flags);
  if (!(flags & GR_TEX_TAKE_OVER)) GrImageFree(mem);
  return texture;
}
