#pragma once
// The HUD bars (the skill bar and the weapon bar): their neighbours, one
// call each, so that a test sees and steers every answer the bars read and
// every request they make (the program's are in GmHudPeers.cpp), and the
// bars' arithmetic as pure functions.
#include "Client/Const/ConstApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

class GmHudPeers {
 public:
  virtual ~GmHudPeers() = default;

  // Constant data: null for an id beyond the table.
  virtual const ConstSkillRec* Skill(uint32_t skill);
  virtual uint32_t PrefBool(uint32_t id);
  virtual uint32_t PrefValue(uint32_t id);
  virtual uint32_t MapId();
  virtual uint32_t InstanceType();
  virtual bool IsSealedDeckMap(uint32_t map);
  virtual bool SealedPoolHas(uint32_t skill, uint32_t seed, uint32_t profession, uint32_t flag4);

  // The character client's skill bars (agent, slot 0-7).
  virtual uint32_t PlayerAgent();
  virtual bool IsHero(uint32_t agent);
  virtual uint32_t SlotSkill(uint32_t agent, uint32_t slot, uint32_t* copy);
  virtual uint32_t SlotCharge(uint32_t agent, uint32_t slot);
  virtual uint32_t SlotDisabled(uint32_t agent, uint32_t slot);
  virtual uint32_t SlotActiveSkill(uint32_t agent, uint32_t slot);
  virtual uint32_t SlotIsActive(uint32_t agent, uint32_t slot);
  virtual uint32_t SlotRechargeMs(uint32_t agent, uint32_t slot);
  // The copies of a skill the player owns (0: not known).
  virtual uint32_t OwnedCopies(uint32_t skill);
  virtual bool HeroSkillUnlocked(uint32_t skill);
  // Requests: 98 (set; skill 0 clears), 100/101 (swap), 28, 32, 33, 40 (ping).
  virtual void BarSet(uint32_t agent, uint32_t slot, uint32_t skill, uint32_t copy);
  virtual void BarSwap(uint32_t agent, uint32_t slotA, uint32_t slotB);
  virtual void SendSlot28(uint32_t agent, uint32_t slot);
  virtual void SendUse32(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t target);
  virtual void SendStop33(uint32_t agent, uint32_t skill, uint32_t copy);
  virtual void HudPing(uint32_t kind, uint32_t agent);
  virtual void PostText(uint32_t channel, const wchar* text);

  // The agent view and the game view.
  virtual uint32_t Target();
  // Broadcast 0x1000019B: is key-binding action 208 held.
  virtual uint32_t SelectHeld();

  // The windows' shared helpers (their seam slots).
  virtual uint32_t SkillAvailable(uint32_t skill);
  virtual uint32_t UseBarSlot(uint32_t agent, uint32_t slot);
  virtual uint32_t AnnounceKeyHeld();

  // The item client and the weapon sets.
  virtual uint32_t ActiveWeaponSet();
  virtual void WeaponSet(uint32_t set, uint32_t out[2]);  // weapon, off-hand
  virtual void RequestWeaponSet(uint32_t set);            // message 56
  virtual void SendMsg52();
  virtual uint32_t HeldBundle(uint32_t agent);
  virtual void AnnounceWeaponSet(uint32_t agent, uint32_t weapon, uint32_t offhand);  // message 43
  virtual uint32_t ItemClass(uint32_t item);
  virtual HGrTexture ItemIcon(uint32_t item);
};

// The peers in force (the program's until a test sets its own; null puts them back).
GmHudPeers& GmHudPeersGet();
void GmHudTestSetPeers(GmHudPeers* peers);

// ---- The skill bar -----------------------------------------------------------------------
constexpr uint32_t GM_SKBAR_SLOTS = 8;
constexpr uint32_t GM_SKBAR_SKILL_LIMIT = 3422;  // ids below it name a skill
// Bar styles.
constexpr uint32_t GM_SKBAR_STYLE_TIPS = 0x1000, GM_SKBAR_STYLE_OUTPOST = 0x2000, GM_SKBAR_STYLE_USABLE = 0x4000,
                   GM_SKBAR_STYLE_BACKGROUND = 0x8000, GM_SKBAR_STYLE_ONE_ROW = 0x10000;
// Bar messages: 70 slot 0's geometry (GmSkBarGeometry*), 71 the agent.
// Slot messages: 70 the agent, 71 orientation | variant << 8.
enum : uint32_t { GM_SKBAR_MSG_GEOMETRY = 70, GM_SKBAR_MSG_AGENT = 71 };
enum : uint32_t { GM_SKSLOT_MSG_AGENT = 70, GM_SKSLOT_MSG_LOOK = 71 };
struct GmSkBarGeometry {
  Vec2 pos, size, parentSize;
  uint32_t flags;
};
// The skill drag's kind and payload.
constexpr uint32_t GM_SKBAR_DRAG_KIND = 8;
constexpr uint32_t GM_SKBAR_DROP_FROM_LIST = 8;  // the payload slot of a skill dragged from a list
struct GmSkDragPayload {
  uint32_t skill, agent, slot;
};
static_assert(sizeof(GmSkDragPayload) == 12);

struct GmSkGrid {
  uint32_t columns, rows;
  float cell;
};
GmSkGrid GmSkBarGridOf(float w, float h, uint32_t style);
// Slot i's lower-left corner in the bar (y up).
Vec2 GmSkBarSlotPos(const GmSkGrid& grid, float h, uint32_t slot);
// 0 top, 1 left, 2 right, 3 bottom from the bar's rectangle in its parent.
uint32_t GmSkBarOrientationOf(float x, float y, float w, float h, float parentW, float parentH);

// A background row (index orientation + 4 x variant).
struct GmSkBarBackground {
  uint32_t file;
  const wchar* art;
  uint32_t texWidth, texHeight;
  float left, top, right, bottom;
  uint32_t tipFrameAlign, tipAlign;
  float tipX, tipY;
  uint32_t mirror;  // bit 0 horizontally, bit 1 vertically
};
const GmSkBarBackground& GmSkBarBackgroundRow(uint32_t orientation, uint32_t variant);
// The nine-grid's rectangle for a paint rectangle.
FrRect GmSkBarBackgroundRect(const GmSkBarBackground& row, const FrRect& paint);

// The recharge the icon shows from the remaining milliseconds: (remaining,
// total) seconds; (0, 0) when ready, infinite without end.
struct GmSkRecharge {
  float remaining, total;
};
GmSkRecharge GmSkRechargeOf(uint32_t remainingMs, uint32_t rechargeSeconds);
// The first key whose action is `action` in a 117-entry key map; 117 when none.
uint32_t GmHudKeyLabel(const uint32_t* map, uint32_t action);

// ---- The weapon bar ----------------------------------------------------------------------
constexpr uint32_t GM_WEAPON_SETS = 4;
constexpr int32_t GM_WEAPON_SLOT_CHILD = 0x10000000;
constexpr uint32_t GM_WEAPON_PREF_FIRST = 13;  // boolean preferences 13-16 show sets 0-3
constexpr float GM_WEAPON_SCALE_INACTIVE = 0.75f;
// Bar messages: 70 select a set, 71 cycle (nonzero next).
enum : uint32_t { GM_WEAPON_MSG_SELECT = 70, GM_WEAPON_MSG_CYCLE = 71 };
constexpr uint32_t GM_WEAPON_NOTIFY_SELECT = 6;

struct GmWeaponGrid {
  uint32_t columns, rows;
  float cell;
};
GmWeaponGrid GmWeaponGridOf(float w, float h);
// Set i's lower-left corner in the bar (y up).
Vec2 GmWeaponSlotPos(const GmWeaponGrid& grid, float h, uint32_t set);
Vec2 GmWeaponPreferredSize(const GmWeaponGrid& grid);
// The animation's next scale after t seconds; `done` when it reached its end.
float GmWeaponScaleStep(float scale, bool active, float seconds, bool* done);
uint32_t GmWeaponAlphaOf(float scale);
// The hit test of a slot of cell scale `cellScale` (size / 52) and animation
// scale `scale`; (x, y) from its lower-left corner.
bool GmWeaponHit(float cellScale, float scale, float x, float y);
// The key label's cell in the 5 x 5 glyph texture.
uint32_t GmWeaponKeyCell(uint32_t key);
