// The components of a player composite: one part each (its geometry file,
// up to four textures from the texture cache, two colours), and how a
// component paints its pictures into the model's composite textures.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "AgentView/CpsDataInternal.h"
#include "AgentView/CpsTexInternal.h"

#include <cstring>

namespace {

// A record of zero fields, for an id that the catalogue does not hold.
const CompositeRecord kCpsComponentNoRecord = {CPS_KIND_UNKNOWN << CPS_HEADER_KIND_SHIFT, {}};

// An id the catalogue lacks gets the zero record, so callers read fields without a null test and
// end up with geometry file 0 and no textures.
const CompositeRecord& CpsComponentRecord(uint32_t compositeId) {
  const CompositeRecord* record = CpsDataGetRecord(compositeId);
  return record ? *record : kCpsComponentNoRecord;
}

// The slot owns its colour: the old one is deleted and the new one taken over. Null just clears
// the slot; passing the colour it already holds would leave a dangling pointer.
void CpsComponentReplaceColour(CpsColour** slot, CpsColour* colour) {
  delete *slot;
  *slot = colour;
}

// A sex's fields lie in a row, the geometry file at fieldBase and picture i at fieldBase + 1 + i.
uint32_t CpsComponentTextureFile(const CompositeComponent* c, const CompositeRecord& record, uint32_t i) {
  return record.fields[c->fieldBase + 1 + i];
}

}  // namespace

// Clears raw memory and releases nothing, so a component that already holds textures or colours
// must go through CpsComponentReset instead, or they leak.
void CpsComponentInit(CompositeComponent* c) { std::memset(c, 0, sizeof *c); }

// Needs an initialised component, because it closes and deletes whatever the pointers hold.
// Afterwards the composite id is 0, which CpsComponentGeometry refuses.
void CpsComponentReset(CompositeComponent* c) {
  c->flags = c->fieldBase = c->compositeId = c->geometryFile = 0;
  CpsComponentReleaseTextures(c);
  CpsComponentReplaceColour(&c->colourA, nullptr);
  CpsComponentReplaceColour(&c->colourB, nullptr);
}

// Closes only this component's handles; the cache keeps its own, so the textures stay there for
// others. Nulling each one makes a second call harmless.
void CpsComponentReleaseTextures(CompositeComponent* c) {
  for (HGrTexture& t : c->textures) {
    if (t) HandleClose(t);
    t = nullptr;
  }
}

void CpsComponentSet(CompositeComponent* c, uint32_t compositeId, uint32_t sex, uint32_t lowRes,
                     uint32_t* waiting) {
  EDASSERTMSG(compositeId, "CpsComponentSet: composite id 0");
  EDASSERTMSG(sex <= 1 && lowRes <= 1, "CpsComponentSet: sex or resolution out of range");
  const CompositeRecord& record = CpsComponentRecord(compositeId);
  c->fieldBase = sex ? CPS_FIELD_GEOMETRY_SEX1 : CPS_FIELD_GEOMETRY_SEX0;
  const uint32_t* fields = record.fields + c->fieldBase;
  uint32_t flags = (record.header & CPS_HEADER_KEEP_BASE ? uint32_t(CPS_COMP_KEEP_BASE) : 0u) |
                   (lowRes ? uint32_t(CPS_COMP_LOW_RES) : 0u);
  // From the first item kind on, a layer is tinted only where the record has a mask for it, or for
  // skin also when the header asks. Kinds below that allow both tints whatever their masks.
  if (CpsHeaderKind(record.header) >= CPS_KIND_ITEM_FIRST) {
    if (fields[1 + CPS_TEX_ARMOUR_MASK]) flags |= CPS_COMP_TINT_ARMOUR;
    if (fields[1 + CPS_TEX_SKIN_MASK] || (record.header & CPS_HEADER_TINT_SKIN)) flags |= CPS_COMP_TINT_SKIN;
  } else {
    flags |= CPS_COMP_TINT_ARMOUR | CPS_COMP_TINT_SKIN;
  }
  c->compositeId = compositeId;
  c->geometryFile = fields[0];
  for (uint32_t i = 0; i < CPS_TEX_COUNT; ++i) {
    if (c->textures[i]) HandleClose(c->textures[i]);
    c->textures[i] = nullptr;
    const uint32_t file = fields[1 + i];
    if (!file) continue;
    uint32_t synthesized = 0;
    c->textures[i] = CpsCacheGetTexture(file, lowRes ? CPS_CACHE_LOW_RES : CPS_CACHE_SYNTHESIZE, &synthesized);
    if (synthesized) flags |= 1u << (CPS_COMP_WAITING_SHIFT + i);
  }
  c->flags = flags;
  if (waiting) *waiting = (flags & CPS_COMP_WAITING) != 0;
}

uint32_t CpsComponentGeometry(const CompositeComponent* c, uint32_t* keepsBase) {
  EDASSERTMSG(c->compositeId, "CpsComponentGeometry: empty component");
  if (keepsBase) *keepsBase = (c->flags & CPS_COMP_KEEP_BASE) != 0;
  return c->geometryFile;
}

void CpsComponentRefresh(CompositeComponent* c, uint32_t* waiting) {
  if (c->flags & CPS_COMP_WAITING) {
    const CompositeRecord& record = CpsComponentRecord(c->compositeId);
    const uint32_t cacheFlags = c->flags & CPS_COMP_LOW_RES ? CPS_CACHE_LOW_RES : CPS_CACHE_FILE;
    for (uint32_t i = 0; i < CPS_TEX_COUNT; ++i) {
      const uint32_t bit = 1u << (CPS_COMP_WAITING_SHIFT + i);
      if (!(c->flags & bit)) continue;
      uint32_t synthesized = 0;
      HGrTexture texture = CpsCacheGetTexture(CpsComponentTextureFile(c, record, i), cacheFlags, &synthesized);
      if (synthesized) {
        HandleClose(texture);
        continue;
      }
      EDASSERTMSG(c->textures[i], "CpsComponentRefresh: a waiting texture without a texture");
      HandleClose(c->textures[i]);
      // The new handle takes the place of the closed one and is owned by the component from here
      // on; clearing the bit ends the requests for this picture.
      c->textures[i] = texture;
      c->flags &= ~bit;
    }
  }
  if (waiting) *waiting = (c->flags & CPS_COMP_WAITING) != 0;
}

void CpsComponentSetColourA(CompositeComponent* c, const uint8_t entry[5]) {
  CpsComponentReplaceColour(&c->colourA, CpsColourFromEntry(entry));
}

void CpsComponentSetColourB(CompositeComponent* c, const uint8_t entry[5]) {
  CpsComponentReplaceColour(&c->colourB, CpsColourFromEntry(entry));
}

// Builds two equal colours rather than sharing one, since each slot deletes its own and a shared
// object would be deleted twice.
void CpsComponentSetDye(CompositeComponent* c, const float record[5]) {
  CpsComponentReplaceColour(&c->colourA, CpsColourFromDye(record));
  CpsComponentReplaceColour(&c->colourB, CpsColourFromDye(record));
}

namespace {

// One layer's picture into the model's texture of the blit id: tinted
// through its mask when the component allows it and has the colour.
void CpsComponentBlitLayer(const CompositeComponent* c, HModel model, uint32_t profession, uint32_t sex, uint32_t index,
                           uint32_t lowRes, uint32_t picture, uint32_t tint, const CpsColour* colour, uint32_t blitId,
                           uint32_t bltFlags) {
  HGrTexture source = c->textures[picture];
  if (!source) return;
  // Tinting needs both the flag and a colour; otherwise the picture is copied untinted. The mask
  // is the texture right after the picture, and may be null where a tint was allowed without one.
  if ((c->flags & tint) && colour) {
    Composite::ITextureBlit(model, source, profession, sex, blitId, index, lowRes, bltFlags, colour,
                            c->textures[picture + 1]);
  } else {
    CpsBlitComponentTexture(model, source, profession, sex, blitId, index, lowRes, bltFlags);
  }
}

}  // namespace

void CpsComponentBlit(const CompositeComponent* c, HModel model, uint32_t profession, uint32_t sex, uint32_t index,
                      uint32_t lowRes) {
  EDASSERTMSG(model, "CpsComponentBlit: no model");
  // Skin takes colour B and armour colour A, each into its own blit id. A layer without a picture
  // is skipped, so an emptied component paints nothing.
  CpsComponentBlitLayer(c, model, profession, sex, index, lowRes, CPS_TEX_SKIN, CPS_COMP_TINT_SKIN, c->colourB,
                        MODEL_TEX_BLITID_SKIN, CPS_BLT_SKIN);
  CpsComponentBlitLayer(c, model, profession, sex, index, lowRes, CPS_TEX_ARMOUR, CPS_COMP_TINT_ARMOUR, c->colourA,
                        CPS_BLIT_ARMOUR, CPS_BLT_COPY);
}
