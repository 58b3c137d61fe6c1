#pragma once
// The select screen's row of character cards: one card per character slot,
// each face a live portrait of the character rendered every frame into a
// ring of eight render targets, in front of a background chosen by the
// region of the character's last map; empty slots show a blank face. Wraps a
// card row (UiCardSelectApi.h) as child 0 and relays its choice. Bound to its
// frame through UiChSelectorProc; game thread only.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiChSummaryApi.h"

#include <cstdint>

class UiChModel;

// Control messages.
enum : uint32_t {
  UI_CH_SELECTOR_MSG_ADD = 70,       // UiChSelectorAddRec*
  UI_CH_SELECTOR_MSG_CLEAR = 71,
  UI_CH_SELECTOR_MSG_SELECT = 72,    // name or null
  UI_CH_SELECTOR_MSG_SELECTED = 73,  // p: int32_t* (the card row's selected index)
  UI_CH_SELECTOR_MSG_DROP = 74,      // name
  UI_CH_SELECTOR_MSG_RENAME = 75,    // UiChSelectorRenameRec*
};
// Notice to the parent: the player chose a card (UiChSelectorChoice* in p1).
constexpr uint32_t UI_CH_SELECTOR_NOTIFY_CHOSEN = 7;
constexpr uint32_t UI_CH_SELECTOR_RING = 8;          // render targets
constexpr uint32_t UI_CH_SELECTOR_PORTRAIT = 128;    // their size
constexpr uint32_t UI_CH_SELECTOR_REGIONS = 27;
constexpr uint32_t UI_CH_SELECTOR_REGION_DEFAULT = 7;
constexpr uint32_t UI_CH_SELECTOR_CAMERA_SLOT = 0x9A20;
constexpr uint32_t UI_CH_SELECTOR_RENDER_TARGETS = 0x80000;  // device option 19

struct UiChSelectorAddRec {
  const GcCharacterEntry* entry;  // null: an empty slot
  UiChModel* model;               // may be null
};
struct UiChSelectorRenameRec {
  wchar oldName[20];
  wchar newName[20];
};
struct UiChSelectorChoice {
  const wchar* name;  // null for an empty slot
  uint32_t activated;
  uint32_t index;
};

struct UiChSelectorEntry {
  HGrModel background = nullptr;
  UiChModel* model = nullptr;  // one reference held
  GcCharacterEntry entry = {};
  Array<HGrModel> drawList{64};
  Array<Vec3> slotPoints{21};
};

class UiChSelector : public UiCtlInstance {
 public:
  ~UiChSelector() override;
  void OnPaint(uintptr_t p) override;
  void OnAttach(uintptr_t p) override;
  void OnDetach() override;
  void OnChildNotify(uintptr_t p) override;
  void OnDraw(uintptr_t p) override;
  void OnShow(uintptr_t p) override;
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r);

  Array<UiChSelectorEntry*> entries{64};
  HGrMaterial blankFace = nullptr;
  uint32_t nextTarget = 0;
  HGrMaterial ringMaterials[UI_CH_SELECTOR_RING] = {};
  HGrTexture ringTargets[UI_CH_SELECTOR_RING] = {};
  uint32_t portraits = 0;

 private:
  void MakeRing();
  void CloseRing();
  void DestroyEntries();
  int32_t FindName(const wchar* name) const;
  void RenderPortrait(UiChSelectorEntry* entry, HGrTexture target);
  FrId Cards() const;

  Array<Vec3> m_directions{21};
};

uint32_t UiChSelectorProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
UiChSelector* UiChSelectorOf(FrId frame);

// The region (0-26) of the summary's map: word 2 of the map's mission
// record; 7 for a summary that does not decode, a map above 876 or a word
// above 26.
uint32_t UiChSelectorRegion(const GcCharacterEntry& entry);
// The background texture's archive file of a region (0-26).
uint32_t UiChSelectorBackgroundFile(uint32_t region);
// The strip under the cards for a frame of w x h: eight vertices (x, y, z, u,
// v) and six triangles.
struct UiChSelectorStripVertex {
  float x, y, z, u, v;
};
void UiChSelectorStrip(float w, float h, UiChSelectorStripVertex vertices[8], uint16_t indices[18]);
// Adds the pre-game header strip across the top of `frame` (layer 0).
void UiChSelectorPaintStrip(FrId frame);

// The calls that make, select and end render targets (a seam for the tests,
// which make a target fail and watch the order of calls).
struct UiChSelectorCalls {
  HGrTexture (*createTarget)(ImgSize size, int withAlpha);
  void (*setTarget)(HGrDevice device, HGrTexture texture, int depth);
  int (*endScene)(HGrDevice device);
  void (*clear)(HGrDevice device, uint32_t flags, const uint32_t* argb);
  void (*render)(HGrDevice device, uint32_t count, const HGrModel* models, uint32_t flags);
};
extern UiChSelectorCalls g_uiChSelectorCalls;
