#pragma once
// Textures and the renderer's image helpers. An HGrTexture or HGrTextureCube
// (both access key "grtx") leads to a texture object, which leads to the
// texture's data: 2D data (pixel work allowed with flag 0x40, run at once
// within a per-frame budget or queued) or cube data (fixed once set).
// Broken caller contracts (bad handles, formats, sizes, flags) are fatal.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Image/ImgApi.h"

#include <cstdint>

using HGrTexture = HandleRec*;
using HGrTextureCube = HandleRec*;

// ---- Image helpers ---------------------------------------------------------------
// Blit flags of the texture and image operations.
enum : uint32_t { GR_BLT_BLEND = 1, GR_BLT_PRESERVE_ALPHA = 2, GR_BLT_PRESERVE_COLOR = 4 };

// Image memory of the format (a level count of 0: the full chain); the palette
// out is cleared for formats without one.
ImgLevelTable GrImageAlloc(PixelFormat format, ImgSize size, uint32_t levels, uint32_t** palette);
void GrImageFree(void* mem);
uint32_t GrImageLevelCount(ImgSize size);
void GrImageBlt(ImgLevelTable dst, uint32_t* dstPalette, PixelFormat dstFormat, const void* const* src,
                const uint32_t* srcPalette, PixelFormat srcFormat, ImgSize size, uint32_t levels, uint32_t flags);
// Rectangles and points must sit on the destination format's block grid and
// both sizes be powers of two.
void GrImageBltRect(ImgLevelTable dst, uint32_t* dstPalette, PixelFormat dstFormat, ImgPoint point, ImgSize dstSize,
                    const void* const* src, const uint32_t* srcPalette, PixelFormat srcFormat, ImgRect rect,
                    ImgSize srcSize, uint32_t levelLimit, uint32_t flags);
// Recomputes levels first to end - 1 (end 0: the full chain) through ARGB 8888.
void GrImageBuildMips(ImgLevelTable mem, uint32_t* palette, PixelFormat format, ImgSize size, uint32_t first,
                      uint32_t end, float filter);
void GrImageScale(void* dst, uint32_t* dstPalette, PixelFormat dstFormat, ImgSize dstSize, const void* src,
                  const uint32_t* srcPalette, PixelFormat srcFormat, ImgSize srcSize, float filter);
// Replaces a P 8 image by one of the target format with the full chain.
void Depalettize(ImgLevelTable* mem, const uint32_t* palette, PixelFormat target, ImgSize size, uint32_t levels);

// Decodes an image file held in memory (the texture container, DDS, BMP,
// multi-page PCX, PCX, PSD, TGA, in that order); 1 when recognised. Without a
// palette out, paletted images come out as ARGB 8888 (palette with alpha) or
// RGB 888. Every out may be null but a palette out needs a memory out.
int GrImageLoad(uint32_t bytes, const void* data, ImgLevelTable* mem, uint32_t** palette, PixelFormat* format,
                ImgSize* size, uint32_t* levels);
int GrImageLoadFile(const wchar* name, ImgLevelTable* mem, uint32_t** palette, PixelFormat* format, ImgSize* size,
                    uint32_t* levels);
// A DDS file holding a complete cube map; 1 when recognised.
int GrImageLoadDds(uint32_t bytes, const void* data, ImgLevelTable** cube, PixelFormat* format, ImgSize* size,
                   uint32_t* levels);
// The texture container's full-chain expansion, for data that starts with "ATEX".
int GrImageLoadAtex(uint32_t bytes, const void* data, Array<uint8_t>* out, void** state);
// Encodes by extension (of a name, or a bare extension); 1 on success.
int GrImageSave(Array<uint8_t>* out, const wchar* nameOrExtension, const void* const* mem, const uint32_t* palette,
                PixelFormat format, ImgSize size, uint32_t levelLimit);
// 1 only when the file was made and every byte written.
int GrImageSaveFile(const wchar* name, const void* const* mem, const uint32_t* palette, PixelFormat format,
                    ImgSize size, uint32_t levelLimit);

// ---- Texture flags ---------------------------------------------------------------
enum : uint32_t {
  GR_TEX_TAKE_OVER = 0x1,
  GR_TEX_KEEP_PIXELS = 0x2,
  GR_TEX_CURSOR = 0x4,
  GR_TEX_LOD_BIAS = 0x8,
  GR_TEX_NO_LOD = 0x10,
  GR_TEX_ONE_LEVEL = 0x20,
  GR_TEX_MODIFIABLE = 0x40,
  GR_TEX_NO_DXT1 = 0x80,
  GR_TEX_LEVEL_COUNT = 0x100,
  GR_TEX_PRIORITY = 0x200,
  GR_TEX_TARGET = 0x10000,
  GR_TEX_DISCARDABLE = 0x20000,
};

// ---- 2D textures -----------------------------------------------------------------
HGrTexture GrTextureCreate(ImgLevelTable mem, PixelFormat format, ImgSize size, uint32_t levels, uint32_t flags);
HGrTexture GrTextureCreateBlank(PixelFormat format, ImgSize size, uint32_t levels, uint32_t flags);
HGrTexture GrTextureCreateTarget(ImgSize size, int withAlpha);
HGrTexture GrTextureCreateTargetEx(ImgSize size, PixelFormat format, int highPriority);
// A new handle ("HGrTexture") on the same texture, or with flag 0x40 on a new
// texture object sharing the data until either side changes it.
HGrTexture GrTextureDuplicate(HandleRec* texture);

void GrTextureAdjustColor(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                          float value);
void GrTextureCopyRect(HGrTexture dst, ImgPoint point, HGrTexture src, ImgRect rect, uint32_t srcLevel,
                       uint32_t flags);
// GrTextureCopyRect of the whole source from level 0, clipped to the
// destination; the destination comes first in both.
void GrTextureCopy(HGrTexture dst, ImgPoint point, HGrTexture src, uint32_t flags);
void GrTextureRemoveLevel(HGrTexture texture, int markChanged);
void GrTextureUnpack(HGrTexture texture, uint32_t key);
void GrTextureResizeTarget(HGrTexture texture, ImgSize size, PixelFormat format);
// Writes `mem` (the caller's still) over every level of a 2D texture of that
// exact format, size and level count, keeping its object and id: a device
// holding a copy rewrites that copy in place instead of making a new one.
// Pending work on the texture runs first. 0, and nothing written, when the
// texture differs, shares its data with another texture, has no pixels of
// its own (a render target, pixels read from a file) or keeps pending work.
int GrTextureRewrite(HGrTexture texture, const void* const* mem, PixelFormat format, ImgSize size, uint32_t levels);
// Alpha 0-255 of a loaded DXT5 texture at (u, v) in [0, 1].
uint32_t GrTextureSampleAlpha(HGrTexture texture, float u, float v, uint32_t level);
// 60 units of pixel work per frame when set, no limit when clear.
void GrTextureSetUnpackBudget(int limited);
// Textures whose data was copied on a change, program-wide.
uint32_t GrTexGetCopyCount();

// ---- Textures from files -------------------------------------------------------
// A texture from an image file named by a disk path or an encoded archive id.
// Each file is read once for every load with the same name and flag 0x20;
// until its pixels arrive (or when the file is missing or bad, which is
// logged) the texture shows a transparent 4 x 4 placeholder. Without flag
// 0x40 every load of one file gives the same texture object. Flag 0x1 is not
// allowed. The flags keep their texture meaning here: 0x20 is one level only
// (and so part of the cache key, a one-level load never shares a full
// chain), 0x40 a modifiable texture object of the load's own over the shared
// data; neither keeps the file out of the name cache.
HGrTexture GrTextureLoad(const wchar* fileName, uint32_t flags);

// ---- Cube textures ---------------------------------------------------------------
HGrTextureCube GrTextureCubeCreate(ImgLevelTable* cube, PixelFormat format, ImgSize size, uint32_t levels,
                                   uint32_t flags);
// A cube texture from a DDS cube-map file, read as GrTextureLoad reads; flags
// 0x1, 0x4 and 0x40 are not allowed.
HGrTextureCube GrTextureCubeLoad(const wchar* fileName, uint32_t flags);

// ---- Device operations that take a texture ----------------------------------------
void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, const int32_t hotSpot[2]);
void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, int depth);
int GrDeviceCopyToTexture(HGrDevice device, HGrTexture texture);
int GrDevicePrepareTextures(HGrDevice device, uint32_t count, const HGrTexture* textures);

// ---- Texture sheets --------------------------------------------------------------
// One render target ("ARGB 8888") handed out in rectangles, each with its own
// texture object on the sheet's data; destroying that object gives the
// rectangle back. Close with HandleClose; a rectangle's texture outlives its sheet.
using HGrTextureSheet = HandleRec*;  // access key "grts"
HGrTextureSheet GrTextureSheetCreate(ImgSize size);
// A new texture of a w x h rectangle and the rectangle (left, top, right,
// bottom), or null when it does not fit.
HGrTexture GrTextureSheetCreateTexture(HGrTextureSheet sheet, ImgSize size, uint32_t rect[4]);
int GrTextureSheetCanAlloc(HGrTextureSheet sheet, ImgSize size);
inline int GrTextureSheetCanFit(HGrTextureSheet sheet, ImgSize size) { return GrTextureSheetCanAlloc(sheet, size); }
// A new handle on the whole sheet's texture.
HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet);
int GrTextureSheetIsFull(HGrTextureSheet sheet);
