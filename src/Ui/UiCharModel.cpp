// The character previews: their shared lights, their composite parts and
// the idle stance of the weapon in hand.
#include "Ui/UiCharModelApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Model/MdlApi.h"
#include "AgentView/AvSeqApi.h"
#include "Client/Item/ItCliApi.h"

namespace {
// Lights and dresses the models of characters shown outside the world. The first acquire builds
// one light zone with two lights, applying puts models into it, and the last release closes it, so
// a reference must be held while models are lit. Setting a composite part fills its slot; for a
// hand it goes on to choose a stance, from item type to weapon class, from class to a string of
// letters, and from those to the first sequence the model has. The sequence calls go through a
// table of two functions that can be replaced.
struct UiCharModelLightRow {
  uint32_t colour;  // 0xAARRGGBB
  float intensity;
  Vec3 direction;
  uint32_t second;
};
constexpr UiCharModelLightRow kUiCharModelLightRows[2] = {
    {0xFF86A4D1u, 0.347f, {0.219465f, -0.845841f, 0.484308f}, 0xFF706262u},
    {0xFFFFCD7Du, 0.323232f, {0.0f, -1.0f, 0.0f}, 0xFF000000u},
};
uint32_t g_uiCharModelRefs = 0;
UiCharModelLightSet g_uiCharModelSet = {};

// The stance letters each weapon class tries, in order.
constexpr const char* kUiCharModelIdleLetters[12] = {
    "usthbcr", "stuhbcr", "wstuhcr", "hbwsucr", "bswuhcr", "tsrcubh",
    "phbuscr", "rswcubh", "crswuhb", "dswtuhc", "yhcwsur", "atrswch",
};
constexpr uint32_t kUiCharModelPlayFlags = 16, kUiCharModelIdlePlayFlags = 18;
constexpr uint32_t kUiCharModelTwoHanded = 0x200000;
constexpr uint32_t kUiCharModelMainHand = 0, kUiCharModelOffHand = 1;

const UiCharModelSeqOps kUiCharModelLibraryOps = {ModelGetSequenceInfo, ModelPlaySequenceIndex};
const UiCharModelSeqOps* g_uiCharModelSeqOps = &kUiCharModelLibraryOps;

uint32_t UiCharModelItemOrZero(const uint32_t* ids, uint32_t part) {
  return ids && ids[part] && ItCliItemExists(ids[part]) ? ids[part] : 0;
}
}  // namespace

uint32_t UiCharModelAcquire() {
  if (g_uiCharModelRefs++ == 0) {
    // The newer model shaders light brighter: half the light keeps the look.
    const float scale = MdlTexGetShaderMode() ? 0.5f : 1.0f;
    g_uiCharModelSet.zone = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
    for (uint32_t i = 0; i < 2; ++i) {
      const UiCharModelLightRow& row = kUiCharModelLightRows[i];
      // With the newer shaders the first light gets 0.347 * 0.5 = 0.1735. The second colour below
      // takes the same factor, so both shares of a light shrink together.
      HGrLight light = GrLightCreateInZone(g_uiCharModelSet.zone, GR_LIGHT_DIRECTIONAL, &row.colour, row.intensity * scale);
      GrLightSetColor(light, &row.second, scale);
      GrLightSetDirection(light, row.direction, 0);
      g_uiCharModelSet.lights[i] = light;
    }
  }
  return g_uiCharModelRefs;
}

void UiCharModelApplyLights(uint32_t count, const HGrModel* models) {
  EDASSERTMSG(g_uiCharModelRefs, "UiCharModelApplyLights: no reference held");
  EDASSERTMSG(count && models, "UiCharModelApplyLights: no models");
  if (!g_uiCharModelRefs || !count || !models) return;
  GrModelSetLightZone(count, models, g_uiCharModelSet.zone);
}

void UiCharModelRelease() {
  EDASSERTMSG(g_uiCharModelRefs, "UiCharModelRelease: no reference held");
  // Zero is tested first so that the count cannot wrap below it. From 2 it drops to 1 and returns;
  // from 1 it reaches 0 and the lights are closed.
  if (!g_uiCharModelRefs || --g_uiCharModelRefs) return;
  for (HGrLight& light : g_uiCharModelSet.lights) HandleCloseSafe(light);
  HandleCloseSafe(g_uiCharModelSet.zone);
  // Clearing the set keeps UiCharModelLights from handing out closed handles.
  g_uiCharModelSet = {};
}

UiCharModelLightSet UiCharModelLights() { return g_uiCharModelSet; }

// The answer indexes kUiCharModelIdleLetters, so a new class needs a row there. Types without a
// case, UI_CHAR_MODEL_NO_WEAPON among them, give class 0.
uint32_t UiCharModelWeaponClass(uint32_t weaponType) {
  switch (weaponType) {
    case 1: case 2: case 12: case 27: return 2;
    case 5: return 4;
    case 6: return 6;
    case 15: return 3;
    case 22: return 7;
    case 24: return 1;
    case 26: return 8;
    case 28: return 5;
    case 32: return 9;
    case 35: return 10;
    case 36: return 11;
    default: return 0;
  }
}

void UiCharModelPlayIdle(HModel model, uint32_t itemId, uint32_t idle) {
  if (!model) return;
  const uint32_t type = itemId && ItCliItemExists(itemId) ? ItCliGetItemData(itemId)->type : UI_CHAR_MODEL_NO_WEAPON;
  const uint32_t flags = idle ? kUiCharModelIdlePlayFlags : kUiCharModelPlayFlags;
  // The letters, then the slots after them, which name the bare hash.
  const char* letters = kUiCharModelIdleLetters[UiCharModelWeaponClass(type)];
  // Type 24 gives class 1, so s, t, u, h, b, c and r are asked in turn, then the terminating zero,
  // before the loop gives up.
  for (const char* l = letters;; ++l) {
    uint32_t count = 0, first = 0;
    g_uiCharModelSeqOps->getSequenceInfo(model, AvSeqKey(UI_CHAR_MODEL_IDLE_HASH, *l), &count, &first);
    if (count) return g_uiCharModelSeqOps->playSequenceIndex(model, first, flags);
    if (!*l) break;
  }
  g_uiCharModelSeqOps->playSequenceIndex(model, 0, flags);
}

void UiCompositeSetPart(HComposite composite, HModel model, const uint32_t* ids, const uint32_t* colours,
                        uint32_t part, uint32_t flags) {
  // Colours are indexed by slot, and an emptied slot gets colour 0 whatever the array holds.
  auto set = [&](uint32_t slot, uint32_t item) {
    CpsSetSlotItem(composite, slot, item, item && colours ? colours[slot] : 0);
  };
  if ((part == 4 && (flags & UI_COMPOSITE_EMPTY_PART_4)) || (part == 7 && (flags & UI_COMPOSITE_EMPTY_PART_7)) ||
      (part == 8 && (flags & UI_COMPOSITE_EMPTY_PART_8)))
    return set(part, 0);
  if (part != kUiCharModelMainHand && part != kUiCharModelOffHand) return set(part, UiCharModelItemOrZero(ids, part));
  // What one hand holds decides what the other may show, so a change of either sets both slots
  // again.
  const uint32_t idle = flags & UI_COMPOSITE_IDLE;
  const uint32_t main = UiCharModelItemOrZero(ids, kUiCharModelMainHand);
  const uint32_t off = UiCharModelItemOrZero(ids, kUiCharModelOffHand);
  if (main && (ItCliGetItemData(main)->flags & kUiCharModelTwoHanded)) {
    set(kUiCharModelOffHand, 0);
    set(kUiCharModelMainHand, main);
    UiCharModelPlayIdle(model, main, idle);
    return;
  }
  set(kUiCharModelOffHand, off);
  set(kUiCharModelMainHand, main);
  // A new off hand plays its stance first and an existing main-hand item plays after it, so the
  // main hand has the last word.
  UiCharModelPlayIdle(model, part == kUiCharModelMainHand ? main : off, idle);
  if (part == kUiCharModelOffHand && main) UiCharModelPlayIdle(model, main, idle);
}

// The pointer is kept, not a copy, so the table must outlive its use.
void UiCharModelTestSetSeqOps(const UiCharModelSeqOps* ops) {
  g_uiCharModelSeqOps = ops ? ops : &kUiCharModelLibraryOps;
}
