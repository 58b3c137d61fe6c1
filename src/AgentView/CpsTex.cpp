// Painting composite textures: the colours of the parts, the blits of a
// part's picture through the rectangle layout of its component, and the cape
// emblems drawn from a guild's description.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "AgentView/CpsTexInternal.h"

#include <algorithm>
#include <cstring>

// ---- Colours ------------------------------------------------------------------------------------
CpsColourRecord::CpsColourRecord(const float v[5]) { std::memcpy(values, v, sizeof values); }

// The adjustment changes the texture in place, so a caller that needs the original afterwards has
// to hand in a copy, as Composite::ITextureBlit does.
void CpsColourRecord::Apply(HGrTexture texture) const {
  GrTextureAdjustColor(texture, values[0], values[1], values[2], values[3], values[4]);
}

// The five packed bytes are expanded to five floats before they are stored. The record is
// allocated with new and passes to the caller, who has to delete it.
CpsColour* CpsColourFromEntry(const uint8_t entry[5]) {
  EDASSERTMSG(entry, "CpsColourFromEntry: no colour entry");
  float values[5];
  ConstColorEntryToRecord(entry, values);
  return new CpsColourRecord(values);
}

// The five floats are copied, so the caller's array need not outlive the call; the returned record
// is the caller's to delete.
CpsColour* CpsColourFromDye(const float record[5]) {
  EDASSERTMSG(record, "CpsColourFromDye: no colour record");
  return new CpsColourRecord(record);
}

// ---- Composite textures -------------------------------------------------------------------------
namespace {

// Resolution divisor.
uint32_t CpsTexDivisor(uint32_t lowRes) {
  EDASSERTMSG(lowRes <= 1, "CpsTex: low-resolution flag above 1");
  return lowRes ? 2 : 1;
}

void CpsTexCheckBlit(uint32_t profession, uint32_t sex, uint32_t blitId, uint32_t component, uint32_t lowRes) {
  EDASSERTMSG(blitId < CPS_BLIT_ID_COUNT, "CpsTex: blit id above 5");
  EDASSERTMSG(component < CPS_COMPONENT_COUNT, "CpsTex: component above 7");
  EDASSERTMSG(profession < CPS_PROFESSIONS, "CpsTex: profession above 10");
  EDASSERTMSG(sex <= 1, "CpsTex: sex above 1");
  // Called only for its assertion on lowRes; the divisor itself is dropped here.
  CpsTexDivisor(lowRes);
}

// Doubles from 4 until the side fits: 3 gives 4, 64 stays 64 and 100 gives 128.
uint32_t CpsTexRoundPow2(uint32_t v) {
  uint32_t p = 4;  // the smallest side a texture may have
  while (p < v) p <<= 1;
  return p;
}

// The rectangles of a component and its bounding box, divided by the resolution divisor.
struct CpsTexLayout {
  // These stay in full-resolution units, while box is already divided; whoever walks the
  // rectangles must divide them by divisor first.
  const ConstRect* rects = nullptr;
  uint32_t count = 0;
  uint32_t box[4] = {};
  uint32_t divisor = 1;
};

// On false the layout must not be used: the box is then inverted and undivided. Both blit
// functions return at that point, before they have taken a handle to close.
bool CpsTexGetLayout(uint32_t profession, uint32_t sex, uint32_t blitId, uint32_t component, uint32_t lowRes,
                     CpsTexLayout* layout) {
  CpsTexCheckBlit(profession, sex, blitId, component, lowRes);
  layout->divisor = CpsTexDivisor(lowRes);
  layout->rects = ConstCompositeRects(profession, sex, blitId, component, &layout->count);
  // A component without a rectangle paints nothing (its box would be inverted).
  if (!CpsComponentBounds(profession, sex, blitId, component, layout->box)) return false;
  // CpsTexCopyRects divides the rectangles with the same truncation, so an edge that lies on the
  // box still lies on it afterwards and the subtraction there cannot drop below zero.
  for (uint32_t& v : layout->box) v /= layout->divisor;
  return true;
}

// Copies `source`'s part of each rectangle: the source picture covers the box.
void CpsTexCopyRects(HGrTexture dest, HGrTexture source, const CpsTexLayout& layout, uint32_t bltFlags) {
  const uint32_t d = layout.divisor;
  for (uint32_t i = 0; i < layout.count; ++i) {
    const ConstRect& r = layout.rects[i];
    // With a box starting at (128, 64), a rectangle from x 128 to 192 and divisor 2, the target
    // spans x 64 to 96 and the source x 0 to 32, because the box's left edge has become 64.
    const uint32_t x0 = r.left / d, y0 = r.top / d, x1 = r.right / d, y1 = r.bottom / d;
    GrTextureCopyRect(dest, {x0, y0}, source, {x0 - layout.box[0], y0 - layout.box[1], x1 - layout.box[0],
                                               y1 - layout.box[1]},
                      0, bltFlags);
  }
}

}  // namespace

// Low resolution halves both sides and adds the LOD bias flag to the caller's flags. The blits
// must be given the same lowRes, or their rectangles will not match this texture's size.
HGrTexture CpsCreateCompositeTexture(uint32_t blitId, uint32_t lowRes, uint32_t textureFlags) {
  const uint32_t divisor = CpsTexDivisor(lowRes);
  uint32_t width, height;
  ConstCompositeTextureSize(blitId, &width, &height);
  const auto format = PixelFormat(ConstCompositeTextureFormat(blitId));
  return GrTextureCreateBlank(format, {width / divisor, height / divisor}, 0,
                              textureFlags | (lowRes ? uint32_t(GR_TEX_LOD_BIAS) : 0u));
}

int CpsComponentBounds(uint32_t profession, uint32_t sex, uint32_t blitId, uint32_t component, uint32_t box[4]) {
  uint32_t width, height, count;
  ConstCompositeTextureSize(blitId, &width, &height);
  const ConstRect* rects = ConstCompositeRects(profession, sex, blitId, component, &count);
  // Starts inverted, with left and top at the texture's size and right and bottom at 0, so that
  // the first rectangle replaces all four. With no rectangles it stays inverted and the result is
  // 0. The box is in full-resolution units and is written in either case.
  box[0] = width, box[1] = height, box[2] = 0, box[3] = 0;
  for (uint32_t i = 0; i < count; ++i) {
    box[0] = std::min(box[0], rects[i].left);
    box[1] = std::min(box[1], rects[i].top);
    box[2] = std::max(box[2], rects[i].right);
    box[3] = std::max(box[3], rects[i].bottom);
  }
  return box[0] < box[2] && box[1] < box[3];
}

// Paints the source without recolouring it. A component without rectangles or a model without a
// texture in this slot is passed over silently, whereas Composite::ITextureBlit logs the missing
// texture.
void CpsBlitComponentTexture(HModel model, HGrTexture source, uint32_t profession, uint32_t sex, uint32_t blitId,
                             uint32_t component, uint32_t lowRes, uint32_t bltFlags) {
  CpsTexLayout layout;
  if (!CpsTexGetLayout(profession, sex, blitId, component, lowRes, &layout)) return;
  HGrTexture dest = nullptr;
  ModelGetSlot(model, blitId, &dest, nullptr);
  if (!dest) return;
  CpsTexCopyRects(dest, source, layout, bltFlags);
  HandleClose(dest);
}

// Colours a temporary copy, so source and mask keep their contents and stay the caller's to close.
// The mask may be null, in which case the whole picture is coloured; the colour is required.
void Composite::ITextureBlit(HModel model, HGrTexture source, uint32_t profession, uint32_t sex, uint32_t blitId,
                             uint32_t component, uint32_t lowRes, uint32_t bltFlags, const CpsColour* colour,
                             HGrTexture mask) {
  EDASSERTMSG(colour, "Composite::ITextureBlit: no colour");
  CpsTexLayout layout;
  if (!CpsTexGetLayout(profession, sex, blitId, component, lowRes, &layout)) return;
  HGrTexture dest = nullptr;
  ModelGetSlot(model, blitId, &dest, nullptr);
  if (!dest) {
    LogMsg(2, "Composite::ITextureBlit(): ModelGetTexture() with blit id %u failed", blitId);
    return;
  }
  HGrTexture coloured;
  if (mask) {
    // The colour goes only where the mask lets it: the source with the
    // mask's alpha, the size of the box rounded up to powers of two.
    const uint32_t w = CpsTexRoundPow2(layout.box[2] - layout.box[0]);
    const uint32_t h = CpsTexRoundPow2(layout.box[3] - layout.box[1]);
    // The width is raised to at least the height: a box of 100 by 200 rounds to 128 by 256 and
    // becomes 256 by 256, while 200 by 100 stays 256 by 128.
    coloured = GrTextureCreateBlank(PIXEL_DXT5, {std::max(w, h), h}, 0, 0);
    GrTextureCopy(coloured, {0, 0}, source, CPS_BLT_COPY);
    GrTextureCopy(coloured, {0, 0}, mask, CPS_BLT_MASK);
  } else {
    coloured = GrTextureDuplicate(source);
  }
  colour->Apply(coloured);
  if (mask) {
    // The plain picture goes down first with the caller's flags, then the coloured one over it.
    // Without this first pass, the places the mask leaves out would keep whatever the texture held
    // before.
    CpsTexCopyRects(dest, source, layout, bltFlags);
    CpsTexCopyRects(dest, coloured, layout, CPS_BLT_OVER);
  } else {
    CpsTexCopyRects(dest, coloured, layout, bltFlags);
  }
  HandleClose(coloured);
  HandleClose(dest);
}

// ---- Cape emblems -------------------------------------------------------------------------------
const float kCpsCapeOverlayPresets[CPS_CAPE_OVERLAYS][5] = {
    {0.15f, 0.6f, 0.0f, 0.0f, 1.0f},  {0.15f, 1.0f, 0.8f, 0.65f, 1.0f}, {0.15f, 1.0f, 0.6f, 0.9f, 0.4f},
    {0.15f, 0.9f, 0.0f, 0.9f, 0.35f}, {0.15f, 1.0f, 3.8f, 0.8f, 0.5f},  {0.15f, 0.8f, 2.2f, 0.6f, 0.7f},
    {0.15f, 0.5f, 5.0f, 1.0f, 0.2f},  {0.15f, 1.0f, 0.5f, 0.8f, 0.7f},  {0.15f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0.3f, 0.8f, 0.0f, 0.0f, 1.0f},   {0.15f, 1.0f, 5.8f, 0.7f, 0.6f},  {0.3f, 1.0f, 0.0f, 0.0f, 1.0f},
    {0.9f, 1.0f, 2.8f, 0.9f, 1.0f},
};

namespace {

constexpr uint32_t kCpsCapeShapes = 9;
constexpr uint32_t kCpsCapeEmblems = 32;
constexpr uint32_t kCpsCapeSide = 256;

// The colour record of a cape colour (a colour index and a brightness of 4
// bits each); the description comes from guild data, and a wider word counts as 0.
ConstColorRecord CpsCapeColour(uint32_t code) { return ConstGetColorRecord(code < 256 ? code : 0); }

void CpsCapeAdjust(HGrTexture texture, const float v[5]) { GrTextureAdjustColor(texture, v[0], v[1], v[2], v[3], v[4]); }

// A private copy of `picture` drawn onto `dest` at `point`, coloured,
// unpacked, and drawn again over it.
void CpsCapeDrawTinted(HGrTexture dest, ImgPoint point, HGrTexture picture, const float colour[5]) {
  // The picture comes from the cache, so the colour is applied to a duplicate. The first draw has
  // to precede the adjustment, since it lays down the untinted picture.
  HGrTexture copy = GrTextureDuplicate(picture);
  GrTextureCopy(dest, point, copy, CPS_BLT_ALPHA_OVER);
  CpsCapeAdjust(copy, colour);
  GrTextureUnpack(copy, 1);
  GrTextureCopy(dest, point, copy, CPS_BLT_OVER);
  HandleClose(copy);
}

}  // namespace

// Layers are painted in order: background, emblem, overlay, icon. A team colour replaces the
// cape's background and emblem colours, but overlay and icon keep their own. Without a cape, only
// the background of shape 0 is drawn, in the team colour.
void CpsDrawCapeEmblem(HGrTexture dest, uint32_t lowRes, uint32_t teamColour, const CpsCapeDesc* cape) {
  EDASSERTMSG(teamColour || cape, "CpsDrawCapeEmblem: neither team colour nor cape");
  const uint32_t divisor = CpsTexDivisor(lowRes);
  const uint32_t cacheFlags = lowRes ? CPS_CACHE_HALF : CPS_CACHE_FILE;
  const uint32_t shape = cape && cape->shape < kCpsCapeShapes ? cape->shape : 0;
  const uint32_t* shapeFiles = ConstGetCapeShape(shape);  // background, overlay

  HGrTexture background = CpsCacheGetTexture(shapeFiles[0], cacheFlags, nullptr);
  GrTextureCopy(dest, {0, 0}, background, CPS_BLT_COPY);
  // The colour is applied to dest, not to the cached background, which the emblem step still needs
  // uncoloured. It must happen before the other layers are drawn, or they would be tinted too. The
  // cape is read only when there is no team colour, and the assertion above then requires one.
  CpsCapeAdjust(dest, teamColour ? ConstGetColor(teamColour)->v : CpsCapeColour(cape->backgroundColour).v);
  if (!cape) {
    HandleClose(background);
    return;
  }

  const uint32_t emblemFile = *ConstGetCapeEmblem(cape->emblem < kCpsCapeEmblems ? cape->emblem : 0);
  if (emblemFile) {
    // The background's colour through the emblem's alpha.
    HGrTexture emblem = CpsCacheGetTexture(emblemFile, cacheFlags, nullptr);
    HGrTexture copy = GrTextureDuplicate(background);
    GrTextureCopy(copy, {0, 0}, emblem, CPS_BLT_MASK);
    ConstColorRecord colour;
    if (teamColour) {
      colour = *ConstGetColor(teamColour);
      // The emblem is cut from the same background picture, so with an identical colour it would
      // vanish into it; lowering the first value sets it apart. The record is a copy, which leaves
      // the shared colour table unchanged.
      colour.v[0] -= 0.25f;
    } else {
      colour = CpsCapeColour(cape->emblemColour);
    }
    CpsCapeAdjust(copy, colour.v);
    GrTextureCopy(dest, {0, 0}, copy, CPS_BLT_OVER);
    HandleClose(copy);
    HandleClose(emblem);
  }

  // Overlay numbers start at 1, with 0 for none, so overlay 1 uses preset 0. An unknown number is
  // only logged, and the icon is still drawn.
  if (cape->overlay > CPS_CAPE_OVERLAYS) {
    // The description comes from guild data.
    LogMsg(2, "CpsDrawCapeEmblem(): overlay %u unknown", cape->overlay);
  } else if (cape->overlay) {
    HGrTexture overlay = CpsCacheGetTexture(shapeFiles[1], cacheFlags, nullptr);
    CpsCapeDrawTinted(dest, {0, 0}, overlay, kCpsCapeOverlayPresets[cape->overlay - 1]);
    HandleClose(overlay);
  }

  const uint32_t iconFile = *ConstGetIconFileId(cape->icon);
  if (iconFile) {
    HGrTexture icon = CpsCacheGetTexture(iconFile, cacheFlags, nullptr);
    // 2 * 256 / 3 is 170, rounded down to a multiple of four 168, less 64 gives 104; at low
    // resolution this becomes 52.
    const uint32_t x = ((2 * kCpsCapeSide / 3 & ~3u) - 64) / divisor;
    CpsCapeDrawTinted(dest, {x, 0}, icon, CpsCapeColour(cape->iconColour).v);
    HandleClose(icon);
  }
  // Held until here because the emblem is copied from it; the return without a cape closes it
  // separately.
  HandleClose(background);
}
