#pragma once
// The composites' textures among the agent view's modules: the cache of part
// textures (one texture per file and resolution while any composite lives),
// the components a player composite wears, their colours, and the blits that
// paint the parts into a model's composite textures through the rectangle
// layout of the game constants. Game thread only.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HashApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Model/MdlApi.h"
#include "AgentView/CpsApi.h"

#include <cstdint>

// ---- Texture cache ------------------------------------------------------------------------------

// Cache flags of a request.
enum : uint32_t {
  CPS_CACHE_FILE = 0,        // the file id; a missing file shows the loader's placeholder
  CPS_CACHE_LOW_RES = 1,     // the low-resolution file (id + 1)
  CPS_CACHE_SYNTHESIZE = 2,  // the file id; a missing file is made from id + 1 when possible
  CPS_CACHE_HALF = 3,        // the file id without its top level (shares the low-resolution key)
};
// Set in a key for the low-resolution (half-size) picture of a file.
constexpr uint32_t CPS_CACHE_KEY_LOW_RES = 0x80000000u;

struct CpsCacheEntry {
  uint32_t key;
  uint32_t synthesized;  // made from the low-resolution file while the file itself was missing
  HGrTexture texture;    // one reference, the cache's
  HashLink link;         // the table's list of all entries and the entry's bucket
};

// One table of entries keyed by HashCalc of the key's four bytes. Holds a
// reference to each texture until the entry goes.
class CpsTextureCache {
 public:
  CpsTextureCache();
  ~CpsTextureCache();
  CpsTextureCache(const CpsTextureCache&) = delete;
  CpsTextureCache& operator=(const CpsTextureCache&) = delete;

  CpsCacheEntry* Find(uint32_t key) const;
  // The entry of `key` whose second word (`synthesized`) is `second`: the
  // monster cache keeps a class's colour adjustment there.
  CpsCacheEntry* Find(uint32_t key, uint32_t second) const;
  // Takes over the reference to `texture`.
  CpsCacheEntry* Add(uint32_t key, uint32_t synthesized, HGrTexture texture);
  // Releases the entry's texture and frees it.
  void Remove(CpsCacheEntry* entry);
  void Clear();
  uint32_t Count() const { return table_.Count(); }
  // 8 at first, doubled before a bucket takes its fifth entry, up to 1,024.
  uint32_t BucketCount() const { return table_.BucketCount(); }

 private:
  Hash<CpsCacheEntry> table_;
};

// The cache of part textures and the monster composites' cache of class textures.
CpsTextureCache& CpsPartTextureCache();
CpsTextureCache& CpsMonsterTextureCache();

// A new reference to the texture of a part file (`fileId` not 0) as the cache
// flags ask; *synthesized (may be null) says whether it was made from the
// low-resolution file because the file is missing.
HGrTexture CpsCacheGetTexture(uint32_t fileId, uint32_t cacheFlags, uint32_t* synthesized);
// A texture of twice the size of the low-resolution file, its levels the
// file's levels below a top level scaled up from the file's; null when the
// file cannot be read or its picture cannot be doubled.
HGrTexture CpsCacheSynthesize(uint32_t lowResFileId);
// Releases every entry of both caches.
void CpsFreeTextureCaches();

// ---- Colours ------------------------------------------------------------------------------------

// A colour applied to a texture (destroyed through the base).
class CpsColour {
 public:
  virtual ~CpsColour() = default;
  virtual void Apply(HGrTexture texture) const = 0;
};

// Five values for GrTextureAdjustColor: brightness, contrast, hue angle,
// saturation and value.
class CpsColourRecord final : public CpsColour {
 public:
  explicit CpsColourRecord(const float values[5]);
  void Apply(HGrTexture texture) const override;
  float values[5];
};
// From a five-byte entry of the skin and hair colour tables.
CpsColour* CpsColourFromEntry(const uint8_t entry[5]);
// From a dye's colour record.
CpsColour* CpsColourFromDye(const float record[5]);

// ---- Composite textures and blits ------------------------------------------------------------------

// Blit ids: the model's texture slots that hold the composite textures.
enum : uint32_t {
  MODEL_TEX_BLITID_SKIN = 0,
  CPS_BLIT_ARMOUR = 1,
  CPS_BLIT_EMBLEM = 2,
  CPS_BLIT_ID_COUNT = 6,  // 3-5 hold none
};
constexpr uint32_t CPS_COMPONENT_COUNT = 8;
constexpr uint32_t CPS_PROFESSIONS = 11;

// Blit flags the painting chooses (what each does is the image library's blitters').
enum : uint32_t {
  CPS_BLT_COPY = 0,
  CPS_BLT_SKIN = GR_BLT_BLEND,
  CPS_BLT_OVER = GR_BLT_BLEND | GR_BLT_PRESERVE_ALPHA,
  CPS_BLT_MASK = GR_BLT_PRESERVE_COLOR,
  CPS_BLT_ALPHA_OVER = GR_BLT_BLEND | GR_BLT_PRESERVE_COLOR,
};

// A blank texture of the blit id's format and size (halved at low
// resolution, which also adds GR_TEX_LOD_BIAS), its full level chain.
HGrTexture CpsCreateCompositeTexture(uint32_t blitId, uint32_t lowRes, uint32_t textureFlags);

// The bounding box (left, top, right, bottom; full-size pixels) of a
// component's rectangles in the blit id's layout; 0 when it has none.
int CpsComponentBounds(uint32_t profession, uint32_t sex, uint32_t blitId, uint32_t component, uint32_t box[4]);

// Copies `source` (the picture of the component's bounding box) into the
// model's texture of the blit id, rectangle by rectangle of the layout. A
// model without that texture, or a component without rectangles, is skipped.
void CpsBlitComponentTexture(HModel model, HGrTexture source, uint32_t profession, uint32_t sex, uint32_t blitId,
                             uint32_t component, uint32_t lowRes, uint32_t bltFlags);
// The same through a coloured copy of the source: with a mask, only where
// the mask lets the colour through, the source itself elsewhere. A model
// without the texture is logged.
namespace Composite {
void ITextureBlit(HModel model, HGrTexture source, uint32_t profession, uint32_t sex, uint32_t blitId,
                  uint32_t component, uint32_t lowRes, uint32_t bltFlags, const CpsColour* colour, HGrTexture mask);
}

constexpr uint32_t CPS_CAPE_OVERLAYS = 13;
// The colour values of overlays 1-13.
extern const float kCpsCapeOverlayPresets[CPS_CAPE_OVERLAYS][5];
// Draws a cape emblem into `dest`: the shape's background coloured by the
// team colour (1-7) or the cape's background colour, then the cape's
// emblem, overlay and icon. Needs a team colour or a cape.
void CpsDrawCapeEmblem(HGrTexture dest, uint32_t lowRes, uint32_t teamColour, const CpsCapeDesc* cape);

// ---- Components ---------------------------------------------------------------------------------

// A component's flags.
enum : uint32_t {
  CPS_COMP_TINT_ARMOUR = 0x1,  // the armour layer may be tinted (colour A)
  CPS_COMP_TINT_SKIN = 0x2,    // the skin layer may be tinted (colour B)
  CPS_COMP_LOW_RES = 0x8,
  CPS_COMP_KEEP_BASE = 0x10,      // the item keeps the base part beneath it
  CPS_COMP_WAITING_SHIFT = 5,     // bits 5-8: texture 0-3 is a stand-in waiting for its file
  CPS_COMP_WAITING = 0xFu << CPS_COMP_WAITING_SHIFT,
};
// A component's textures, in the order of their record fields.
enum : uint32_t { CPS_TEX_ARMOUR, CPS_TEX_ARMOUR_MASK, CPS_TEX_SKIN, CPS_TEX_SKIN_MASK, CPS_TEX_COUNT };

// One part a player composite wears, with its textures and colours.
struct CompositeComponent {
  uint32_t flags;
  uint32_t fieldBase;    // 0 for sex 0, 5 for sex 1
  uint32_t compositeId;  // 0: empty
  uint32_t geometryFile;
  HGrTexture textures[CPS_TEX_COUNT];
  CpsColour* colourA;  // the armour layer's, or none
  CpsColour* colourB;  // the skin layer's, or none
};

void CpsComponentInit(CompositeComponent* component);
// Empties the component: textures released, colours destroyed.
void CpsComponentReset(CompositeComponent* component);
void CpsComponentReleaseTextures(CompositeComponent* component);
// Sets the part (`compositeId` not 0) for the sex and resolution; its
// colours stay. *waiting: a texture is a stand-in for a missing file.
void CpsComponentSet(CompositeComponent* component, uint32_t compositeId, uint32_t sex, uint32_t lowRes,
                     uint32_t* waiting);
// The part's geometry file; *keepsBase: the item keeps the base part beneath it.
uint32_t CpsComponentGeometry(const CompositeComponent* component, uint32_t* keepsBase);
// Swaps stand-ins for their files where these arrived; *waiting: some still wait.
void CpsComponentRefresh(CompositeComponent* component, uint32_t* waiting);
// Colours from five-byte colour entries, and both from a dye's colour record.
void CpsComponentSetColourA(CompositeComponent* component, const uint8_t entry[5]);
void CpsComponentSetColourB(CompositeComponent* component, const uint8_t entry[5]);
void CpsComponentSetDye(CompositeComponent* component, const float record[5]);
// Paints the skin picture into the skin texture and the armour picture into
// the armour texture of the model, each tinted where the component allows.
void CpsComponentBlit(const CompositeComponent* component, HModel model, uint32_t profession, uint32_t sex,
                      uint32_t index, uint32_t lowRes);
