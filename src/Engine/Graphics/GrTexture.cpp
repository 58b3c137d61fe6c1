// Texture objects, cube data, the creation functions, the back end's texture
// callbacks and the device operations that take a texture.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Graphics/GrTexInternal.h"

#include <algorithm>
#include <cstring>

// Splits a texture in two: a small CIGrTexture behind each handle, and a data object that holds
// the flags, the pixels and the id, and that several textures can share. The creation functions
// build the data, fill it with SetContent and wrap it in a texture, which then counts itself as a
// user. Back-end callbacks arrive with just an id, look up the data and copy its pixels out, or
// the placeholder while there are none. GrTexMakeWritable gives a texture its own copy before a
// change that others must not see. Device operations record the id of the data, not a pointer.
#define GRTEX_ASSERT(expr) EDASSERTMSG(expr, "GrTexture")

namespace {

constexpr uint32_t kTexKey = HandleKey("grtx");
// Raised once for each copy GrTexMakeWritable makes; no code here resets it.
uint32_t g_copyCount;
uint32_t g_liveCubes;

// The transparent 4 x 4 block that stands in for pixels not there yet.
const uint8_t kPlaceholder[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Both sides must be powers of two of at least 4. s & (s - 1) clears the lowest set bit, so 64 &
// 63 is 0 and passes, while 96 & 95 is 64 and fails. The test against 3 also keeps out 0, which
// the bit test alone would let through.
bool ValidSize(ImgSize s) {
  return s.width > 3 && s.height > 3 && !(s.width & (s.width - 1)) && !(s.height & (s.height - 1));
}
bool GrTextureIsPaletted(PixelFormat f) { return (ImgPixelFormatInfo(f) & IMG_FMT_PALETTE) != 0; }

// Without pixels a texture reports itself as the 4 x 4 placeholder, so the
// device's level is that size whatever size the data names (none yet while
// its file is awaited): the whole level is written, none of it left unfilled.
void BltPlaceholder(void* dst, uint32_t dstFormat, uint32_t dstPitch, uint32_t level) {
  // Level 0 is 4 x 4, level 1 is 2 x 2, and from level 2 on the size stays 1 x 1, because max
  // stops the shift from reaching 0.
  const ImgSize s{std::max(1u, 4u >> level), std::max(1u, 4u >> level)};
  const void* src = kPlaceholder;
  ImgBlt(&dst, nullptr, PixelFormat(dstFormat), &dstPitch, &src, nullptr, PIXEL_DXT1, nullptr, s, 1, 0, nullptr);
}

CIGrTextureData* DataOfId(uint32_t id) { return static_cast<CIGrTextureData*>(GrCbLookup(GR_ID_TEXTURE, id)); }

// 2D and cube data share one kind of id, so the type is checked before the downcast.
CIGrTexture2dData* Data2dOfId(uint32_t id) {
  CIGrTextureData* d = DataOfId(id);
  GRTEX_ASSERT(d->GetType() == GR_TEX_TYPE_2D);
  auto* d2 = static_cast<CIGrTexture2dData*>(d);
  GRTEX_ASSERT(!d2->IsTarget());
  return d2;
}

// The data may be fresh or already in use: the texture's constructor adds the new user either way,
// which is how GrTextureDuplicate shares data.
HGrTexture NewTexture(CIGrTextureData* data, int primary, const char* typeName) {
  GRTEX_ASSERT(PropIsInteractive());
  return GrTexMakeHandle(new CIGrTexture(data, primary), typeName);
}

}  // namespace

// The order counts, because each step feeds the next: a cursor or target becomes one-level, and
// one-level in turn sets no-LOD. The take-over bit is about the memory passed to one call, so it
// is never stored; creators read it from their own argument.
uint32_t GrTexAutoFlags(uint32_t f) {
  f &= ~GR_TEX_TAKE_OVER;
  if (f & (GR_TEX_CURSOR | GR_TEX_TARGET)) f |= GR_TEX_ONE_LEVEL;
  if (f & GR_TEX_ONE_LEVEL) f |= GR_TEX_NO_LOD;
  if (f & GR_TEX_MODIFIABLE) f |= GR_TEX_KEEP_PIXELS;
  return f;
}

// A wanted count is obeyed only with GR_TEX_LEVEL_COUNT set and when it is not 0. Otherwise it is
// ignored: wanted = 3 without that flag gives 1 level for a one-level texture and the count from
// ImgCalcLevelCount for others.
uint32_t GrTexLevelCount(uint32_t flags, ImgSize size, uint32_t wanted) {
  if ((flags & GR_TEX_LEVEL_COUNT) && wanted) return wanted;
  return flags & GR_TEX_ONE_LEVEL ? 1 : ImgCalcLevelCount(size);
}

// Each user holds one reference as well as one count in users, and at most one user at a time is
// the primary.
void CIGrTextureData::CountUser(CIGrTexture* texture, int isPrimary) {
  GRTEX_ASSERT(!(isPrimary && primary));
  AddRef();
  ++users;
  if (isPrimary) primary = texture;
}

// Takes back the count but not the reference. The caller must release that afterwards, as the
// cube's RemoveUser does, because the release may destroy the data.
void CIGrTextureData::UncountUser(CIGrTexture* texture) {
  if (primary == texture) primary = nullptr;
  GRTEX_ASSERT(users > 0);
  --users;
}

// ---- Texture objects -----------------------------------------------------------------
CIGrTexture::CIGrTexture(CIGrTextureData* d, int isPrimary) : data(d) {
  GRTEX_ASSERT(d);
  d->AddUser(this, isPrimary);
}

CIGrTexture::~CIGrTexture() {
  // The callback runs while the data is still attached, so it can still look at the texture. After
  // RemoveUser the data may be gone.
  if (destroyCallback) destroyCallback(this, destroyUser);
  data->RemoveUser(this);
}

// Adds no reference for the caller. Code that holds on to the texture must take its own, as Keep
// does for the device.
CIGrTexture* GrTexFromHandle(HandleRec* handle) {
  auto* t = static_cast<CIGrTexture*>(HandleGetObject(handle, kTexKey));
  GRTEX_ASSERT(t);
  return t;
}

HandleRec* GrTexMakeHandle(CIGrTexture* texture, const char* typeName) {
  return HandleCreate(texture, typeName, kTexKey);
}

CIGrTextureData* GrTexGetData(CIGrTexture* texture) { return texture->data; }
// The id belongs to the data, so it is shared by textures with common data and changes when
// GrTexMakeWritable gives the texture a copy. Don't keep it across such a call.
uint32_t GrTexGetId(CIGrTexture* texture) { return texture->data->id; }
uint32_t GrTexGetCopyCount() { return g_copyCount; }

// Copy on write: data that may change in place is left alone, otherwise the texture moves to a
// clone and the other users keep the old pixels. The clone must be made before RemoveUser, since
// this texture may hold the last reference on the old data.
void GrTexMakeWritable(CIGrTexture* texture) {
  CIGrTextureData* old = texture->data;
  if (old->MayChangeInPlace()) return;
  CIGrTextureData* copy = old->Clone(old->flags);
  old->RemoveUser(texture);  // the clone holds a reference on it while the copy is pending
  texture->data = copy;
  // The texture joins the copy as an ordinary user, even if it was the primary one of the old
  // data.
  copy->AddUser(texture, 0);
  ++g_copyCount;
}

// There is room for one callback: a second call replaces the first, and null turns it off.
void GrTexSetDestroyCallback(CIGrTexture* texture, GrTexDestroyCallback callback, void* user) {
  texture->destroyCallback = callback;
  texture->destroyUser = user;
}

// Copies no pixels. Modifiable data gets a second texture object, so that either one can later
// split off its own copy; otherwise a second handle on the same object is enough.
HGrTexture GrTextureDuplicate(HandleRec* handle) {
  GRTEX_ASSERT(PropIsInteractive());
  CIGrTexture* t = GrTexFromHandle(handle);
  if (t->data->flags & GR_TEX_MODIFIABLE) return NewTexture(t->data, 0, "HGrTexture");
  return GrTexMakeHandle(t, "HGrTexture");
}

// ---- 2D creation -----------------------------------------------------------------------
HGrTexture GrTextureCreate(ImgLevelTable mem, PixelFormat format, ImgSize size, uint32_t levels, uint32_t flags) {
  GRTEX_ASSERT(mem);
  GRTEX_ASSERT(format < PIXEL_FORMAT_COUNT && !GrTextureIsPaletted(format));
  GRTEX_ASSERT(ValidSize(size));
  GRTEX_ASSERT(levels != 0);
  auto* d = new CIGrTexture2dData(flags);
  d->SetContent(mem, format, size, levels, levels, (flags & GR_TEX_TAKE_OVER) != 0, nullptr);
  // The test reads the stored flags, not the argument. A texture that can't be modified becomes
  // the primary user of its data.
  return NewTexture(d, !(d->flags & GR_TEX_MODIFIABLE), "HGrTexture");
}

HGrTexture GrTextureCreateBlank(PixelFormat format, ImgSize size, uint32_t levels, uint32_t flags) {
  GRTEX_ASSERT(format < PIXEL_FORMAT_COUNT && !GrTextureIsPaletted(format));
  GRTEX_ASSERT(ValidSize(size));
  // A level count without GR_TEX_LEVEL_COUNT would be ignored by GrTexLevelCount, so it is refused
  // here instead of being dropped silently.
  GRTEX_ASSERT(!levels || (flags & GR_TEX_LEVEL_COUNT));
  auto* d = new CIGrTexture2dData(flags | GR_TEX_MODIFIABLE);
  d->SetContent(nullptr, format, size, 0, levels, 0, nullptr);
  return NewTexture(d, 0, "HGrTexture");
}

HGrTexture GrTextureCreateTarget(ImgSize size, int withAlpha) {
  return GrTextureCreateTargetEx(size, withAlpha ? PIXEL_ARGB8888 : PIXEL_XRGB8888, 0);
}

// The size need not be a power of two here, unlike in the other creation functions. The two flag
// words differ only in bit 0x200, which highPriority adds.
HGrTexture GrTextureCreateTargetEx(ImgSize size, PixelFormat format, int highPriority) {
  auto* d = new CIGrTexture2dData(highPriority ? 0x10310u : 0x10110u);
  d->SetContent(nullptr, format, size, 0, 1, 0, nullptr);
  return NewTexture(d, 0, "HGrTexture");
}

// ---- Cube data ---------------------------------------------------------------------------
CIGrTextureCubeData::CIGrTextureCubeData(uint32_t f) {
  // The flags are put in order before the object is registered, since from then on callbacks can
  // find it by its id.
  flags = GrTexAutoFlags(f);
  GrObjectRegister(this, GR_ID_TEXTURE);
  ++g_liveCubes;
}

CIGrTextureCubeData::~CIGrTextureCubeData() {
  // A single MemFree frees all six faces, so faces must be one block: either from ImgMemAllocCube
  // or a taken-over one that passed the layout check.
  if (faces) MemFree(faces);
  delete loader;
  GrObjectReleaseId(this);
  --g_liveCubes;
}

uint32_t GrTexCubeLiveCount() { return g_liveCubes; }

void (*g_grTexCubeCachePoll)() = GrTexCacheCubePoll;
// The pointer is read at each call, so it can be exchanged, or set to null to switch polling off.
void GrTexCubePollHook(uint32_t) {
  if (g_grTexCubeCachePoll) g_grTexCubeCachePoll();
}

void CIGrTextureCubeData::AddUser(CIGrTexture* texture, int isPrimary) { CountUser(texture, isPrimary); }

void CIGrTextureCubeData::RemoveUser(CIGrTexture* texture) {
  UncountUser(texture);
  // Must come last: it may destroy this object, so no member can be touched after it.
  Release();
}

CIGrTextureData* CIGrTextureCubeData::Clone(uint32_t) {
  EdAssertFail("GrTexture: cube textures are not copied", __FILE__, __LINE__);
}

void CIGrTextureCubeData::GetInfo(uint32_t out[2], uint32_t* outLevels, uint32_t* outFlags) {
  // A file still waiting to be read is read now, because the size reported below depends on
  // whether there are faces.
  if (!resident && loader && loader->OpenUnread()) loader->ReadNow();
  // Rearms the change mark: SetContent reports a change once and then stays quiet until the back
  // end has asked for the size again.
  wholeChanged = 0;
  // The same test as in GetFormat, and the two must agree: a cube without faces presents itself as
  // the 4 x 4 DXT1 placeholder. A target has no faces either but reports its real size.
  if (!faces && !(flags & GR_TEX_TARGET)) {
    out[0] = out[1] = 4;
    *outLevels = 1;
  } else {
    out[0] = size.width;
    out[1] = size.height;
    *outLevels = levels;
  }
  *outFlags = flags;
}

PixelFormat CIGrTextureCubeData::GetFormat() { return !faces && !(flags & GR_TEX_TARGET) ? PIXEL_DXT1 : format; }

// Fills a cube that has no faces yet. With takeOver the block belongs to this object from here on:
// it is kept if its layout fits, otherwise copied and freed, and *rejected is set to 1 when the
// layout was the reason.
void CIGrTextureCubeData::SetContent(ImgLevelTable* cube, PixelFormat f, ImgSize s, uint32_t given, uint32_t wanted,
                                     int takeOver, int* rejected) {
  GRTEX_ASSERT(!faces);
  if (rejected) *rejected = 0;
  bool accepted = false;
  if (takeOver && cube) {
    accepted = ImgMemCheckCubeLayout(cube, f, s, 0);
    if (!accepted && rejected) *rejected = 1;
  }
  levels = GrTexLevelCount(flags, s, wanted);
  format = f;
  size = s;
  const bool target = (flags & GR_TEX_TARGET) != 0;
  if (accepted && !target) {
    faces = cube;
  } else if (cube && !target) {
    // Copies only levels that exist on both sides. With 3 given and 7 needed, 3 are copied and
    // ImgMipGenerate below makes the other 4.
    faces = ImgMemAllocCube(f, s, levels);
    for (uint32_t k = 0; k < 6; ++k)
      ImgBlt(faces[k], nullptr, f, nullptr, cube[k], nullptr, f, nullptr, s, std::min(levels, given), 0, nullptr);
  }
  // Has to follow the copy above, which still reads from this block.
  if (takeOver && cube && faces != cube) MemFree(cube);
  if (faces && given && given < levels)
    for (uint32_t k = 0; k < 6; ++k) ImgMipGenerate(faces[k], f, s, nullptr, given, levels);
  resident = 1;
  if (!wholeChanged) {
    wholeChanged = 1;
    GrIdMarkChanged(GR_ID_TEXTURE, id);
  }
}

HGrTextureCube GrTextureCubeCreate(ImgLevelTable* cube, PixelFormat format, ImgSize size, uint32_t levels,
                                   uint32_t flags) {
  GRTEX_ASSERT(cube);
  GRTEX_ASSERT(format < PIXEL_FORMAT_COUNT && !GrTextureIsPaletted(format));
  GRTEX_ASSERT(ValidSize(size));
  GRTEX_ASSERT(levels != 0);
  GRTEX_ASSERT(!(flags & GR_TEX_MODIFIABLE));
  auto* d = new CIGrTextureCubeData(flags);
  d->SetContent(cube, format, size, levels, levels, (flags & GR_TEX_TAKE_OVER) != 0, nullptr);
  return NewTexture(d, 1, "HGrTextureCube");
}

// ---- Back-end callbacks --------------------------------------------------------------------
void GrTexCbDiscardPixels(uint32_t id) {
  CIGrTextureData* d = DataOfId(id);
  d->DiscardPixels();
}

// Discarded pixels are first brought back by Reload. That can leave none, so the pointer is tested
// again and the placeholder is written in that case.
void DdiTextureBlt(uint32_t id, void* dst, uint32_t dstFormat, uint32_t dstPitch, uint32_t level) {
  CIGrTexture2dData* d = Data2dOfId(id);
  GRTEX_ASSERT(!d->pixels || level < d->levels);
  if (!d->pixels && d->valid && (d->flags & GR_TEX_DISCARDABLE) && d->resident) d->Reload(false);
  if (!d->pixels) {
    BltPlaceholder(dst, dstFormat, dstPitch, level);
    return;
  }
  // Repeats the check above for pixels that Reload has only just brought back.
  GRTEX_ASSERT(level < d->levels);
  const ImgSize s{std::max(1u, d->size.width >> level), std::max(1u, d->size.height >> level)};
  const void* src = d->pixels[level];
  ImgBlt(&dst, nullptr, PixelFormat(dstFormat), &dstPitch, &src, nullptr, d->format, nullptr, s, 1, 0, nullptr);
}

void DdiTextureBltRect(uint32_t id, void* const* dstLevels, uint32_t dstFormat, const int32_t dstPoint[2],
                       const uint32_t dstSize[2], const uint32_t* dstPitches, const int32_t srcRect[4],
                       uint32_t levelCount) {
  // An id whose data is gone is skipped quietly here, whereas the whole-level callbacks expect it
  // to exist.
  if (!GrIdExists(GrIdManagerOf(GR_ID_TEXTURE), id)) return;
  CIGrTexture2dData* d = Data2dOfId(id);
  if (!d->pixels && d->valid && (d->flags & GR_TEX_DISCARDABLE) && d->resident) d->Reload(false);
  // No placeholder for a partial update: without pixels the destination stays as it is.
  if (!d->pixels) return;
  const ImgRect r{uint32_t(srcRect[0]), uint32_t(srcRect[1]), uint32_t(srcRect[2]), uint32_t(srcRect[3])};
  ImgBltRect(dstLevels, nullptr, PixelFormat(dstFormat), {uint32_t(dstPoint[0]), uint32_t(dstPoint[1])},
             {dstSize[0], dstSize[1]}, dstPitches, d->pixels, nullptr, d->format, r, d->size, nullptr,
             std::min(levelCount, d->levels), 0, nullptr);
}

void DdiTextureCubeBlt(uint32_t id, uint32_t face, void* dst, uint32_t dstFormat, uint32_t dstPitch, uint32_t level) {
  CIGrTextureData* base = DataOfId(id);
  GRTEX_ASSERT(base->GetType() == GR_TEX_TYPE_CUBE && face < 6);
  auto* d = static_cast<CIGrTextureCubeData*>(base);
  GRTEX_ASSERT(!(d->flags & GR_TEX_TARGET));
  if (!d->faces) {
    BltPlaceholder(dst, dstFormat, dstPitch, level);
    return;
  }
  GRTEX_ASSERT(level < d->levels);
  const ImgSize s{std::max(1u, d->size.width >> level), std::max(1u, d->size.height >> level)};
  const void* src = d->faces[face][level];
  ImgBlt(&dst, nullptr, PixelFormat(dstFormat), &dstPitch, &src, nullptr, d->format, nullptr, s, 1, 0, nullptr);
}

void GrTexCbGetSize(uint32_t id, uint32_t size[2], uint32_t* levels, uint32_t* flags) {
  DataOfId(id)->GetInfo(size, levels, flags);
}

// Attempt 0 is the format itself and attempt n is entry n - 1 of its row. For DXT1, attempt 1
// gives DXT3, attempt 4 gives ARGB8888, and attempt 5 meets the end mark and returns PIXEL_NONE.
PixelFormat GrTexUploadAlternative(PixelFormat format, uint32_t attempt) {
  // Rows are indexed by the format's value, so they must stay in enum order. The longest row, L8,
  // has 8 formats and its end mark, which is where the 9 comes from.
  static const PixelFormat kTable[PIXEL_FORMAT_COUNT][9] = {
#define L(...) {__VA_ARGS__, PIXEL_NONE}
      /* ARGB8888 */ L(PIXEL_ARGB4444),
      /* XRGB8888 */ L(PIXEL_RGB565, PIXEL_RGB555, PIXEL_ARGB1555, PIXEL_ARGB4444, PIXEL_RGB888, PIXEL_ARGB8888),
      /* ARGB4444 */ L(PIXEL_ARGB8888),
      /* ARGB1555 */ L(PIXEL_ARGB4444, PIXEL_ARGB8888),
      /* RGB888 */ L(PIXEL_ARGB8888, PIXEL_RGB565, PIXEL_RGB555, PIXEL_ARGB1555, PIXEL_ARGB4444),
      /* RGB565 */ L(PIXEL_RGB555, PIXEL_ARGB1555, PIXEL_ARGB4444, PIXEL_RGB888, PIXEL_XRGB8888, PIXEL_ARGB8888),
      /* RGB555 */ L(PIXEL_ARGB1555, PIXEL_RGB565, PIXEL_ARGB4444, PIXEL_RGB888, PIXEL_XRGB8888, PIXEL_ARGB8888),
      /* R32F */
      L(PIXEL_RGB565, PIXEL_RGB555, PIXEL_ARGB1555, PIXEL_ARGB4444, PIXEL_RGB888, PIXEL_XRGB8888, PIXEL_ARGB8888),
      /* AL88 */ L(PIXEL_ARGB4444, PIXEL_ARGB8888),
      /* AL44 */ L(PIXEL_AL88, PIXEL_ARGB4444, PIXEL_ARGB8888),
      /* AL8 */ L(PIXEL_AL88, PIXEL_ARGB4444, PIXEL_ARGB8888),
      /* L8 */
      L(PIXEL_AL88, PIXEL_RGB565, PIXEL_RGB555, PIXEL_ARGB1555, PIXEL_ARGB4444, PIXEL_RGB888, PIXEL_XRGB8888,
        PIXEL_ARGB8888),
      /* A8 */ L(PIXEL_ARGB4444, PIXEL_ARGB8888),
      /* P8 */ L(PIXEL_ARGB1555, PIXEL_ARGB4444, PIXEL_ARGB8888),
      /* VU88 */ {PIXEL_NONE},
      /* DXT1 */ L(PIXEL_DXT3, PIXEL_ARGB1555, PIXEL_ARGB4444, PIXEL_ARGB8888),
      /* DXT2 */ L(PIXEL_ARGB4444, PIXEL_ARGB8888),
      /* DXT3 */ L(PIXEL_ARGB4444, PIXEL_ARGB8888),
      /* DXT4 */ L(PIXEL_ARGB4444, PIXEL_ARGB8888),
      /* DXT5 */ L(PIXEL_ARGB4444, PIXEL_ARGB8888),
      /* DXTA */ L(PIXEL_DXT5, PIXEL_ARGB4444, PIXEL_ARGB8888),
      /* DXTL */
      L(PIXEL_RGB565, PIXEL_RGB555, PIXEL_ARGB1555, PIXEL_ARGB4444, PIXEL_RGB888, PIXEL_XRGB8888, PIXEL_ARGB8888),
      /* DXTN */
      L(PIXEL_RGB565, PIXEL_RGB555, PIXEL_ARGB1555, PIXEL_ARGB4444, PIXEL_RGB888, PIXEL_XRGB8888, PIXEL_ARGB8888),
#undef L
  };
  if (format >= PIXEL_FORMAT_COUNT) return PIXEL_NONE;
  if (attempt == 0) return format;
  for (uint32_t i = 0; i < 9; ++i) {
    if (kTable[format][i] == PIXEL_NONE) return PIXEL_NONE;
    if (i + 1 == attempt) return kTable[format][i];
  }
  return PIXEL_NONE;
}

// Returns 0, with 0 bits, once the alternatives run out, so a caller can raise attempt until that
// happens.
int GrTexCbGetUploadFormat(uint32_t id, uint32_t attempt, uint32_t* format, uint32_t* bits) {
  const PixelFormat f = GrTexUploadAlternative(DataOfId(id)->GetFormat(), attempt);
  *format = f;
  *bits = f == PIXEL_NONE ? 0 : ImgFormatBitsPerPixel(f);
  return f != PIXEL_NONE;
}

uint32_t GrTexCbGetType(uint32_t id) { return DataOfId(id)->GetType(); }

int GrTexCbExists(uint32_t id) { return GrIdExists(GrIdManagerOf(GR_ID_TEXTURE), id); }

// ---- Device operations that take a texture -------------------------------------------------------
namespace {

void Keep(CHandleObject** slot, CIGrTexture* texture) {
  // The new reference is taken before the old one is dropped. If both are the same texture, the
  // other order could destroy it in between.
  if (texture) texture->AddRef();
  if (*slot) (*slot)->Release();
  *slot = texture;
}

}  // namespace

void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, const int32_t hotSpot[2]) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  CIGrTexture* t = texture ? GrTexFromHandle(texture) : nullptr;
  EDASSERTMSG(!t || !d->inScene, "GrDev");
  // Commands recorded so far are flushed before Keep may release the old cursor texture, whose id
  // they can still carry.
  GrDeviceSendChanges(device);
  GrDeviceFlush(d);
  if (t) t->data->Complete();
  Keep(&d->cursorTexture, t);
  uint8_t* rec = GrDeviceAppendCommand(d, GrRec::CURSOR_BYTES);
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_SET_CURSOR);
  GrWr32(rec, GrRec::CURSOR_TEX_ID, t ? t->data->id : GR_ID_NONE);
  GrWr32(rec, GrRec::CURSOR_HOT_X, uint32_t(hotSpot[0]));
  GrWr32(rec, GrRec::CURSOR_HOT_Y, uint32_t(hotSpot[1]));
}

void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, int depth) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  CIGrTexture* t = texture ? GrTexFromHandle(texture) : nullptr;
  EDASSERTMSG(t || depth, "GrDev");  // the back buffer always comes with its depth buffer
  EDASSERTMSG(!t || !d->inScene, "GrDev");
  GrDeviceSendChanges(device);
  GrDeviceFlush(d);
  Keep(&d->renderTarget, t);
  uint8_t* rec = GrDeviceAppendCommand(d, GrRec::TARGET_BYTES);
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_SET_RENDER_TARGET);
  GrWr32(rec, GrRec::TARGET_TEX_ID, t ? t->data->id : GR_ID_NONE);
  GrWr32(rec, GrRec::TARGET_DEPTH, uint32_t(depth));
  // With a texture the scene stays open on return, ready for drawing into the target.
  GrDeviceBeginScene(device);
  // Back to the back buffer: executed before the call returns.
  if (!t) GrDeviceEndScene(device);
}

int GrDeviceCopyToTexture(HGrDevice device, HGrTexture texture) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  CIGrTexture* t = GrTexFromHandle(texture);
  EDASSERTMSG(!d->inScene, "GrDev");
  uint8_t* rec = GrDeviceAppendCommand(d, GrRec::COPY_TEX_BYTES);
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_COPY_TO_TEXTURE);
  GrWr32(rec, GrRec::COPY_TEX_ID, t->data->id);
  // The copy is recorded behind the commands already waiting, and the flush result is what the
  // caller gets.
  return GrDeviceFlush(d);
}

// Handles must not be null, since GrTexFromHandle asserts on each. The ids are marked before the
// flush, and the return value is 0 whatever the flush reports.
int GrDevicePrepareTextures(HGrDevice device, uint32_t count, const HGrTexture* textures) {
  CIGrDevice* d = GrDeviceFromHandle(device);
  Array<uint32_t> ids(16);
  for (uint32_t i = 0; i < count; ++i) ids.Add(GrTexFromHandle(textures[i])->data->id);
  GrIdMarkPrepared(d->id, count, ids.Data(), 0xFFFFFFFFu, 0.0f);
  GrDeviceFlush(d);
  return 0;
}
