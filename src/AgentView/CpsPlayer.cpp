// The player composite: a skeleton model rebuilt from the character's parts
// and worn items, its composite textures painted from theirs.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Environment/CubeMapApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/CpsDataInternal.h"
#include "AgentView/CpsPlayerInternal.h"
#include "Client/Item/ItCliApi.h"

#include <algorithm>

namespace {

// Indexed by profession 0-10. The number is the middle of the size range for sex 0; CpsPlayerScale
// goes 0.08 below and above it.
constexpr float kCpsPlayerBaseScale[CPS_PROFESSION_COUNT] = {1.0f, 1.05f, 1.0f,  0.95f, 1.03f, 1.05f,
                                                             1.05f, 1.0f, 1.03f, 1.0f,  1.0f};
// Race blocks 0-2. The constructor brings the race below this number, CpsFindAssets wraps at it
// and CpsFaceId counts through it.
constexpr uint32_t kCpsPlayerRaceBlocks = 3;
constexpr uint32_t kCpsPlayerAppearanceFace = 0;  // the face's appearance feature
// The costume that hides face, hair and component 1 when worn; the headgear
// composites that hide the face.
constexpr uint32_t kCpsPlayerHoodedCostume = 2801;
// Matched against the id in the headgear slot by RemoveItem and SlotChanged. SetItem finds the
// same effect by costume table row, through kCpsPlayerMaskRows.
constexpr uint32_t kCpsPlayerMaskingHeadgear[] = {2784, 2795, 2804, 3548, 3668};
// The costume row whose piece 3 hides face, hair and component 1, and the
// headgear rows that hide the face.
constexpr uint32_t kCpsPlayerHoodRow = 15;
constexpr uint32_t kCpsPlayerMaskRows[] = {10, 12, 13, 16, 17};
// These are component masks, bit c for component c: 0x7 is components 0, 1 and 2.
constexpr uint32_t kCpsPlayerHeadComponents = 0x7;  // face, item-only component, hair
constexpr uint32_t kCpsPlayerFaceComponent = 0x1;
constexpr uint32_t kCpsPlayerEmblemComponent = 7;
constexpr uint16_t kCpsPlayerAllComponents = 0xFFFF;
// The description's slots, in order, and the colour byte a custom dye without one shows.
constexpr uint32_t kCpsPlayerDescribedSlots[5] = {4, 2, 6, 3, 5};
constexpr uint32_t kCpsPlayerDefaultDyeColour = 43;

bool CpsPlayerMasksFace(uint32_t compositeId) {
  return std::find(std::begin(kCpsPlayerMaskingHeadgear), std::end(kCpsPlayerMaskingHeadgear), compositeId) !=
         std::end(kCpsPlayerMaskingHeadgear);
}

uint32_t CpsPlayerFaceKind(uint32_t sex) { return sex ? CPS_KIND_FACE_SEX1 : CPS_KIND_FACE_SEX0; }
uint32_t CpsPlayerHairKind(uint32_t sex) { return sex ? CPS_KIND_HAIR_SEX1 : CPS_KIND_HAIR_SEX0; }
uint32_t CpsPlayerGeometryField(uint32_t sex) { return sex ? CPS_FIELD_GEOMETRY_SEX1 : CPS_FIELD_GEOMETRY_SEX0; }

uint32_t CpsPlayerListCount(uint32_t kind, uint32_t race, uint32_t profession) {
  uint32_t count = 0;
  CpsDataGetPartList(kind, race, profession, &count);
  return count;
}

// Gives 0 for an empty list. Callers can take that as "none", because composite id 0 has no usable
// record.
uint32_t CpsPlayerFirstId(uint32_t kind, uint32_t race, uint32_t profession) {
  uint32_t count = 0;
  const uint16_t* list = CpsDataGetPartList(kind, race, profession, &count);
  return count ? list[0] : 0;
}

// Entry `number` mod count of the list of (block, profession), or of the
// character's own block when that one is empty (the asset check validated
// only the character's block).
uint32_t CpsPlayerPickFromList(const CICompositePlayer* p, const char* what, uint32_t kind, uint32_t block,
                               uint32_t number) {
  // `count` is filled by the lookup, so the second lookup overwrites both list and count together
  // and the pick below never mixes the two lists.
  uint32_t count = 0;
  const uint16_t* list = CpsDataGetPartList(kind, block, p->profession, &count);
  if (!count && block != p->race) {
    LogMsg(2, "Composite: no %s in race block %u for profession %u; race block %u taken", what, block,
           p->profession, p->race);
    list = CpsDataGetPartList(kind, p->race, p->profession, &count);
  }
  // The modulo keeps a number past the list usable: number 7 in a list of 5 gives entry 2. With
  // both lists empty the result is id 0.
  return count ? list[number % count] : 0;
}

using CpsPlayerColourTable = const uint8_t* (*)(uint32_t, bool, uint32_t, uint32_t*);

// The colour counterpart of CpsPlayerPickFromList. Entries are 5 bytes long, so number 7 in a
// table of 3 gives entry 1, at byte 5. The result points into the table itself, and is null when
// neither block has an entry.
const uint8_t* CpsPlayerPickColour(const CICompositePlayer* p, const char* what, CpsPlayerColourTable table,
                                   uint32_t block, uint32_t number) {
  uint32_t count = 0;
  const uint8_t* entries = table(block, p->sex != 0, p->profession, &count);
  if (!count && block != p->race) {
    LogMsg(2, "Composite: no %s in race block %u for profession %u; race block %u taken", what, block,
           p->profession, p->race);
    entries = table(p->race, p->sex != 0, p->profession, &count);
  }
  return count ? entries + size_t(number % count) * 5 : nullptr;
}

// Names the first thing a combination lacks, or gives null when it has what
// CpsPlayerApplyBaseParts and the skeleton need. The text goes straight into CpsFindAssets's log
// line. Emblems are not asked for here; CpsPlayerSetEmblem copes with their absence by itself.
const char* CpsPlayerMissing(uint32_t race, uint32_t sex, uint32_t profession, uint32_t skeletonKind) {
  if (!CpsSkeletonFile(race, profession, sex, skeletonKind)) return "Missing skeleton";
  if (!CpsPlayerListCount(CpsPlayerFaceKind(sex), race, profession)) return "Missing face";
  if (!CpsPlayerListCount(CpsPlayerHairKind(sex), race, profession)) return "Missing hair";
  uint32_t count = 0;
  ConstGetSkinColor(race, sex != 0, profession, &count);
  if (!count) return "Missing skin color";
  ConstGetHairColor(race, sex != 0, profession, &count);
  if (!count) return "Missing hair color";
  for (uint32_t kind = CPS_KIND_BODY_FIRST; kind <= CPS_KIND_BODY_LAST; ++kind) {
    // Testing the first id is enough, because CpsPlayerApplyBaseParts takes the first id of the
    // same lists.
    const uint32_t id = CpsPlayerFirstId(kind, race, profession);
    if (!id) return "Missing base composite";
    const CompositeRecord* record = CpsDataGetRecord(id);
    if (!record || !record->fields[CpsPlayerGeometryField(sex)]) return "Missing base geometry";
  }
  return nullptr;
}

// The base part and the worn item of a component share one bit in pendingTextures. The bit is set
// here when either has to wait, and Update drops it once neither does.
void CpsPlayerSetComponent(CICompositePlayer* p, CompositeComponent* component, uint32_t index, uint32_t id) {
  uint32_t waiting = 0;
  CpsComponentSet(component, id, p->sex, p->lowRes, &waiting);
  if (waiting) p->pendingTextures |= 1u << index;
}

// Component 0: the face with the hair colour and the skin colour.
void CpsPlayerSetFace(CICompositePlayer* p, const CpsAppearance& a, const uint8_t* hair, const uint8_t* skin) {
  // The face takes two colours: A is the hair colour and B the skin colour. That is why a change
  // of either one comes back through here.
  CompositeComponent* face = &p->base[0];
  CpsPlayerSetComponent(p, face, 0, CpsFaceId(p, a.face));
  CpsComponentSetColourA(face, hair);
  CpsComponentSetColourB(face, skin);
}

// Component 2: the hair in its colour.
void CpsPlayerSetHair(CICompositePlayer* p, const CpsAppearance& a, const uint8_t* hair) {
  CpsPlayerSetComponent(p, &p->base[2], 2, CpsHairId(p, a.hairStyle));
  CpsComponentSetColourA(&p->base[2], hair);
}

// The four body parts' components, in the order of kinds 3, 5, 6 and 4.
constexpr uint32_t kCpsPlayerBodyComponents[4] = {3, 4, 5, 6};
// Read in step with kCpsPlayerBodyComponents: i = 1 puts kind 5 into component 4, and i = 3 puts
// kind 4 into component 6. Changing one array without the other moves parts to the wrong
// component.
constexpr uint32_t kCpsPlayerBodyKinds[4] = {3, 5, 6, 4};

// The numbers for face, hair and colours come from the appearance word, but race, sex and
// profession come from the members, since CpsFindAssets may have replaced those. The components
// are only filled here; painting and geometry wait for Update.
void CpsPlayerApplyBaseParts(CICompositePlayer* p) {
  const CpsAppearance a = CpsUnpackAppearance(p->appearance);
  const uint8_t* hair = CpsHairColour(p, a.hairColour);
  const uint8_t* skin = CpsSkinColour(p, a.skinColour);
  CpsPlayerSetFace(p, a, hair, skin);
  CpsPlayerSetHair(p, a, hair);
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t c = kCpsPlayerBodyComponents[i];
    CpsPlayerSetComponent(p, &p->base[c], c, CpsPlayerFirstId(kCpsPlayerBodyKinds[i], p->race, p->profession));
    CpsComponentSetColourB(&p->base[c], skin);
  }
}

// Notes the work without queueing the composite. Callers must also reach CpsMarkPending, directly
// or through CpsPlayerSetMasks.
void CpsPlayerMarkDirty(CICompositePlayer* p, uint32_t components) {
  p->geometryDirty |= uint16_t(components);
  p->texturesDirty |= uint16_t(components);
}

// Marks geometry as well as textures, so that the next Update lists and paints the base part the
// item may have covered.
void CpsPlayerResetItem(CICompositePlayer* p, uint32_t c) {
  CpsComponentReset(&p->items[c]);
  p->pendingTextures &= ~(1u << c);
  CpsPlayerMarkDirty(p, 1u << c);
}

// The placeholder model, for a composite or an item model that cannot be made.
HModel CpsPlayerPlaceholder(const float position[3]) { return ModelCreateSimple(u"", position); }

// Base scale by profession, height and sex.
void CpsPlayerApplyScale(CICompositePlayer* p, int32_t height, float* scale) {
  const float s = CpsPlayerScale(p->profession, p->sex, height);
  ModelSetScale(p->model, s);
  if (scale) *scale = s;
}

}  // namespace

// The record must be found before its header can be read, so that test comes first. The profession
// compared is the composite's own member, which is the substitute's if CpsFindAssets had to
// replace it.
bool Composite::ValidateComposite(const CICompositePlayer* p, uint32_t compositeId) {
  const CompositeRecord* record = CpsDataGetRecord(compositeId);
  if (!record) {
    LogMsg(2, "Composite::ValidateComposite(): Composite item %u is not in the composite data", compositeId);
    return false;
  }
  if (CpsHeaderProfession(record->header) != p->profession) {
    LogMsg(2, "Composite item %u is not compatible with character profession %u", compositeId, p->profession);
    return false;
  }
  if (record->header & CPS_HEADER_DEVELOPMENT) {
    LogMsg(2, "Composite::ValidateComposite(): Composite item %u marked with DEV flag used in LIVE build",
           compositeId);
    return false;
  }
  return true;
}

// ---- Appearance ---------------------------------------------------------------------------------

CpsAppearance CpsUnpackAppearance(uint32_t word) {
  CpsAppearance a;
  a.face = ChCliUnpackField(0, word);
  a.hairColour = ChCliUnpackField(1, word);
  a.hairStyle = ChCliUnpackField(2, word);
  a.profession = ChCliUnpackField(3, word);
  a.race = ChCliUnpackField(4, word);
  // Height is a signed 4-bit number. Shifting it to the top and back copies its sign bit down: 7
  // stays 7, 8 becomes -8 and 15 becomes -1, giving the range -8 to 7.
  a.height = int32_t(ChCliUnpackField(5, word) << 28) >> 28;
  a.sex = ChCliUnpackField(6, word);
  a.skinColour = ChCliUnpackField(7, word);
  return a;
}

// Callers must test for CPS_COMPONENT_UNDEFINED before using the result as an index or a shift. An
// id without a record counts as kind 20, and the header can hold kinds up to 1,023; both fail the
// bound and never reach the slot table.
uint32_t CpsComponentOf(uint32_t compositeId) {
  const CompositeRecord* record = CpsDataGetRecord(compositeId);
  const uint32_t kind = record ? CpsHeaderKind(record->header) : CPS_KIND_UNKNOWN;
  return kind < CPS_KIND_COUNT ? ConstCompositeSlotOfKind(kind) : CPS_COMPONENT_UNDEFINED;
}

// Height -8 gives the lower end and 7 the upper, in 15 equal steps. Profession 1, sex 1, height 0:
// the middle is 1.05, the ends are 0.91 and 1.07, and the scale is 0.91 + 8 x 0.16 / 15, about
// 0.995. A profession past 10 uses the last factor.
float CpsPlayerScale(uint32_t profession, uint32_t sex, int32_t height) {
  const float b = kCpsPlayerBaseScale[std::min(profession, CPS_PROFESSION_COUNT - 1)];
  const float lower = sex ? 0.06f : 0.0f;
  const float low = b - 0.08f - lower, high = b + 0.08f - lower;
  return low + float(height + 8) * (high - low) / 15;
}

// Gives 0 when the list is empty, the record is absent or the sex has no geometry; callers read 0
// as "no skeleton". Testing the id first spares the log line that CpsDataGetRecord writes for id
// 0.
uint32_t CpsSkeletonFile(uint32_t race, uint32_t profession, uint32_t sex, uint32_t kind) {
  const uint32_t id = CpsPlayerFirstId(kind, race, profession);
  const CompositeRecord* record = id ? CpsDataGetRecord(id) : nullptr;
  return record ? record->fields[CpsPlayerGeometryField(sex)] : 0;
}

// Searches up to 3 x 2 x 11 = 66 combinations, starting with the one passed in, and writes the
// three outputs only on success. Race must be below 3 and profession below 11 on entry: the wrap
// tests compare with the starting values, and a value outside the range would never come round
// again.
bool CpsFindAssets(uint32_t* race, uint32_t* sex, uint32_t* profession, uint32_t skeletonKind) {
  const uint32_t r0 = *race, s0 = *sex, p0 = *profession;
  uint32_t r = r0, s = s0, p = p0;
  for (bool first = true;; first = false) {
    const char* missing = CpsPlayerMissing(r, s, p, skeletonKind);
    if (!missing) {
      if (!first) LogMsg(1, "Composite: %s [race %u, sex %u, profession %u]", "Substituting", r, s, p);
      *race = r, *sex = s, *profession = p;
      return true;
    }
    if (first) LogMsg(1, "Composite: %s [race %u, sex %u, profession %u]", missing, r, s, p);
    // Works like an odometer, with race turning fastest, then sex, then profession, so the
    // profession is kept as long as possible. From race 2, sex 0 the next tries are races 0 and 1
    // with sex 0, then races 2, 0 and 1 with sex 1, and after that the next profession.
    r = (r + 1) % kCpsPlayerRaceBlocks;
    if (r != r0) continue;
    s ^= 1;
    if (s != s0) continue;
    p = (p + 1) % CPS_PROFESSION_COUNT;
    // Back at the first profession, with race and sex already back at their starts, means that
    // every combination has been tried.
    if (p == p0) return false;
  }
}

// Makes the textures the model will be painted into and hands them over at creation. An item model
// gets just the armour texture; the emblem, skin and cube textures are for characters. The caller
// receives the model alone and owes nothing for the textures.
HModel CpsCreateSkeletonModel(uint32_t skeletonFile, uint32_t lowRes, const float position[3], uint32_t modelFlags) {
  HGrTexture slots[CPS_BLIT_ID_COUNT] = {};
  slots[CPS_BLIT_ARMOUR] = CpsCreateCompositeTexture(CPS_BLIT_ARMOUR, lowRes, GR_TEX_MODIFIABLE);
  if (modelFlags != CPS_MODEL_FLAGS_ITEM) {
    slots[CPS_BLIT_EMBLEM] = CpsCreateCompositeTexture(CPS_BLIT_EMBLEM, lowRes, GR_TEX_MODIFIABLE);
    slots[MODEL_TEX_BLITID_SKIN] = CpsCreateCompositeTexture(MODEL_TEX_BLITID_SKIN, lowRes, GR_TEX_MODIFIABLE);
    // Without a cube map from the map, the default one is loaded from its file, so a character
    // model is still given one.
    HGrTextureCube cube = MapGetCubeMap(1);
    if (!cube) {
      wchar name[FILE_NAME_CHARS];
      CpsDataFileName(CPS_DEFAULT_CUBE_FILE, name, FILE_NAME_CHARS);
      cube = GrTextureCubeLoad(name, 0);
    }
    slots[4] = cube;
  }
  wchar name[FILE_NAME_CHARS];
  CpsDataFileName(skeletonFile, name, FILE_NAME_CHARS);
  HModel model = ModelCreateForComposite(name, position, modelFlags, slots);
  // Gives up the references made above, the cube's included, now that the model has been created
  // with them. On the item path some slots are still null here.
  for (HGrTexture t : slots) HandleCloseSafe(t);
  return model;
}

// The appearance tables know professions 1 to 10; a model that stands in
// with another (profession 0 when the assets are missing) takes every number
// as its own, in the first block.
static bool CpsPlayerHasAppearanceRows(const CICompositePlayer* p) { return p->profession >= 1 && p->profession <= 10; }

// Splits a feature number into a race block and a place within that block's list. The sex is a
// parameter because hair styles pass the character's own while both colours pass 0.
static void CpsPlayerAppearanceIndex(const CICompositePlayer* p, uint32_t feature, uint32_t number, uint32_t sex,
                              uint32_t* within, uint32_t* block) {
  // The number is passed on unchanged; the later pick reduces it modulo the length of the list.
  if (!CpsPlayerHasAppearanceRows(p)) {
    *within = number, *block = 0;
    return;
  }
  ConstAppearanceIndex(feature, number, p->profession, sex, within, block);
}

// Face numbers run on through the race blocks. With counts of 5, 4 and 6, face 7 passes block 0,
// leaving 2, and is entry 2 of block 1. Face 20 is past all 15, so it is looked up in the
// character's own block, wrapped to that list's length.
uint32_t CpsFaceId(const CICompositePlayer* p, uint32_t face) {
  uint32_t block = p->race, number = face;
  for (uint32_t b = 0; CpsPlayerHasAppearanceRows(p) && b < kCpsPlayerRaceBlocks; ++b) {
    const uint32_t count = ConstGetAppearanceCount(kCpsPlayerAppearanceFace, b, p->profession, p->sex);
    if (number < count) {
      block = b;
      break;
    }
    number -= count;
    // The subtractions have used up the number by now, so the original is put back. `block` still
    // holds the character's race.
    if (b + 1 == kCpsPlayerRaceBlocks) number = face;  // past every block: the character's own, as it is
  }
  return CpsPlayerPickFromList(p, "faces", CpsPlayerFaceKind(p->sex), block, number);
}

// The block found may belong to another race than the character's. CpsPlayerPickFromList falls
// back to the character's own block if that list is empty.
uint32_t CpsHairId(const CICompositePlayer* p, uint32_t hairStyle) {
  uint32_t within = 0, block = 0;
  CpsPlayerAppearanceIndex(p, CONST_FEATURE_HAIR_STYLE, hairStyle, p->sex, &within, &block);
  return CpsPlayerPickFromList(p, "hair", CpsPlayerHairKind(p->sex), block, within);
}

// Sex 0 is used for finding the block and place only; the colour table itself is read with the
// character's real sex. The result may be null, as CpsPlayerPickColour describes.
const uint8_t* CpsSkinColour(const CICompositePlayer* p, uint32_t colour) {
  uint32_t within = 0, block = 0;
  CpsPlayerAppearanceIndex(p, CONST_FEATURE_SKIN_COLOR, colour, 0, &within, &block);
  return CpsPlayerPickColour(p, "skin colors", ConstGetSkinColor, block, within);
}

const uint8_t* CpsHairColour(const CICompositePlayer* p, uint32_t colour) {
  uint32_t within = 0, block = 0;
  CpsPlayerAppearanceIndex(p, CONST_FEATURE_HAIR_COLOR, colour, 0, &within, &block);
  return CpsPlayerPickColour(p, "hair colors", ConstGetHairColor, block, within);
}

// ---- Life ---------------------------------------------------------------------------------------

CICompositePlayer::CICompositePlayer(uint32_t flags, uint32_t low, uint32_t word, const float position[3],
                                     float* scale)
    : appearance(word), createFlags(flags), lowRes(low ? 1 : 0) {
  for (uint32_t c = 0; c < CPS_COMPONENT_COUNT; ++c) {
    CpsComponentInit(&base[c]);
    CpsComponentInit(&items[c]);
    itemGeometryIndex[c] = 0;
  }
  std::fill(std::begin(partClassFlags), std::end(partClassFlags), 0u);
  // With everything dirty, the first Update paints and builds the whole model. Until then
  // GetItemClassFlags finds index 0 and zeroed flags, and so answers 0 for composite items.
  geometryDirty = texturesDirty = baseShown = itemsShown = kCpsPlayerAllComponents;

  // The appearance comes from the server: fields past the tables count as 0.
  const CpsAppearance a = CpsUnpackAppearance(word);
  // These members may be changed by the range check and by CpsFindAssets, while `appearance` keeps
  // the word as received. CpsPlayerSetAppearance relies on that, comparing one received word with
  // another.
  profession = a.profession, race = a.race, sex = a.sex;
  if (profession >= CPS_PROFESSION_COUNT || race >= kCpsPlayerRaceBlocks) {
    LogMsg(2, "CICompositePlayer: profession %u or race %u out of range; taken as 0", profession, race);
    // This has to happen before CpsFindAssets, whose search ends only for values inside the range.
    if (profession >= CPS_PROFESSION_COUNT) profession = 0;
    if (race >= kCpsPlayerRaceBlocks) race = 0;
  }
  const uint32_t skeletonKind = flags & CPS_CREATE_ALT_SKELETON ? CPS_KIND_ALT_SKELETON : CPS_KIND_SKELETON;
  if (!CpsFindAssets(&race, &sex, &profession, skeletonKind)) {
    // A composite without parts: every operation works on it and paints nothing.
    LogMsg(2, "Failed to find any composite assets");
    // Update looks at this flag and skips painting and rebuilding, but still clears the dirty
    // sets.
    hasAssets = false;
    model = CpsPlayerPlaceholder(position);
    if (scale) *scale = 1.0f;
    CpsMarkPending(this);
    return;
  }
  model = CpsCreateSkeletonModel(CpsSkeletonFile(race, profession, sex, skeletonKind), lowRes, position,
                                 flags & CPS_CREATE_FULL_DETAIL ? CPS_MODEL_FLAGS_PLAYER_FULL
                                                                : CPS_MODEL_FLAGS_PLAYER);
  // The scale is set on the model, so the model must exist first. The height comes from the word,
  // while profession and sex are the ones CpsFindAssets settled on.
  CpsPlayerApplyScale(this, a.height, scale);
  CpsPlayerApplyBaseParts(this);
  CpsMarkPending(this);
}

CICompositePlayer::~CICompositePlayer() {
  for (uint32_t c = 0; c < CPS_COMPONENT_COUNT; ++c) {
    CpsComponentReset(&items[c]);
    CpsComponentReset(&base[c]);
  }
}

// With CPS_CREATE_LOADED_LINKS an attached model is accepted once it is loaded; without the flag
// it is accepted at once.
uint32_t CICompositePlayer::AcceptLinkModel(uint32_t, HModel linked) {
  return createFlags & CPS_CREATE_LOADED_LINKS ? ModelIsLoaded(linked) : 1;
}

// ---- Appearance changes ------------------------------------------------------------------------

uint32_t CpsPlayerSetAppearance(CICompositePlayer* p, uint32_t word, float* scale) {
  const CpsAppearance o = CpsUnpackAppearance(p->appearance), n = CpsUnpackAppearance(word);
  // An unchanged word returns before anything is touched, *scale included.
  if (word == p->appearance) return 1;
  // Race, sex and profession decide the skeleton, which cannot be exchanged here. The result 0
  // leaves the composite as it was, since the new word is stored only after this test.
  if (o.profession != n.profession || o.race != n.race || o.sex != n.sex) return 0;
  p->appearance = word;
  // Height acts on the model at once and needs no Update. Otherwise the current scale is read
  // back, so the caller still gets a value.
  if (o.height != n.height) CpsPlayerApplyScale(p, n.height, scale);
  else if (scale) *scale = ModelGetScale(p->model);
  // Without assets the new word and scale are kept, but there are no parts to recolour.
  if (!p->hasAssets) return 1;

  const bool skin = o.skinColour != n.skinColour, hairColour = o.hairColour != n.hairColour;
  const uint8_t* hair = CpsHairColour(p, n.hairColour);
  const uint8_t* skinEntry = CpsSkinColour(p, n.skinColour);
  if (skin) {
    for (uint32_t c : {0u, 3u, 4u, 5u, 6u}) CpsComponentSetColourB(&p->base[c], skinEntry);
    // A new skin colour repaints all components, not just the five recoloured above.
    p->texturesDirty = kCpsPlayerAllComponents;
  }
  // The face depends on three of the fields, so a change of any one sets it again. Geometry is
  // marked only for another face; a mere colour change needs no rebuild.
  if (o.face != n.face || hairColour || skin) {
    CpsPlayerSetFace(p, n, hair, skinEntry);
    p->texturesDirty |= 1u << 0;
    if (o.face != n.face) p->geometryDirty |= 1u << 0;
  }
  if (hairColour || o.hairStyle != n.hairStyle) {
    CpsPlayerSetHair(p, n, hair);
    p->texturesDirty |= 1u << 2;
    if (o.hairStyle != n.hairStyle) p->geometryDirty |= 1u << 2;
  }
  // A change of height alone marks nothing, so by itself it does not queue the composite.
  if (p->texturesDirty) CpsMarkPending(p);
  return 1;
}

// ---- Items --------------------------------------------------------------------------------------

void CICompositePlayer::SetItem(uint32_t compositeId, uint32_t dye, uint32_t flags, uint32_t colour) {
  if (!Composite::ValidateComposite(this, compositeId)) return;
  const uint32_t c = CpsComponentOf(compositeId);
  if (c == CPS_COMPONENT_UNDEFINED) {
    LogMsg(2, "CICompositePlayer::SetItem(): Undefined component for composite item %u.", compositeId);
    return;
  }
  CompositeComponent* item = &items[c];
  // The same id again, as when SlotRecoloured calls, keeps the component and its geometry; the dye
  // and the textures are still renewed.
  if (item->compositeId != compositeId) {
    CpsPlayerSetComponent(this, item, c, compositeId);
    geometryDirty |= uint16_t(1u << c);
  }
  if (!ConstItemDyeIsDefault(dye, flags)) {
    float record[5];
    ConstGetItemDyeColors(dye, flags, colour, record);
    CpsComponentSetDye(item, record);
  }
  const uint32_t column = profession - 1;  // no costume for profession 0 (the column is past the table)
  // SetItem only ever hides parts. Showing them again is left to RemoveItem and SlotChanged.
  if (ConstCostumeFind(compositeId, column) == kCpsPlayerHoodRow)
    CpsPlayerSetMasks(this, 0, kCpsPlayerHeadComponents, 0, kCpsPlayerHeadComponents);
  const uint32_t headgear = ConstCostumeFindIndex(compositeId, column);
  if (std::find(std::begin(kCpsPlayerMaskRows), std::end(kCpsPlayerMaskRows), headgear) !=
      std::end(kCpsPlayerMaskRows))
    CpsPlayerSetMasks(this, 0, kCpsPlayerFaceComponent, 0, kCpsPlayerFaceComponent);
  texturesDirty |= uint16_t(1u << c);
  CpsMarkPending(this);
}

void CICompositePlayer::RemoveItem(uint32_t slot) {
  // The slot must still hold the item being taken off, because its id and flags decide what is
  // undone. A caller has to clear the slot after this call, not before.
  const CompositeSlot& r = slots[slot];
  if (slot == CPS_SLOT_COSTUME) {
    // Showing comes before hiding. Taking off the hood brings back face, hair and component 1, and
    // headgear that masks the face then hides the face again. In the other order the face would
    // show through the headgear.
    if (r.id == kCpsPlayerHoodedCostume)
      CpsPlayerSetMasks(this, kCpsPlayerHeadComponents, 0, kCpsPlayerHeadComponents, 0);
    if (CpsPlayerMasksFace(slots[CPS_SLOT_HEADGEAR].id))
      CpsPlayerSetMasks(this, 0, kCpsPlayerFaceComponent, 0, kCpsPlayerFaceComponent);
    return;
  }
  if (slot == CPS_SLOT_HEADGEAR) {
    // The same order as for the costume: the face is shown first, and a hood that is still worn
    // then hides the whole head again.
    if (CpsPlayerMasksFace(r.id)) CpsPlayerSetMasks(this, kCpsPlayerFaceComponent, 0, kCpsPlayerFaceComponent, 0);
    if (slots[CPS_SLOT_COSTUME].id == kCpsPlayerHoodedCostume)
      CpsPlayerSetMasks(this, 0, kCpsPlayerHeadComponents, 0, kCpsPlayerHeadComponents);
    return;
  }
  if (!(r.flags & CPS_ITEM_COMPOSITE)) {
    CpsSlotCleared(this, slot);
    return;
  }
  // The component follows from the composite's kind, not from the slot number.
  const uint32_t c = CpsComponentOf(r.id);
  if (c == CPS_COMPONENT_UNDEFINED) {
    LogMsg(2, "CICompositePlayer::RemoveItem(): Undefined component for composite item %u.", r.id);
    return;
  }
  CpsPlayerResetItem(this, c);
  // The hair-replacing item and the item-only component go together.
  if (c == 2) CpsPlayerResetItem(this, 1);
  if (c == 1) CpsPlayerResetItem(this, 2);
  CpsMarkPending(this);
}

void CICompositePlayer::SlotChanged(uint32_t slot) {
  const CompositeSlot& r = slots[slot];
  if (!r.id) {
    LogMsg(2, "CICompositePlayer: slot %u changed without an id", slot);
    return;
  }
  if (slot == CPS_SLOT_HEADGEAR) {
    // These resets do not queue the composite themselves; CpsPlayerSetMasks does so further down,
    // on either branch.
    CpsPlayerResetItem(this, 1);
    CpsPlayerResetItem(this, 2);
  }
  if (slot == CPS_SLOT_COSTUME || slot == CPS_SLOT_HEADGEAR) {
    // The masks are worked out afresh from both slots, so the order in which costume and headgear
    // were put on does not matter. From 0xFFFF, a hood gives 0xFFF8; no hood with headgear 2795
    // gives 0xFFFE.
    if (slots[CPS_SLOT_COSTUME].id == kCpsPlayerHoodedCostume)
      CpsPlayerSetMasks(this, 0, kCpsPlayerHeadComponents, 0, kCpsPlayerHeadComponents);
    else
      CpsPlayerSetMasks(this, kCpsPlayerHeadComponents, 0, kCpsPlayerHeadComponents, 0);
    if (CpsPlayerMasksFace(slots[CPS_SLOT_HEADGEAR].id))
      CpsPlayerSetMasks(this, 0, kCpsPlayerFaceComponent, 0, kCpsPlayerFaceComponent);
    return;
  }
  if (r.flags & CPS_ITEM_COMPOSITE)
    SetItem(r.id, CpsLookDye(r.look), r.flags, CpsLookColour(r.look));
  else
    CpsSlotChanged(this, slot);
}

// SetItem sees the id it already holds and skips the geometry, so a new colour costs a repaint but
// no rebuild.
void CICompositePlayer::SlotRecoloured(uint32_t slot) {
  const CompositeSlot& r = slots[slot];
  if (r.flags & CPS_ITEM_COMPOSITE)
    SetItem(r.id, CpsLookDye(r.look), r.flags, CpsLookColour(r.look));
  else
    CpsSlotRecoloured(this, slot);
}

// For composite items the answer dates from the last geometry rebuild, so a change that Update has
// not yet handled is not in it.
uint32_t CICompositePlayer::GetItemClassFlags(uint32_t slot) {
  EDASSERTMSG(slot < CPS_SLOT_COUNT, "CpsPlayer.cpp: slot past 8");
  const CompositeSlot& r = slots[slot];
  if (!r.id) return 0;
  if (!(r.flags & CPS_ITEM_COMPOSITE)) return CpsSlotClassFlags(this, slot);
  const uint32_t c = CpsComponentOf(r.id);
  if (c == CPS_COMPONENT_UNDEFINED) {
    LogMsg(2, "CICompositePlayer::GetItemClassFlags(): Undefined component for composite item %u.", r.id);
    return 0;
  }
  // The index is the item's place in the last geometry list, and partClassFlags is passed to the
  // rebuild along with that list. An item that is hidden or has no geometry has no place there and
  // gives 0.
  const uint8_t index = itemGeometryIndex[c];
  return index == CPS_NO_GEOMETRY_INDEX ? 0 : partClassFlags[index];
}

void CpsPlayerSetMasks(CICompositePlayer* p, uint32_t showBase, uint32_t hideBase, uint32_t showItems,
                       uint32_t hideItems) {
  // Where a bit is in both masks, show wins over hide. Hiding 0x7 from 0xFFFF gives 0xFFF8.
  const uint16_t b = uint16_t((p->baseShown & ~hideBase) | showBase);
  const uint16_t i = uint16_t((p->itemsShown & ~hideItems) | showItems);
  // The exclusive-or leaves just the bits that change, here 0x7 for 0xFFFF to 0xFFF8. Calling
  // again with the same masks therefore marks nothing dirty.
  CpsPlayerMarkDirty(p, uint32_t(b ^ p->baseShown) | uint32_t(i ^ p->itemsShown));
  p->baseShown = b;
  p->itemsShown = i;
  CpsMarkPending(p);
}

// Empties the worn items and leaves the base parts, the slots and the shown masks as they are.
void CpsPlayerResetItems(CICompositePlayer* p) {
  for (uint32_t c = 0; c < CPS_COMPONENT_COUNT; ++c) CpsComponentReset(&p->items[c]);
  CpsPlayerMarkDirty(p, kCpsPlayerAllComponents);
  CpsMarkPending(p);
}

// ---- Update -------------------------------------------------------------------------------------

uint32_t CpsPlayerGeometryList(CICompositePlayer* p, uint32_t files[CPS_GEOMETRY_FILES_MAX]) {
  // Adds up to two files per component, the base part before the item, and notes where each item's
  // file lands. Both outputs belong together: GetItemClassFlags uses the noted place as an index.
  uint32_t count = 0;
  std::fill(std::begin(p->itemGeometryIndex), std::end(p->itemGeometryIndex), CPS_NO_GEOMETRY_INDEX);
  for (uint32_t c = 0; c < CPS_COMPONENT_COUNT; ++c) {
    const uint32_t bit = 1u << c;
    uint32_t keepsBase = 0;
    const uint32_t itemFile =
        (p->itemsShown & bit) && p->items[c].compositeId ? CpsComponentGeometry(&p->items[c], &keepsBase) : 0;
    if ((p->baseShown & bit) && p->base[c].compositeId) {
      // A worn item covers its base part unless it keeps it beneath.
      const uint32_t baseFile = CpsComponentGeometry(&p->base[c], nullptr);
      // With base file 100 and item file 200 the list gets 200 alone, or 100 then 200 if the item
      // keeps its base. An item that is hidden or has no geometry leaves the base part in place.
      if (baseFile && (!itemFile || keepsBase)) files[count++] = baseFile;
    }
    if (itemFile) {
      // Taken before the file is added, so it is the file's own position and already counts a base
      // part listed just above.
      p->itemGeometryIndex[c] = uint8_t(count);
      files[count++] = itemFile;
    }
  }
  return count;
}

// Works in a fixed order: attached models, arrived textures, painting, geometry, then clearing the
// dirty sets. Gives 1 when no component is waiting for textures, and 0 when a later call is needed
// to finish.
uint32_t CICompositePlayer::Update() {
  if (texturesDirty & 0x7) texturesDirty |= 0x7;  // the three share their texture regions
  const uint32_t linked = CpsRebuildLinks(this);
  EDASSERTMSG(linked, "CpsPlayer.cpp: the attached models' rebuild failed");

  for (uint32_t c = 0; c < CPS_COMPONENT_COUNT; ++c) {
    const uint32_t bit = 1u << c;
    if (!(pendingTextures & bit)) continue;
    // The two share one pending bit, so both are refreshed, and the component is marked dirty only
    // when neither has anything left to wait for.
    uint32_t baseWaits = 0, itemWaits = 0;
    CpsComponentRefresh(&base[c], &baseWaits);
    CpsComponentRefresh(&items[c], &itemWaits);
    if (!baseWaits && !itemWaits) {
      pendingTextures &= ~bit;
      CpsPlayerMarkDirty(this, bit);
    }
  }

  if (hasAssets && (geometryDirty | texturesDirty)) {
    uint32_t files[CPS_GEOMETRY_FILES_MAX];
    // Also made when only textures changed; the list is then not used for a rebuild, but
    // itemGeometryIndex is filled again.
    const uint32_t count = CpsPlayerGeometryList(this, files);
    for (uint32_t c = 0; c < CPS_COMPONENT_COUNT; ++c) {
      const uint32_t bit = 1u << c;
      if (!(texturesDirty & bit)) continue;
      // The base part is painted first, so that the item's textures go over it.
      if ((baseShown & bit) && base[c].compositeId) CpsComponentBlit(&base[c], model, profession, sex, c, lowRes);
      if ((itemsShown & bit) && items[c].compositeId) CpsComponentBlit(&items[c], model, profession, sex, c, lowRes);
    }
    // An empty list leaves the model's geometry as it is.
    if (count && geometryDirty) ModelRebuildFromFileIds(model, count, files, partClassFlags);
  }
  // Cleared even for components still waiting: their pending bits remain, and the loop above marks
  // them dirty again when the textures arrive.
  geometryDirty = texturesDirty = 0;
  return pendingTextures == 0;
}

// ---- Emblem -------------------------------------------------------------------------------------

void CpsPlayerSetEmblem(CICompositePlayer* p, uint32_t teamColour, const CpsCapeDesc* cape) {
  const uint32_t emblem = CpsPlayerFirstId(CPS_KIND_PROFESSION_EMBLEM, p->race, p->profession);
  if (!emblem) {
    LogMsg(2, "Composite: no emblems found for profession %u", p->profession);
    return;
  }
  HGrTexture texture = nullptr;
  // Asks for the texture the model actually uses. The reference received is closed below, after
  // drawing.
  ModelGetSlot(p->model, CPS_BLIT_EMBLEM, &texture, nullptr);
  if (!texture) {
    LogMsg(2, "Composite: emblem texture not found in model for profession %u", p->profession);
    return;
  }
  // With neither a team colour nor a cape the texture's content is kept, and just the component is
  // set.
  if (teamColour || cape) CpsDrawCapeEmblem(texture, p->lowRes, teamColour, cape);
  HandleClose(texture);
  if (teamColour) {
    const uint32_t argb = ConstGetTeamColor(teamColour);
    // Red, green and blue are scaled to 0-1 and the top byte is dropped: 0xFF8000 gives 1, about
    // 0.502 and 0. The fourth value is always 0.
    const float values[4] = {float(argb >> 16 & 0xFF) / 255, float(argb >> 8 & 0xFF) / 255,
                             float(argb & 0xFF) / 255, 0};
    ModelSetEffectParam(p->model, CPS_EFFECT_PARAM_TEAM, values);
  }
  CompositeComponent* component = &p->base[kCpsPlayerEmblemComponent];
  const uint32_t bit = 1u << kCpsPlayerEmblemComponent;
  // Compared before CpsPlayerSetComponent, which puts the new id in place. Afterwards the two
  // would match and the geometry would not be rebuilt.
  if (component->compositeId != emblem) p->geometryDirty |= bit;
  CpsPlayerSetComponent(p, component, kCpsPlayerEmblemComponent, emblem);
  p->texturesDirty |= bit;
  CpsMarkPending(p);
}

// Takes away the component only; what was drawn into the emblem texture and the team colour
// parameter stay on the model.
void CpsPlayerClearEmblem(CICompositePlayer* p) {
  CpsComponentReset(&p->base[kCpsPlayerEmblemComponent]);
  p->pendingTextures &= ~(1u << kCpsPlayerEmblemComponent);
  CpsPlayerMarkDirty(p, 1u << kCpsPlayerEmblemComponent);
  CpsMarkPending(p);
}

// ---- Item models and geometry --------------------------------------------------------------------

HModel CICompositePlayer::CreateItemModel(const CICompositePlayer* player, uint32_t itemId, const float position[3]) {
  // The order of the tests matters: the item's data is read only after the item is known to exist.
  if (!itemId || !ItCliItemExists(itemId) || !(ItCliGetItemData(itemId)->flags & CPS_ITEM_COMPOSITE)) {
    LogMsg(2, "CICompositePlayer::CreateItemModel(): item %u is not a composite item.", itemId);
    return CpsPlayerPlaceholder(position);
  }
  const ItCliItemData* data = ItCliGetItemData(itemId);
  // For an item with CPS_ITEM_COMPOSITE this field holds a composite id, not an archive file id.
  const uint32_t id = data->fileId;
  const CompositeRecord* record = CpsDataGetRecord(id);
  if (!record || CpsHeaderKind(record->header) < CPS_KIND_ITEM_FIRST) {
    LogMsg(2, "CICompositePlayer::CreateItemModel(): Composite id %u is not an item.", id);
    return CpsPlayerPlaceholder(position);
  }
  // The header's kind field holds up to 1,023; a kind past the table has no
  // component to paint into (a damaged catalogue).
  const uint32_t c = CpsComponentOf(id);
  if (c == CPS_COMPONENT_UNDEFINED) {
    LogMsg(2, "CICompositePlayer::CreateItemModel(): Undefined component for composite item %u.", id);
    return CpsPlayerPlaceholder(position);
  }
  wchar name[FILE_NAME_CHARS];
  // A stand-alone model takes precedence. It is returned as loaded, with no skeleton and no dye.
  if (const uint32_t file = record->fields[CPS_FIELD_ITEM_MODEL]) {
    CpsDataFileName(file, name, FILE_NAME_CHARS);
    return ModelCreateFromFile(name, position, 0, nullptr);
  }
  // Without a player sex 0 is tried first. If that sex has no geometry the other is taken, and
  // `sex` changes with it so that the skeleton and the textures below match the geometry.
  uint32_t sex = player ? player->sex : 0;
  uint32_t geometry = record->fields[CpsPlayerGeometryField(sex)];
  if (!geometry) {
    sex ^= 1;
    geometry = record->fields[CpsPlayerGeometryField(sex)];
  }
  if (!geometry) {
    LogMsg(2, "CICompositePlayer::CreateItemModel(): No geometry defined for composite id %u.", id);
    return CpsPlayerPlaceholder(position);
  }
  const uint32_t profession = CpsHeaderProfession(record->header);
  // The item's own profession is used, not the player's. Its 4-bit field reaches 15, so values
  // above 10 are kept away from the tables and end as a missing skeleton.
  const uint32_t chapter = profession < CPS_PROFESSION_COUNT ? ConstGetProfessionChapter(profession) : 0;
  // Chapters count from 1 and race blocks from 0: chapter 3 takes block 2. Chapter 0 takes block
  // 0.
  const uint32_t skeleton = profession < CPS_PROFESSION_COUNT
                                ? CpsSkeletonFile(chapter ? chapter - 1 : 0, profession, sex, CPS_KIND_SKELETON)
                                : 0;
  if (!skeleton) {
    LogMsg(2, "Composite: Failed to find skeleton for composite item %u", id);
    return CpsPlayerPlaceholder(position);
  }
  HModel model = CpsCreateSkeletonModel(skeleton, 1, position, CPS_MODEL_FLAGS_ITEM);
  ModelRebuildFromFileIds(model, 1, &geometry, nullptr);
  CompositeComponent temporary;
  CpsComponentInit(&temporary);
  // Null is passed for the waiting flag, because this component is painted once and then dropped;
  // no Update will come back to it.
  CpsComponentSet(&temporary, id, sex, 1, nullptr);
  const uint32_t dye = data->auxShort, flags = data->flags;
  if (!ConstItemDyeIsDefault(dye, flags)) {
    float colours[5];
    ConstGetItemDyeColors(dye, flags, data->auxByte, colours);
    CpsComponentSetDye(&temporary, colours);
  }
  // Painting has to come before the reset, which empties the component it paints from.
  CpsComponentBlit(&temporary, model, profession, sex, c, 1);
  CpsComponentReset(&temporary);
  return model;
}

// Prefers the stand-alone model, then the geometry for the player's sex, or for sex 0 without a
// player. Unlike CreateItemModel it does not try the other sex, and gives 0 instead.
uint32_t CICompositePlayer::GetCompositeGeometry(uint32_t compositeId, const CICompositePlayer* player) {
  const CompositeRecord* record = CpsDataGetRecord(compositeId);
  if (!record || CpsHeaderKind(record->header) < CPS_KIND_ITEM_FIRST) {
    LogMsg(2, "CICompositePlayer::GetCompositeGeometry(): Composite id %u is not an item.", compositeId);
    return 0;
  }
  uint32_t file = record->fields[CPS_FIELD_ITEM_MODEL];
  if (!file) file = record->fields[CpsPlayerGeometryField(player && player->sex == 1)];
  if (!file)
    LogMsg(2, "CICompositePlayer::GetCompositeGeometry(): Composite id %u does not have a geometry file.",
           compositeId);
  return file;
}

// ---- Description --------------------------------------------------------------------------------

void CpsPlayerDescribe(const CICompositePlayer* p, CpsCompositeInfo* info) {
  // This is the word as received, so it can name another race, sex or profession than the model
  // was built with.
  info->appearance = p->appearance;
  uint32_t n = 0;
  for (uint32_t slot : kCpsPlayerDescribedSlots) {
    const CompositeSlot& r = p->slots[slot];
    // Skipped slots leave no gap. With only slots 4 and 6 filled by composite items, they become
    // entries 0 and 1 and the count is 2, so an entry's number does not tell its slot.
    if (!(r.flags & CPS_ITEM_COMPOSITE) || !r.id) continue;
    const uint32_t colour = CpsLookColour(r.look);
    info->ids[n] = r.id;
    info->dyes[n] = CpsLookDye(r.look);
    // Without a custom dye the colour is reported as 0 whatever the look holds. With one, a colour
    // of 0 is reported as 43.
    info->colours[n] = r.flags & CPS_ITEM_CUSTOM_DYE ? (colour ? colour : kCpsPlayerDefaultDyeColour) : 0;
    ++n;
  }
  info->count = n;
}
