// The device's textures: one record per renderer texture id, created on first
// use from the renderer's texture callbacks, bound to sampler stages, updated
// in place, re-created after a reset, and balanced against the texture memory
// budget by raising or lowering the level of detail of managed textures.
#include "Base/rtl/AssertApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Image/ImgApi.h"

#include <algorithm>
#include <limits>
#include <vector>

// Renderer ids become Direct3D 9 textures here: a draw or a prepare command names an id, an empty
// table slot makes Dx9TextureCreate build the record, and the renderer's callbacks fill the locked
// levels. Per device, the table, stage bindings, format masks and detail counters live in one
// state object that is made on demand. Format masks must be queried before a texture is created,
// since the choice of format tests them. Around a device reset, default-pool textures are released
// first and their records rebuilt afterwards. Detail levels change through Dx9TextureSetLod, which
// keeps the byte estimates and the count of reduced textures in step for the memory balancing.
struct Dx9TextureState {
  std::vector<Dx9Texture*> table;   // by id, null empty
  // Rises with each touch or creation, so no two records share an order value and sorting by it
  // gives a strict order of use.
  uint64_t nextOrder = 1;
  // lodOption is the reduction asked for by the option, reduced counts textures lowered further
  // than that to save memory, and lastReduction is the frame in which the total last exceeded the
  // budget.
  uint32_t lodOption = 0, reduced = 0, lastReduction = 0;
  // Ids as last set on each stage, which lets an unchanged stage skip the device call. Entries at
  // or past stageCount are stale and must not be read.
  uint32_t stages[DX9_MAX_STAGES] = {};
  uint32_t stageCount = 0;
  // Bit n stands for pixel format n. Both masks are rebuilt together by Dx9TextureQueryFormats.
  uint32_t textureMask = 0, targetMask = 0;
};

namespace {

// Evaluates the call once and reports a failure with the line it came from. The do/while form
// makes it a single statement, so it also works as the body of an unbraced if.
#define DX9_CHECK(call)                                                      \
  do {                                                                       \
    HostGfxResult dx9Result = (call);                                        \
    if (HostGfxFailed(dx9Result)) Dx9CheckResult(dx9Result, "Dx9Tex", __LINE__); \
  } while (0)

// The distance of a texture no draw has measured yet. Any real distance is smaller, so std::min
// replaces it at the first bind.
constexpr float kFar = std::numeric_limits<float>::infinity();
// Detail is raised again only while the total stays this far below the budget. Without the gap,
// one texture could be lowered and raised in turn around the limit.
constexpr uint32_t kMarginBytes = 0x100000;
// Frames that must pass after the last over-budget frame before detail returns, about ten seconds
// at 60 frames a second.
constexpr uint32_t kRestoreFrames = 600;
constexpr uint32_t kReductionsPerFrame = 4;
// Direct3D formats the bit table knows that the back end never makes.
constexpr uint32_t kFmtR3G3B2 = 27, kFmtA8R3G3B2 = 29, kFmtG16R16 = 34, kFmtA8P8 = 40, kFmtV16U16 = 64;

const DdiCallbacks& Dx9TextureCb() { return Dx9Callbacks(); }

// A d3d value of 0 marks a pixel format without a Direct3D counterpart. The format query skips
// such rows, so their mask bits stay clear.
struct FormatRow {
  uint32_t d3d;
  bool alpha;
};
// Indexed by pixel format number, so the order of the rows must follow that numbering. Several
// pixel formats may share one Direct3D format and differ just in the alpha flag.
constexpr FormatRow kFormats[PIXEL_FORMAT_COUNT] = {
    {HOST_GFX_FMT_A8R8G8B8, true},  {HOST_GFX_FMT_X8R8G8B8, false}, {HOST_GFX_FMT_A4R4G4B4, true},
    {HOST_GFX_FMT_A1R5G5B5, true},  {HOST_GFX_FMT_R8G8B8, false},   {HOST_GFX_FMT_R5G6B5, false},
    {HOST_GFX_FMT_X1R5G5B5, false}, {HOST_GFX_FMT_R32F, false},     {HOST_GFX_FMT_A8L8, true},
    {HOST_GFX_FMT_A4L4, true},      {0, false},                     {HOST_GFX_FMT_L8, false},
    {HOST_GFX_FMT_A8, true},        {0, false},                     {HOST_GFX_FMT_V8U8, false},
    {HOST_GFX_FMT_DXT1, true},      {HOST_GFX_FMT_DXT2, true},      {HOST_GFX_FMT_DXT3, true},
    {HOST_GFX_FMT_DXT4, true},      {HOST_GFX_FMT_DXT5, true},      {0, true},
    {HOST_GFX_FMT_DXT5, false},     {HOST_GFX_FMT_DXT5, false},
};

// Makes the state on first use. Read-only functions such as Dx9TextureFind test the pointer
// themselves instead and treat a missing state as empty.
Dx9TextureState& State(Dx9Device* device) {
  if (!device->textures) device->textures = new Dx9TextureState;
  return *device->textures;
}

// Takes a 64-bit count so that callers can pass id + 1 without wrapping at the largest id. The
// table never shrinks here, and growing may move it, so no reference to a slot may be held across
// a call.
void Grow(Dx9TextureState& st, uint64_t slots) {
  if (st.table.size() < slots) st.table.resize(size_t(slots), nullptr);
}

bool IsTarget(const Dx9Texture* t) { return (t->flags & GR_TEX_TARGET) != 0; }

// Estimates the memory after r top levels are dropped. A full chain costs about a third more than
// its top level, hence 4 / 3. Example: 256 x 256 at 32 bits with a chain takes 262144 * 4 / 3 =
// 349525 bytes, and with r = 1 it takes 65536 * 4 / 3 = 87381.
uint32_t EstimateBytes(const Dx9Texture* t, uint32_t r) {
  // A single level has nothing below it to fall back to, so a reduction cannot save memory.
  if (t->levels <= 1) r = 0;
  // Narrow textures reach zero before the chain ends: 4 >> 3 is 0, while the smallest level is
  // still one texel wide.
  const uint64_t w = std::max(t->width >> r, 1u), h = std::max(t->height >> r, 1u);
  uint64_t bytes = w * t->bits * h / 8;
  if (t->levels > 1) bytes = bytes * 4 / 3;
  return uint32_t(std::min<uint64_t>(bytes, UINT32_MAX));
}

// Prefers the format of the live back buffer and falls back to the recorded description when the
// device cannot give it. The surface reference obtained here has to be released again.
bool Is16BitBackBuffer(Dx9Device* device) {
  HostGfxSurface* back = nullptr;
  uint32_t format = device->backBufferDesc.format;
  if (!HostGfxFailed(device->direct3d->BackBuffer(0, &back)) && back) {
    HostGfxSurfaceDesc desc{};
    if (!HostGfxFailed(device->direct3d->SurfaceDesc(back, &desc))) format = desc.format;
    HostGfxRelease(back);
  }
  return format == HOST_GFX_FMT_R5G6B5 || format == HOST_GFX_FMT_X1R5G5B5 || format == HOST_GFX_FMT_A1R5G5B5 ||
         format == HOST_GFX_FMT_A4R4G4B4 || format == HOST_GFX_FMT_X4R4G4B4;
}

// The first upload format the renderer offers that the device takes.
void ChooseFormat(Dx9Device* device, Dx9Texture* t) {
  const Dx9TextureState& st = State(device);
  const uint32_t compat = device->adapter.compatFlags;
  const bool target = IsTarget(t);
  const uint32_t mask = target ? st.targetMask : st.textureMask;
  // These values remain when no offer fits. Dx9TextureCreate then finds no Direct3D format and
  // makes its placeholder.
  t->format = PIXEL_NONE;
  t->bits = 0;
  // Each rejected offer moves on to the next attempt number. The loop ends with a match, or when
  // the callback has no more offers or names a format outside the table.
  for (uint32_t attempt = 0;; ++attempt) {
    uint32_t format = PIXEL_NONE, bits = 0;
    if (!Dx9TextureCb().texGetUploadFormat(t->id, attempt, &format, &bits) || format >= PIXEL_FORMAT_COUNT) return;
    if (format == PIXEL_DXT1 && (t->flags & GR_TEX_NO_DXT1) && (compat & DX9_COMPAT_NO_DXT1_ALPHA)) continue;
    // On devices with this compatibility flag, a 16-bit render target is accepted only beside a
    // 16-bit back buffer.
    if (target && bits == 16 && (compat & DX9_COMPAT_RT16_WITH_BB16) && !Is16BitBackBuffer(device)) continue;
    if (mask >> format & 1) {
      t->format = format;
      t->bits = bits;
      return;
    }
  }
}

// Cube faces are square, so a cube is created from the width alone and the height is ignored.
HostGfxResult Make(HostGfxDevice* d, Dx9Texture* t, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                   uint32_t format, uint32_t pool) {
  if (t->type == DX9_TEX_TYPE_2D) return d->CreateTexture(width, height, levels, usage, format, pool, &t->texture);
  EDASSERTMSG(t->type == DX9_TEX_TYPE_CUBE, "Dx9Tex: a volume texture");
  return d->CreateCubeTexture(width, levels, usage, format, pool, &t->texture);
}

// Has the renderer write each level straight into locked memory, using the pitch the lock
// returned, because rows may be padded. The cube callback also takes the face; a 2D texture runs
// the outer loop once.
void Upload(Dx9Device* device, Dx9Texture* t) {
  HostGfxDevice* d = device->direct3d;
  const uint32_t faces = t->type == DX9_TEX_TYPE_CUBE ? HOST_GFX_CUBE_FACES : 1;
  for (uint32_t face = 0; face < faces; ++face) {
    for (uint32_t level = 0; level < t->levels; ++level) {
      HostGfxLockedRect locked{};
      // A level that cannot be locked stays unfilled: the texture is still usable.
      if (HostGfxFailed(d->LockTexture(t->texture, face, level, &locked, nullptr, 0)) || !locked.bits) continue;
      if (t->type == DX9_TEX_TYPE_CUBE)
        Dx9TextureCb().texCubeBlt(t->id, face, locked.bits, t->format, uint32_t(locked.pitch), level);
      else
        Dx9TextureCb().texBlt(t->id, locked.bits, t->format, uint32_t(locked.pitch), level);
      d->UnlockTexture(t->texture, face, level);
    }
  }
  // Has to follow the loops, which still ask the callbacks for this id's pixels.
  if (t->flags & GR_TEX_DISCARDABLE) Dx9TextureCb().texDiscardPixels(t->id);
}

// Clears the slot, releases both textures and frees the record, so the caller's pointer is dead
// afterwards. Callers that need the id must read it beforehand, as Dx9TexturesRecreate does.
void DestroyRecord(Dx9Device* device, Dx9Texture* t) {
  Dx9TextureState& st = State(device);
  EDASSERTMSG(t->id < st.table.size() && st.table[t->id] == t, "Dx9Tex: a record outside its table slot");
  st.table[t->id] = nullptr;
  // Keeps the count right when a texture lowered for memory goes away. With an option of 1, a
  // record at reduction 2 was counted and one at 1 was not.
  if (t->reduction > st.lodOption && st.reduced) --st.reduced;
  if (t->texture) HostGfxRelease(t->texture);
  if (t->copy) HostGfxRelease(t->copy);
  delete t;
}

void Bind(Dx9Device* device, uint32_t stage, HostGfxTexture* texture) {
  DX9_CHECK(device->direct3d->SetTexture(stage, texture));
}

// Records in the order of use, least recent first.
std::vector<Dx9Texture*> InUseOrder(const Dx9TextureState& st) {
  std::vector<Dx9Texture*> list;
  for (Dx9Texture* t : st.table)
    if (t) list.push_back(t);
  std::sort(list.begin(), list.end(), [](const Dx9Texture* a, const Dx9Texture* b) { return a->order < b->order; });
  return list;
}

// Only textures used in this frame weigh on its total, so changing others would not help. The pool
// test is needed because Direct3D 9 honours a level-of-detail setting on managed textures only.
bool Balanceable(const Dx9Texture* t, uint32_t frame) {
  return t->lastUse == frame && !(t->flags & (GR_TEX_NO_LOD | GR_TEX_ONE_LEVEL)) && t->pool == HOST_GFX_POOL_MANAGED;
}

}  // namespace

// Unknown formats, PIXEL_NONE among them if it lies outside the table, give 0, which callers read
// as no usable format. The alpha pointer may be null.
uint32_t Dx9TextureD3dFormat(uint32_t pixelFormat, bool* alpha) {
  if (pixelFormat >= PIXEL_FORMAT_COUNT) {
    if (alpha) *alpha = false;
    return 0;
  }
  if (alpha) *alpha = kFormats[pixelFormat].alpha;
  return kFormats[pixelFormat].d3d;
}

// Bits per pixel. Block-compressed formats are given as averages: a 4 x 4 DXT1 block has 8 bytes,
// which is 4 bits a pixel, and the other DXT formats use 16 bytes, which is 8.
uint32_t Dx9FormatBits(uint32_t f) {
  switch (f) {
    case HOST_GFX_FMT_R8G8B8: return 24;
    case HOST_GFX_FMT_A8R8G8B8: case HOST_GFX_FMT_X8R8G8B8: case kFmtG16R16: case kFmtV16U16: return 32;
    case HOST_GFX_FMT_R5G6B5: case HOST_GFX_FMT_X1R5G5B5: case HOST_GFX_FMT_A1R5G5B5: case HOST_GFX_FMT_A4R4G4B4:
    case kFmtA8R3G3B2: case HOST_GFX_FMT_X4R4G4B4: case kFmtA8P8: case HOST_GFX_FMT_V8U8: return 16;
    case kFmtR3G3B2: case HOST_GFX_FMT_A8: case HOST_GFX_FMT_DXT2: case HOST_GFX_FMT_DXT3:
    case HOST_GFX_FMT_DXT4: case HOST_GFX_FMT_DXT5: return 8;
    case HOST_GFX_FMT_DXT1: return 4;
    default: return 0;
  }
}

// Multiplies in 64 bits because the bit count passes 32 bits early: 16384 x 16384 at 32 bits is
// 2^33 bits, though only 2^30 bytes. Formats that Dx9FormatBits does not list count as 0 bytes.
uint32_t Dx9SurfaceBytes(const HostGfxSurfaceDesc& desc) {
  return uint32_t(uint64_t(Dx9FormatBits(desc.format)) * desc.width * desc.height / 8);
}

// Tests each format against the current display mode and depth format, so the masks hold only for
// those. Dx9TexturesRecreate therefore runs it again before it rebuilds textures.
void Dx9TextureQueryFormats(Dx9Device* device) {
  Dx9TextureState& st = State(device);
  HostGfxDevice* d = device->direct3d;
  HostGfx* d3d = Dx9GetDirect3D();
  EDASSERTMSG(d && d3d, "Dx9Tex: a format query without a device");
  uint32_t depthFormat = device->depthFormat;
  HostGfxSurface* depth = nullptr;
  if (!HostGfxFailed(d->DepthSurface(&depth)) && depth) {
    HostGfxSurfaceDesc desc{};
    DX9_CHECK(d->SurfaceDesc(depth, &desc));
    depthFormat = desc.format;
    HostGfxRelease(depth);
  }
  HostGfxMode mode{};
  DX9_CHECK(d->DisplayMode(&mode));

  // Cleared first because the loop below only sets these bits. A feature lost with a mode change
  // would otherwise stay on.
  device->adapter.features &= ~(DX9_FEATURE_RT_FORMAT | DX9_FEATURE_RT_ALPHA);
  st.textureMask = st.targetMask = 0;
  const uint32_t compat = device->adapter.compatFlags;
  const uint32_t ordinal = device->adapter.ordinal;
  // "Not available" is the ordinary answer for an unsupported format and counts as no. Other
  // failures are reported through Dx9CheckResult.
  auto expect = [](HostGfxResult r) {
    if (r != HOST_GFX_OK && r != HOST_GFX_ERR_NOT_AVAILABLE) Dx9CheckResult(r, "Dx9Tex", __LINE__);
    return r == HOST_GFX_OK;
  };
  for (uint32_t f = 0; f < PIXEL_FORMAT_COUNT; ++f) {
    const FormatRow& row = kFormats[f];
    if (!row.d3d) continue;
    // The continue also skips the render target test, so these formats appear in neither mask.
    if ((compat & DX9_COMPAT_NO_32BIT_TEXTURES) && (f == PIXEL_ARGB8888 || f == PIXEL_XRGB8888 || f == PIXEL_RGB888))
      continue;
    if (expect(d3d->CheckFormat(ordinal, HOST_GFX_DEVTYPE_HAL, mode.format, 0, HOST_GFX_RTYPE_TEXTURE, row.d3d)))
      st.textureMask |= 1u << f;
    if (compat & DX9_COMPAT_NO_RT_FORMATS) continue;
    // A target must be creatable and also pair with the depth format in use, since drawing binds
    // the two together.
    if (expect(d3d->CheckFormat(ordinal, HOST_GFX_DEVTYPE_HAL, mode.format, HOST_GFX_USAGE_RENDER_TARGET,
                                HOST_GFX_RTYPE_TEXTURE, row.d3d)) &&
        expect(d3d->CheckDepthStencilMatch(ordinal, HOST_GFX_DEVTYPE_HAL, mode.format, row.d3d, depthFormat))) {
      st.targetMask |= 1u << f;
      device->adapter.features |= DX9_FEATURE_RT_FORMAT;
      if (row.alpha) device->adapter.features |= DX9_FEATURE_RT_ALPHA;
    }
  }
}

uint32_t Dx9TextureMask(const Dx9Device* device, bool renderTargets) {
  if (!device->textures) return 0;
  return renderTargets ? device->textures->targetMask : device->textures->textureMask;
}

// Gives null for an id without a record and never creates one. Use Dx9TextureCreate where a
// texture is required.
Dx9Texture* Dx9TextureFind(const Dx9Device* device, uint32_t id) {
  if (!device->textures || id >= device->textures->table.size()) return nullptr;
  return device->textures->table[id];
}

// Builds a record in a fixed order: query the renderer, choose a format, create the texture, set
// its detail, upload, then enter it in the table. The id must have no record yet. A failed
// creation still yields a record, with a null texture, so users of t->texture must test it.
Dx9Texture* Dx9TextureCreate(Dx9Device* device, uint32_t id) {
  Dx9TextureState& st = State(device);
  EDASSERTMSG(!Dx9TextureFind(device, id), "Dx9Tex: a second record for one id");
  HostGfxDevice* d = device->direct3d;
  auto* t = new Dx9Texture{};
  t->device = device;
  t->nearest = kFar;
  t->pool = HOST_GFX_POOL_MANAGED;
  t->format = PIXEL_NONE;
  t->lastUse = device->frameCounter;
  t->id = id;
  t->type = Dx9TextureCb().texGetType(id);
  uint32_t size[2] = {0, 0};
  Dx9TextureCb().texGetSize(id, size, &t->levels, &t->flags);
  t->width = size[0];
  t->height = size[1];
  // At least one level is guaranteed from here on, which keeps levels - 1 from wrapping in the
  // detail code.
  if (t->levels == 0) t->levels = 1;
  if (t->type == DX9_TEX_TYPE_CUBE && !(device->adapter.features & DX9_FEATURE_CUBE_MIP_POINT)) t->levels = 1;
  EDASSERTMSG(t->type == DX9_TEX_TYPE_2D || t->type == DX9_TEX_TYPE_CUBE, "Dx9Tex: a volume texture");

  ChooseFormat(device, t);
  t->d3dFormat = Dx9TextureD3dFormat(t->format);
  if (t->d3dFormat) {
    const bool target = IsTarget(t);
    // Direct3D 9 allows render targets in the default pool only. That pool does not survive a
    // reset, which is why targets are released and rebuilt around it.
    t->pool = target ? HOST_GFX_POOL_DEFAULT : HOST_GFX_POOL_MANAGED;
    const uint32_t usage = target ? HOST_GFX_USAGE_RENDER_TARGET : 0;
    HostGfxResult r = Make(d, t, t->width, t->height, t->levels, usage, t->d3dFormat, t->pool);
    if (HostGfxFailed(r) && target) {
      // Video memory may be held by managed copies and geometry buffers: free them once and retry.
      d->EvictManagedResources();
      // Geometry buffers are left alone during a batch and destroyed only outside one.
      if (!device->inBatch) Dx9BufferDestroyAll(device);
      r = Make(d, t, t->width, t->height, t->levels, usage, t->d3dFormat, t->pool);
    }
    if (HostGfxFailed(r)) t->texture = nullptr;
  } else {
    // Nothing the device takes: a small placeholder without pixels keeps the draws going.
    t->flags &= ~GR_TEX_TARGET;
    t->pool = HOST_GFX_POOL_MANAGED;
    t->levels = 1;
    t->d3dFormat = HOST_GFX_FMT_A4R4G4B4;
    if (HostGfxFailed(Make(d, t, 4, 4, 1, 0, HOST_GFX_FMT_A4R4G4B4, HOST_GFX_POOL_MANAGED))) t->texture = nullptr;
  }

  if (t->texture) {
    if (t->flags & GR_TEX_PRIORITY) {
      d->SetPriority(t->texture, 1);
      d->Preload(t->texture);
    }
    if (st.lodOption && t->pool == HOST_GFX_POOL_MANAGED && !(t->flags & GR_TEX_NO_LOD) &&
        (t->width > 4 || t->height > 4)) {
      // Cannot wrap, since lodOption is at least 1 here. A texture with the bias flag loses one
      // level less: an option of 1 leaves it at full detail.
      uint32_t r = st.lodOption - ((t->flags & GR_TEX_LOD_BIAS) ? 1 : 0);
      // Keeps the smallest level in use: an option of 3 on a texture with two levels becomes a
      // reduction of 1.
      t->reduction = std::min(r, t->levels - 1);
      d->SetTextureLod(t->texture, t->reduction);
    }
    if (t->format != PIXEL_NONE && !IsTarget(t)) Upload(device, t);
  }
  // Depends on the reduction chosen above, so it must come after the detail is set.
  t->bytes = EstimateBytes(t, t->reduction);
  Grow(st, uint64_t(id) + 1);
  st.table[id] = t;
  t->order = st.nextOrder++;
  Dx9TextureCb().idMarkUsed(device->index, GR_ID_TEXTURE, id);
  return t;
}

// Adds the texture's bytes to the frame's total at most once a frame, however many draws use it,
// and makes it the most recently used record each time.
void Dx9TextureTouch(Dx9Device* device, Dx9Texture* t) {
  if (t->lastUse != device->frameCounter) {
    t->lastUse = device->frameCounter;
    device->frameTextureBytes += t->bytes;
  }
  t->order = State(device).nextOrder++;
}

// Brings the device's stages in line with ids. The first loop empties stages that are past count
// or set to DX9_NONE; the second binds what differs and creates missing textures on the way.
void Dx9SetStageTextures(Dx9Device* device, uint32_t count, const uint32_t* ids, float nearest) {
  Dx9TextureState& st = State(device);
  EDASSERTMSG(count <= DX9_MAX_STAGES, "Dx9Tex: more texture stages than the draws have");
  while (st.stageCount < count) st.stages[st.stageCount++] = DX9_NONE;
  for (uint32_t s = st.stageCount; s-- > 0;) {
    if ((s >= count || ids[s] == DX9_NONE) && st.stages[s] != DX9_NONE) {
      Bind(device, s, nullptr);
      st.stages[s] = DX9_NONE;
    }
  }
  for (uint32_t s = count; s-- > 0;) {
    const uint32_t id = ids[s];
    // Also catches DX9_NONE, because the first loop has already emptied those stages. The table is
    // therefore never grown to that id.
    if (id == st.stages[s]) continue;
    Grow(st, uint64_t(id) + 1);
    Dx9Texture* t = st.table[id];
    if (!t) t = Dx9TextureCreate(device, id);
    EDASSERTMSG(t, "Dx9Tex: a bound texture could not be made");
    // The first bind in a new frame replaces the old distance; later ones keep the smallest. This
    // test has to run before Dx9TextureTouch, which sets lastUse to the current frame.
    if (t->lastUse != device->frameCounter) t->nearest = nearest;
    else t->nearest = std::min(t->nearest, nearest);
    Dx9TextureTouch(device, t);
    if (t->texture) Bind(device, s, t->texture);
    st.stages[s] = id;
  }
}

// Unbinds the occupied stages and forgets their number, so the next Dx9SetStageTextures starts
// from empty stages and binds everything anew.
void Dx9ClearStageTextures(Dx9Device* device) {
  Dx9TextureState& st = State(device);
  for (uint32_t s = st.stageCount; s-- > 0;) {
    if (st.stages[s] == DX9_NONE) continue;
    Bind(device, s, nullptr);
    st.stages[s] = DX9_NONE;
  }
  st.stageCount = 0;
}

uint32_t Dx9StageTexture(const Dx9Device* device, uint32_t stage) {
  if (!device->textures || stage >= device->textures->stageCount) return DX9_NONE;
  return device->textures->stages[stage];
}
uint32_t Dx9StageCount(const Dx9Device* device) { return device->textures ? device->textures->stageCount : 0; }

// Copies a changed rectangle into all levels at once. The rectangle is clipped to the texture: on
// a width of 256, edges 200 and 300 become 200 and 256. An empty result returns before anything is
// locked.
void Dx9TextureUpdateRect(Dx9Device* device, Dx9Texture* t, const uint32_t rect[4]) {
  if (!t->texture) return;
  EDASSERTMSG(t->type != DX9_TEX_TYPE_CUBE, "Dx9Tex: a rectangle update of a cube texture");
  // A placeholder holds no pixels of the renderer's format and is smaller than
  // the texture: copying the rectangle into it would write past its levels.
  if (t->format == PIXEL_NONE) return;
  // Unsigned throughout: after clipping, left < right <= width keeps every edge inside the texture.
  const uint32_t right = std::min(rect[2], t->width), bottom = std::min(rect[3], t->height);
  if (!(rect[0] < right && rect[1] < bottom)) return;
  const HostGfxRect r = {int32_t(rect[0]), int32_t(rect[1]), int32_t(right), int32_t(bottom)};
  HostGfxDevice* d = device->direct3d;
  std::vector<void*> bits(t->levels);
  std::vector<uint32_t> pitches(t->levels);
  for (uint32_t level = 0; level < t->levels; ++level) {
    HostGfxLockedRect locked{};
    // Locking normally marks the whole level as changed. This flag prevents that, so AddDirtyRect
    // below can limit the transfer to the rectangle.
    DX9_CHECK(d->LockTexture(t->texture, 0, level, &locked, nullptr, HOST_GFX_LOCK_NO_DIRTY_UPDATE));
    EDASSERTMSG(locked.bits, "Dx9Tex: a locked level without memory");
    bits[level] = locked.bits;
    pitches[level] = uint32_t(locked.pitch);
  }
  // The destination point equals the source corner, so the pixels keep their place in the texture.
  const int32_t point[2] = {r.left, r.top};
  const uint32_t size[2] = {t->width, t->height};
  const int32_t source[4] = {r.left, r.top, r.right, r.bottom};
  Dx9TextureCb().texBltRect(t->id, bits.data(), t->format, point, size, pitches.data(), source, t->levels);
  for (uint32_t level = 0; level < t->levels; ++level) d->UnlockTexture(t->texture, 0, level);
  // Given in level 0 coordinates, after the unlocks. Without it the managed copy would change but
  // the device's copy would not be refreshed.
  DX9_CHECK(d->AddDirtyRect(t->texture, 0, &r));
}

void Dx9TextureDestroyId(Dx9Device* device, uint32_t id) {
  Dx9Texture* t = Dx9TextureFind(device, id);
  if (!t) return;
  EDASSERTMSG(device->renderTarget != id, "Dx9Tex: destroying the render target in use");
  DestroyRecord(device, t);
}

// Hands out a surface reference that the caller must release. Format and size are filled in before
// the checks, so they are valid even when the result is an error and the surface is null.
uint32_t Dx9TextureGetSurface(Dx9Device* device, uint32_t id, bool readBack, bool targetOnly, uint32_t* format,
                              uint32_t size[2], HostGfxSurface** surface) {
  Dx9TextureState& st = State(device);
  *surface = nullptr;
  Grow(st, uint64_t(id) + 1);
  Dx9Texture* t = st.table[id];
  if (!t) t = Dx9TextureCreate(device, id);
  EDASSERTMSG(t, "Dx9Tex: a texture surface could not be made");
  *format = t->format;
  size[0] = t->width;
  size[1] = t->height;
  if (targetOnly && !IsTarget(t)) return GR_DDI_UNAVAILABLE;
  EDASSERTMSG(t->type == DX9_TEX_TYPE_2D, "Dx9Tex: the surface of a cube texture");
  if (!t->texture) return GR_DDI_NO_MEMORY;
  HostGfxDevice* d = device->direct3d;
  HostGfxSurface* level0 = nullptr;
  DX9_CHECK(d->TextureSurface(t->texture, 0, 0, &level0));
  // Render target memory cannot be read directly, so only a read-back of a target goes through the
  // system-memory copy. Other requests get level 0 itself.
  if (!readBack || !IsTarget(t)) {
    *surface = level0;
    return GR_DDI_OK;
  }
  // The copy is made once, kept in the record and reused by later read-backs. It takes the size
  // and format of the target, as Direct3D requires for the transfer.
  if (!t->copy &&
      HostGfxFailed(d->CreateTexture(t->width, t->height, 1, 0, t->d3dFormat, HOST_GFX_POOL_SYSTEM_MEM, &t->copy))) {
    t->copy = nullptr;
    HostGfxRelease(level0);
    return GR_DDI_NO_MEMORY;
  }
  HostGfxSurface* copy = nullptr;
  DX9_CHECK(d->TextureSurface(t->copy, 0, 0, &copy));
  const HostGfxResult r = d->ReadRenderTarget(level0, copy);
  HostGfxRelease(level0);
  if (!HostGfxFailed(r)) {
    *surface = copy;
    return GR_DDI_OK;
  }
  HostGfxRelease(copy);
  switch (r) {
    case HOST_GFX_ERR_DRIVER_INTERNAL: device->drop = 1; return GR_DDI_DROPPED;
    case HOST_GFX_ERR_DEVICE_LOST: return GR_DDI_LOST;
    case HOST_GFX_ERR_NOT_AVAILABLE: return GR_DDI_UNAVAILABLE;
    default: Dx9CheckResult(r, "Dx9Tex", __LINE__);
  }
}

int Dx9TextureGetSize(Dx9Device* device, uint32_t id, uint32_t size[2]) {
  const Dx9Texture* t = Dx9TextureFind(device, id);
  size[0] = t ? t->width : 0;
  size[1] = t ? t->height : 0;
  return t ? 1 : 0;
}

// With all set, every record is destroyed. Otherwise only default-pool textures are released, as a
// reset demands, and their records stay with a null texture so that Dx9TexturesRecreate can find
// them. Emptying slots does not resize the table, so the loop stays valid.
void Dx9TexturesRelease(Dx9Device* device, bool all) {
  if (!device->textures) return;
  Dx9TextureState& st = *device->textures;
  for (Dx9Texture* t : st.table) {
    if (!t) continue;
    if (all) {
      DestroyRecord(device, t);
    } else if (t->pool == HOST_GFX_POOL_DEFAULT && t->texture) {
      HostGfxRelease(t->texture);
      t->texture = nullptr;
    }
  }
  if (all) {
    st.table.clear();
    st.table.shrink_to_fit();
    st.stageCount = 0;
  }
}

void Dx9TexturesRecreate(Dx9Device* device) {
  Dx9TextureQueryFormats(device);
  std::vector<Dx9Texture*> missing;
  for (Dx9Texture* t : InUseOrder(State(device)))
    if (!t->texture) missing.push_back(t);
  // Render targets come first because they need default-pool video memory, then priority textures,
  // then the rest. Within a rank the larger go first, and the stable sort keeps equal ones in
  // their order of use.
  auto rank = [](const Dx9Texture* t) { return IsTarget(t) ? 0 : (t->flags & GR_TEX_PRIORITY) ? 1 : 2; };
  std::stable_sort(missing.begin(), missing.end(), [&](const Dx9Texture* a, const Dx9Texture* b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    return a->bytes > b->bytes;
  });
  for (Dx9Texture* t : missing) {
    const uint32_t id = t->id;
    DestroyRecord(device, t);
    Dx9TextureCreate(device, id);
  }
}

// Returns 1 only when a new level was sent to the device; the balancing loops use this to adjust
// their total. Textures no larger than 4 x 4 are refused.
int Dx9TextureSetLod(Dx9Texture* t, uint32_t reduction) {
  if (!t->texture || (t->flags & GR_TEX_NO_LOD) || t->pool != HOST_GFX_POOL_MANAGED ||
      (t->width <= 4 && t->height <= 4) || reduction == t->reduction)
    return 0;
  Dx9TextureState& st = State(t->device);
  reduction = std::min(reduction, t->levels - 1);
  t->device->direct3d->SetTextureLod(t->texture, reduction);
  const bool wasBeyond = t->reduction > st.lodOption;
  // The count changes only when a texture crosses the option. With an option of 1, going from 1 to
  // 2 adds one, from 3 to 2 changes nothing, and from 2 to 1 takes one away.
  if (wasBeyond && reduction == st.lodOption && st.reduced) --st.reduced;
  if (!wasBeyond && reduction > st.lodOption) ++st.reduced;
  t->reduction = reduction;
  t->bytes = EstimateBytes(t, reduction);
  return 1;
}

void Dx9SetTextureLodOption(Dx9Device* device, uint32_t levels) {
  Dx9TextureState& st = State(device);
  if (levels == st.lodOption) return;
  st.lodOption = levels;
  // Zero is right because the loop below brings adjustable textures back to the option or one
  // level less. The guard in Dx9TextureSetLod keeps the count from falling below zero meanwhile.
  st.reduced = 0;
  if (device->lost) return;
  for (Dx9Texture* t : st.table) {
    if (!t) continue;
    // The test for 0 prevents 0 - 1 from wrapping to a huge reduction on textures with the bias
    // flag.
    const uint32_t r = levels == 0 ? 0 : levels - ((t->flags & GR_TEX_LOD_BIAS) ? 1 : 0);
    Dx9TextureSetLod(t, r);
  }
}

void Dx9TextureLodState(const Dx9Device* device, uint32_t* option, uint32_t* reduced, uint32_t* lastReduction) {
  const Dx9TextureState* st = device->textures;
  *option = st ? st->lodOption : 0;
  *reduced = st ? st->reduced : 0;
  *lastReduction = st ? st->lastReduction : 0;
}

void Dx9TexturesBalanceMemory(Dx9Device* device, uint32_t surfaceBytes) {
  Dx9TextureState& st = State(device);
  const int64_t budget = device->textureBudget;
  const int64_t surfaces = surfaceBytes;
  // A budget of 0 turns balancing off. It also stops when surfaces alone take seven eighths, for
  // example 56 of 64 MiB, since textures then have too small a share to make a difference.
  if (budget == 0 || surfaces >= budget * 7 / 8) return;
  int64_t total = int64_t(device->frameTextureBytes) + surfaces;
  const uint32_t frame = device->frameCounter;
  std::vector<Dx9Texture*> candidates;
  if (total > budget) {
    st.lastReduction = frame;
    for (Dx9Texture* t : InUseOrder(st))
      if (Balanceable(t, frame) && t->reduction + 1 < t->levels) candidates.push_back(t);
    // Spreads the loss evenly: the least reduced go first, and among equals the farthest, where
    // missing detail shows least. Further ties fall to the least recently used.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Dx9Texture* a, const Dx9Texture* b) {
      if (a->reduction != b->reduction) return a->reduction < b->reduction;
      return a->nearest > b->nearest;
    });
    uint32_t done = 0;
    for (Dx9Texture* t : candidates) {
      if (total <= budget) break;
      const int64_t before = t->bytes;
      if (!Dx9TextureSetLod(t, t->reduction + 1)) continue;
      total += int64_t(t->bytes) - before;
      // Limits the changes to four a frame; a total still too high is dealt with in later frames.
      // Refused textures do not count.
      if (++done == kReductionsPerFrame) break;
    }
    return;
  }
  const int64_t floor = budget - kMarginBytes;
  // The unsigned difference stays correct when the frame counter wraps. Detail returns only with
  // the margin free and after the quiet period.
  if (!st.reduced || frame - st.lastReduction <= kRestoreFrames || total >= floor) return;
  for (Dx9Texture* t : InUseOrder(st))
    if (Balanceable(t, frame) && t->reduction > st.lodOption) candidates.push_back(t);
  std::stable_sort(candidates.begin(), candidates.end(), [](const Dx9Texture* a, const Dx9Texture* b) {
    if (a->reduction != b->reduction) return a->reduction > b->reduction;
    return a->nearest < b->nearest;
  });
  for (Dx9Texture* t : candidates) {
    if (total >= floor) break;
    const int64_t before = t->bytes;
    const int64_t after = EstimateBytes(t, t->reduction - 1);
    // Tests the estimated total before raising detail. With a budget of 64 MiB the limit is 63: at
    // 62.9 MiB, a texture growing by 0.25 MiB is passed over and the next one tried. One success
    // ends the frame's work.
    if (total - before + after < floor && Dx9TextureSetLod(t, t->reduction - 1)) {
      total += int64_t(t->bytes) - before;
      break;
    }
  }
}

void Dx9TexturesFree(Dx9Device* device) {
  // Has to run before the delete: destroying a record goes through State, which needs the object
  // that holds the table.
  Dx9TexturesRelease(device, true);
  delete device->textures;
  device->textures = nullptr;
}

// The record is a bit set of ids, 32 to a word: word 2 with value 5 names ids 64 and 66. Each
// named texture is created if missing and counted as used in this frame.
uint32_t Dx9CmdPrepareTextures(Dx9Device* device, const uint8_t* record, uint32_t) {
  if (!device->direct3d || device->lost) return GR_DDI_OK;
  Dx9TextureState& st = State(device);
  const uint32_t words = GrRd32(record, GrRec::PREPARE_COUNT);
  Grow(st, uint64_t(words) * 32 + 1);
  for (uint32_t k = 0; k < words; ++k) {
    uint32_t word = GrRd32(record, GrRec::PREPARE_WORDS + 4 * k);
    while (word) {
      const uint32_t id = 32 * k + uint32_t(__builtin_ctz(word));
      // Clears the lowest set bit, so the loop runs once per id and never calls __builtin_ctz with
      // 0, which is undefined.
      word &= word - 1;
      Dx9Texture* t = st.table[id];
      if (!t) t = Dx9TextureCreate(device, id);
      Dx9TextureTouch(device, t);
    }
  }
  return GR_DDI_OK;
}

uint32_t Dx9CmdUpdateTexture(Dx9Device* device, const uint8_t* record, uint32_t) {
  const uint32_t id = GrRd32(record, GrRec::UPDATE_TEX_ID);
  // A lost device cannot take the new pixels. Dropping the record makes the next use create the
  // texture again, with pixels from the callbacks.
  if (device->lost) {
    Dx9TextureDestroyId(device, id);
    return GR_DDI_OK;
  }
  // Nothing to do without a record: creation uploads the whole texture later.
  if (Dx9Texture* t = Dx9TextureFind(device, id)) {
    const uint32_t rect[4] = {GrRd32(record, GrRec::UPDATE_LEFT), GrRd32(record, GrRec::UPDATE_TOP),
                              GrRd32(record, GrRec::UPDATE_RIGHT), GrRd32(record, GrRec::UPDATE_BOTTOM)};
    Dx9TextureUpdateRect(device, t, rect);
  }
  return GR_DDI_OK;
}

namespace {

void Dx9TextureForgetHook(Dx9Device* device, uint32_t id, const uint8_t*, uint32_t) { Dx9TextureDestroyId(device, id); }
void PrepareHook(Dx9Device* device, uint32_t, const uint8_t* record, uint32_t bytes) {
  Dx9CmdPrepareTextures(device, record, bytes);
}
void UpdateHook(Dx9Device* device, uint32_t, const uint8_t* record, uint32_t bytes) {
  Dx9CmdUpdateTexture(device, record, bytes);
}
void Dx9TextureFreeHook(Dx9Device* device, uint32_t, const uint8_t*, uint32_t) { Dx9TexturesFree(device); }
// The records are made on first use: a new device record has none.
void Dx9TextureInitHook(Dx9Device* device, uint32_t, const uint8_t*, uint32_t) {
  EDASSERTMSG(!device->textures, "Dx9Tex: a new device with texture records");
}
void Dx9TextureReleaseHook(Dx9Device* device, uint32_t, const uint8_t*, uint32_t) { Dx9TexturesRelease(device, false); }
void RecreateHook(Dx9Device* device, uint32_t, const uint8_t*, uint32_t) { Dx9TexturesRecreate(device); }
// Option 13 holds the number of levels to drop; levels starts at 0 in case the option gives no
// value.
void LodOptionHook(Dx9Device* device, uint32_t, const uint8_t*, uint32_t) {
  uint32_t levels = 0;
  Dx9GetOption(device, 13, &levels);
  Dx9SetTextureLodOption(device, levels);
}
void BalanceHook(Dx9Device* device, uint32_t surfaceBytes, const uint8_t*, uint32_t) {
  Dx9TexturesBalanceMemory(device, surfaceBytes);
}

// Registers the hooks while static objects are initialised. The comma expression exists for its
// calls, and the constant's own value carries no information.
const bool s_dx9TextureHooksFilled =
    (Dx9SetHook(DX9_HOOK_RELEASE_TEXTURE, Dx9TextureForgetHook), Dx9SetHook(DX9_HOOK_PREPARE_TEXTURES, PrepareHook),
     Dx9SetHook(DX9_HOOK_UPDATE_TEXTURE, UpdateHook), Dx9SetHook(DX9_HOOK_TEXTURES_FREE, Dx9TextureFreeHook),
     Dx9SetHook(DX9_HOOK_TEXTURES_RELEASE, Dx9TextureReleaseHook), Dx9SetHook(DX9_HOOK_TEXTURES_RECREATE, RecreateHook),
     Dx9SetHook(DX9_HOOK_TEXTURE_LOD_OPTION, LodOptionHook), Dx9SetHook(DX9_HOOK_BALANCE_TEXTURES, BalanceHook),
     Dx9SetHook(DX9_HOOK_TEXTURES_INIT, Dx9TextureInitHook), true);

}  // namespace
