#pragma once
// The composite of a player character and the composite of a monster.
//
// A player composite is a skeleton model whose geometry is rebuilt from a
// face, hair, four body parts, an emblem and the worn items, and whose three
// composite textures are painted from the parts' textures with the
// character's skin, hair and dye colours. Changes only mark bits and link the
// composite pending; the poll (Update) paints and rebuilds.
//
// A monster composite takes its model from the agent's class (model file,
// skin texture, composite ids), shifts the skin's colours as the agent's
// adjustment word asks and scales the model by its size byte; shifted skins
// are kept per class and adjustment so that later monsters reuse them.
// Game thread only.
#include "AgentView/CpsApi.h"
#include "AgentView/CpsBaseInternal.h"
#include "AgentView/CpsTexInternal.h"

#include <cstdint>

// Creation flags of a player composite.
enum : uint32_t {
  CPS_CREATE_ALT_SKELETON = 0x1,  // the skeleton of kind 2
  CPS_CREATE_FULL_DETAIL = 0x2,   // model flags 0x110 instead of 0x100
  CPS_CREATE_LOADED_LINKS = 0x4,  // attach item models only once their files are loaded
};

// Model creation flags.
constexpr uint32_t CPS_MODEL_FLAGS_PLAYER = 0x100;
constexpr uint32_t CPS_MODEL_FLAGS_PLAYER_FULL = 0x110;
constexpr uint32_t CPS_MODEL_FLAGS_ITEM = 0x1;
constexpr uint32_t CPS_MODEL_FLAGS_MONSTER_QUIET = 0x4;
// The cube texture of a model whose map has none.
constexpr uint32_t CPS_DEFAULT_CUBE_FILE = 296939;
// The model's effect parameter that carries the team colour.
constexpr uint32_t CPS_EFFECT_PARAM_TEAM = 3;
// A component number for a composite id that has none.
constexpr uint32_t CPS_COMPONENT_UNDEFINED = 8;
// No item geometry in the last rebuild.
constexpr uint8_t CPS_NO_GEOMETRY_INDEX = 255;
// At most two geometry files per component.
constexpr uint32_t CPS_GEOMETRY_FILES_MAX = 16;

// The eight fields of a packed appearance word.
struct CpsAppearance {
  uint32_t face, hairColour, hairStyle, profession, race;
  int32_t height;  // -8 to 7
  uint32_t sex, skinColour;
};
CpsAppearance CpsUnpackAppearance(uint32_t word);

class CICompositePlayer : public CompositeBase {
 public:
  // CpsPlayerInit; *scale (may be null) receives the model's scale.
  CICompositePlayer(uint32_t createFlags, uint32_t lowRes, uint32_t appearance, const float position[3],
                    float* scale);
  ~CICompositePlayer() override;

  uint32_t SlotClassFlags(uint32_t slot) override { return GetItemClassFlags(slot); }
  void SlotChanged(uint32_t slot) override;
  void SlotRecoloured(uint32_t slot) override;
  void SlotCleared(uint32_t slot) override { RemoveItem(slot); }
  uint32_t Update() override;
  uint32_t AcceptLinkModel(uint32_t position, HModel model) override;
  uint32_t Profession() override { return profession; }

  void SetItem(uint32_t compositeId, uint32_t dye, uint32_t flags, uint32_t colour);
  void RemoveItem(uint32_t slot);
  uint32_t GetItemClassFlags(uint32_t slot);
  // The stand-alone model of a composite item dressed for the player (or for
  // sex 0 without one); the placeholder, logged, when it cannot be made.
  static HModel CreateItemModel(const CICompositePlayer* player, uint32_t itemId, const float position[3]);
  // The item's model file or its geometry for the player's sex; 0, logged, when none.
  static uint32_t GetCompositeGeometry(uint32_t compositeId, const CICompositePlayer* player);

  uint32_t appearance = 0;
  CompositeComponent base[CPS_COMPONENT_COUNT];
  uint32_t partClassFlags[CPS_GEOMETRY_FILES_MAX];
  uint8_t itemGeometryIndex[CPS_COMPONENT_COUNT];
  CompositeComponent items[CPS_COMPONENT_COUNT];
  uint16_t geometryDirty = 0;
  uint16_t texturesDirty = 0;
  uint32_t pendingTextures = 0;  // bit c: a texture of component c is a stand-in
  uint16_t baseShown = 0;
  uint16_t itemsShown = 0;
  uint32_t createFlags = 0;
  uint32_t profession = 0;
  uint32_t lowRes = 0;
  uint32_t race = 0;
  uint32_t sex = 0;
  // False for the placeholder of a character without assets: it paints and rebuilds nothing.
  bool hasAssets = true;
};

namespace Composite {
// Whether the player may wear the item: of the player's profession and not a
// development-only part. A refusal is logged.
bool ValidateComposite(const CICompositePlayer* p, uint32_t compositeId);
}

// A new appearance: 0 when it needs a new composite (another profession,
// race or sex), else 1 with *scale (may be null) the model's scale.
uint32_t CpsPlayerSetAppearance(CICompositePlayer* p, uint32_t appearance, float* scale);
// Shows and hides base and item components (bit c: component c).
void CpsPlayerSetMasks(CICompositePlayer* p, uint32_t showBase, uint32_t hideBase, uint32_t showItems,
                       uint32_t hideItems);
void CpsPlayerResetItems(CICompositePlayer* p);
// The profession's emblem on the player, drawn from the cape (or the team
// colour alone) and tinted for the team (0: none).
void CpsPlayerSetEmblem(CICompositePlayer* p, uint32_t teamColour, const CpsCapeDesc* cape);
void CpsPlayerClearEmblem(CICompositePlayer* p);
void CpsPlayerDescribe(const CICompositePlayer* p, CpsCompositeInfo* info);

// ---- Pieces of the player composite --------------------------------------------------------------
// The component (0-7) of a composite id's kind; CPS_COMPONENT_UNDEFINED for none.
uint32_t CpsComponentOf(uint32_t compositeId);
// The model scale of a profession (0-10), sex and height (-8 to 7).
float CpsPlayerScale(uint32_t profession, uint32_t sex, int32_t height);
// The skeleton's geometry file of (race block, profession) for the sex; 0 when none.
uint32_t CpsSkeletonFile(uint32_t race, uint32_t profession, uint32_t sex, uint32_t kind);
// Moves race, then sex, then profession on until every asset of the choice
// exists; false when no choice has them all.
bool CpsFindAssets(uint32_t* race, uint32_t* sex, uint32_t* profession, uint32_t skeletonKind);
// A skeleton model with blank composite textures (an item model: the armour
// texture only) and the map's cube texture.
HModel CpsCreateSkeletonModel(uint32_t skeletonFile, uint32_t lowRes, const float position[3], uint32_t modelFlags);
uint32_t CpsFaceId(const CICompositePlayer* p, uint32_t face);
uint32_t CpsHairId(const CICompositePlayer* p, uint32_t hairStyle);
// The geometry files of the shown parts in component order (an item after
// the base part it keeps), recording each item's place; their number.
uint32_t CpsPlayerGeometryList(CICompositePlayer* p, uint32_t files[CPS_GEOMETRY_FILES_MAX]);
// Five-byte colour entries.
const uint8_t* CpsSkinColour(const CICompositePlayer* p, uint32_t colour);
const uint8_t* CpsHairColour(const CICompositePlayer* p, uint32_t colour);

// ---- Monsters ---------------------------------------------------------------------------------------
class CpsMonster : public CompositeBase {
 public:
  // CpsMonsterInit; *scale (may be null) receives the scale.
  CpsMonster(uint32_t agent, uint32_t classId, const float position[3], float* scale);
};
// The model of the agent's class, scaled by its size byte; *scale the scale.
HModel CpsBuildMonster(uint32_t agent, uint32_t classId, const float position[3], float* scale);
// The model with its (shifted) skin, through the monster cache.
HModel CpsMonsterModel(uint32_t agent, uint32_t classId, const float position[3]);
HModel CpsMonsterBuildModel(uint32_t agent, uint32_t modelFile, const float position[3],
                            const HGrTexture slotTextures[CPS_BLIT_ID_COUNT]);
