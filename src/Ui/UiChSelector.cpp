// The select screen's character cards: entries, region backgrounds, the ring
// of portrait targets and the portraits rendered into them every frame.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiCardSelectApi.h"
#include "Ui/UiChModelApi.h"
#include "Ui/UiChSelectorApi.h"
#include "Ui/UiNeighbourApi.h"

#include <cstring>

namespace {

// Draws a row of character portraits by keeping a list of entries in step with a child card row,
// so that entry i and card i stand for the same slot. Control messages change the entries and,
// where a card is affected, the card row as well; a choice made in the row comes back as a notice
// and goes on to the parent with the entry's name. While drawing, entries whose cards are on
// screen are rendered in turn into a shared ring of textures, whose materials become the card
// faces. Without a complete ring the cards keep the blank face.
constexpr UiCardSelectCreate kChSelCards = {0.4f, 0.4f, 0, 1.0f, 1.0f, 8};
constexpr uint32_t kChSelCardStyle = FR_STYLE_FILL;
constexpr uint32_t kChSelNameChars = 20;
constexpr uint32_t kChSelMapLast = 876;
constexpr uint32_t kChSelMaterialFlags = 384;
constexpr uint32_t kChSelBackgroundFlags = 448;
constexpr uint32_t kChSelLoadFlags = 32;
constexpr uint32_t kChSelStripLoadFlags = 48;
constexpr uint32_t kChSelStripOp = 7, kChSelStripStage = 402, kChSelStripMaterial = 992;
constexpr float kChSelStripHeight = 256, kChSelStripCap = 502;
constexpr Vec3 kChSelEyeOffset = {0, 77.07708f, 27.727728f};
constexpr Vec3 kChSelNoTarget = {0, 0, -60};
constexpr Vec3 kChSelUp = {0, 0, -1};
constexpr float kChSelFov = 0.21055f;
constexpr float kChSelFar = 1000;

// Indexed by region, so the order matters. Regions 0 to 21 use the picture of their own number,
// and 22 to 26 share pictures 13, 20, 11, 0 and 0; region 24, for example, shows picture 11.
constexpr uint32_t kChSelBackgrounds[UI_CH_SELECTOR_REGIONS] = {
    UI_ART_CH_SELECTOR_BACK_00, UI_ART_CH_SELECTOR_BACK_01, UI_ART_CH_SELECTOR_BACK_02, UI_ART_CH_SELECTOR_BACK_03,
    UI_ART_CH_SELECTOR_BACK_04, UI_ART_CH_SELECTOR_BACK_05, UI_ART_CH_SELECTOR_BACK_06, UI_ART_CH_SELECTOR_BACK_07,
    UI_ART_CH_SELECTOR_BACK_08, UI_ART_CH_SELECTOR_BACK_09, UI_ART_CH_SELECTOR_BACK_10, UI_ART_CH_SELECTOR_BACK_11,
    UI_ART_CH_SELECTOR_BACK_12, UI_ART_CH_SELECTOR_BACK_13, UI_ART_CH_SELECTOR_BACK_14, UI_ART_CH_SELECTOR_BACK_15,
    UI_ART_CH_SELECTOR_BACK_16, UI_ART_CH_SELECTOR_BACK_17, UI_ART_CH_SELECTOR_BACK_18, UI_ART_CH_SELECTOR_BACK_19,
    UI_ART_CH_SELECTOR_BACK_20, UI_ART_CH_SELECTOR_BACK_21, UI_ART_CH_SELECTOR_BACK_13, UI_ART_CH_SELECTOR_BACK_20,
    UI_ART_CH_SELECTOR_BACK_11, UI_ART_CH_SELECTOR_BACK_00, UI_ART_CH_SELECTOR_BACK_00,
};

// The attached selectors, which UiChSelectorOf searches by frame. The list holds plain pointers
// and owns nothing: OnAttach adds an instance and OnDetach must take it out before the instance
// goes away.
Array<UiChSelector*>& UiChSelLive() {
  static Array<UiChSelector*> live{8};
  return live;
}

HGrTexture UiChSelLoad(uint32_t fileId, uint32_t flags) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(fileId, name);
  return GrTextureLoad(name, flags);
}

// A material of one texture, replacing (operation 0).
HGrMaterial UiChSelMaterial(HGrTexture texture, uint32_t materialFlags, uint32_t sortOrder) {
  const uint32_t code = 0, stage = kChSelMaterialFlags;
  return GrMaterialCreate(1, &texture, &code, &stage, nullptr, nullptr, materialFlags, sortOrder);
}

// Exact comparison, case included, over at most 20 characters. It stops at a shared terminator, so
// leftovers behind it do not count, and two names that fill all 20 places without a terminator
// compare equal without a read past the end.
bool UiChSelSameName(const wchar* a, const wchar* b) {
  for (uint32_t i = 0; i < kChSelNameChars; ++i) {
    if (a[i] != b[i]) return false;
    if (!a[i]) return true;
  }
  return true;
}

// Copies the character, so the caller's record need not outlive the call, and takes its own
// reference on the model, which may be null. The memory comes from MemAlloc with placement new, so
// the entry has to go through UiChSelEntryDestroy and not through delete.
UiChSelectorEntry* UiChSelEntryCreate(const GcCharacterEntry& character, UiChModel* model) {
  auto* e = new (MemAlloc(sizeof(UiChSelectorEntry), MEM_FLAG_ZERO, "UiChSelector.cpp", __LINE__))
      UiChSelectorEntry();
  e->entry = character;
  e->model = model;
  if (model) model->AddRef();
  HGrTexture texture = UiChSelLoad(UiChSelectorBackgroundFile(UiChSelectorRegion(character)), kChSelLoadFlags);
  HGrMaterial material = UiChSelMaterial(texture, kChSelBackgroundFlags, 1);
  e->background = GrBuildQuadModel(0, 0, 1, 1, 1, 0, material);
  // The local handles are closed once the quad has been built; the entry keeps just the background
  // model.
  HandleCloseSafe(material);
  HandleCloseSafe(texture);
  if (e->background) {
    // Drawn over the whole target behind the character, with a camera of the unit square.
    GrTransPush(GR_STACK_OBJECT);
    GrTransIdentity(GR_STACK_OBJECT);
    GrModelSetTransform(e->background, 0);
    GrTransPop(GR_STACK_OBJECT, 1);
    GrTransPush(GR_STACK_PROJECTION);
    GrTransPush(GR_STACK_VIEW);
    GrTransIdentity(GR_STACK_PROJECTION);
    GrTransOrtho(GR_STACK_PROJECTION, {0, 0, 1, 1}, 1);
    GrTransIdentity(GR_STACK_VIEW);
    // The camera has to be set while the unit-square projection and identity view are still on the
    // stacks, so the pops come after it. RenderPortrait relies on this camera and does not set
    // another for the background.
    GrModelSetCameraMany(1, &e->background);
    GrTransPop(GR_STACK_PROJECTION, 1);
    GrTransPop(GR_STACK_VIEW, 1);
  }
  return e;
}

// Accepts null, which is what an empty or dropped slot holds. The model pointer is cleared before
// the reference is given up, so the entry no longer points at it during the release.
void UiChSelEntryDestroy(UiChSelectorEntry* e) {
  if (!e) return;
  if (e->model) {
    UiChModel* model = e->model;
    e->model = nullptr;
    model->Release();
  }
  HandleReleaseIfSet(&e->background);
  e->~UiChSelectorEntry();
  MemFree(e);
}

HGrTexture UiChSelCreateTarget(ImgSize size, int withAlpha) { return GrTextureCreateTarget(size, withAlpha); }
void UiChSelClear(HGrDevice device, uint32_t flags, const uint32_t* argb) { GrDeviceClear(device, flags, argb); }

}  // namespace

UiChSelectorCalls g_uiChSelectorCalls = {UiChSelCreateTarget, GrDeviceSetRenderTarget, GrDeviceEndScene,
                                         UiChSelClear, GrDeviceRenderModels};

// Each failure ends in region 7: a summary that does not decode, a map above 876, a missing
// mission record or a word of 27 or more. The map is tested before the lookup, so ConstGetMission
// sees 0 to 876 here. A short-form summary does decode, with map 0, and so takes the region of map
// 0's record.
uint32_t UiChSelectorRegion(const GcCharacterEntry& entry) {
  UiChSummary summary;
  UiChSummaryInit(&summary);
  uint32_t converted = 0;
  if (!UiChSummaryDecodeEntry(&summary, entry, &converted) || summary.map > kChSelMapLast)
    return UI_CH_SELECTOR_REGION_DEFAULT;
  const ConstMissionRec* mission = ConstGetMission(summary.map);
  const uint32_t region = mission ? mission->words[MISSION_W_ZONE_SUBKIND] : UI_CH_SELECTOR_REGION_DEFAULT;
  return region < UI_CH_SELECTOR_REGIONS ? region : UI_CH_SELECTOR_REGION_DEFAULT;
}

uint32_t UiChSelectorBackgroundFile(uint32_t region) {
  return kChSelBackgrounds[region < UI_CH_SELECTOR_REGIONS ? region : UI_CH_SELECTOR_REGION_DEFAULT];
}

// Lays out four vertex pairs from left to right. At w = 1200 the caps cover 0 to 502 and 698 to
// 1200; both edges of the middle part carry the same u, so one column of the picture is stretched
// over the 196 between them. At w = 800 each cap is 400 wide, the middle has no width and capU is
// 400 / 502, about 0.8. The right cap runs u back to 0, which mirrors the left one.
void UiChSelectorStrip(float w, float h, UiChSelectorStripVertex v[8], uint16_t indices[18]) {
  // The caps keep the picture's ends; the middle stretches. A frame too narrow
  // for two whole caps shows each half wide, cut.
  float cap = kChSelStripCap, capU = kChSelStripCap / 512;
  if (w < 2 * kChSelStripCap) {
    cap = w / 2;
    capU = cap / kChSelStripCap;
  }
  const float top = h - kChSelStripHeight, vLow = 1.0f / 512, vHigh = 511.0f / 512;
  const UiChSelectorStripVertex rows[8] = {
      {0, h, 0, 1.0f / 1024, vLow},  {0, top, 0, 1.0f / 1024, vHigh},  {cap, h, 0, capU, vLow},
      {cap, top, 0, capU, vHigh},    {w - cap, h, 0, capU, vLow},      {w - cap, top, 0, capU, vHigh},
      {w, h, 0, 0, vLow},            {w, top, 0, 0, vHigh},
  };
  std::memcpy(v, rows, sizeof rows);
  // Two triangles for each of the three quads between neighbouring pairs: vertices 0 to 3, 2 to 5
  // and 4 to 7.
  const uint16_t ix[18] = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5};
  std::memcpy(indices, ix, sizeof ix);
}

UiChSelector* UiChSelectorOf(FrId frame) {
  for (UiChSelector* s : UiChSelLive())
    if (s->frameId == frame) return s;
  return nullptr;
}

// Repeats the releases of OnDetach for an instance that goes away by another path, so these steps
// have to stand being run twice.
UiChSelector::~UiChSelector() {
  DestroyEntries();
  HandleReleaseIfSet(&blankFace);
  CloseRing();
}

FrId UiChSelector::Cards() const { return FrGetChild(frameId, 0); }

// The blank face is made before any card can be added, because the add message hands it to the new
// card. The card row is created as child 0, the id that Cards and OnChildNotify depend on.
void UiChSelector::OnAttach(uintptr_t) {
  UiChSelLive().Add(this);
  HGrTexture blank = UiChSelLoad(UI_ART_CH_SELECTOR_BLANK_FACE, kChSelLoadFlags);
  blankFace = UiChSelMaterial(blank, kChSelMaterialFlags, 0);
  HandleCloseSafe(blank);
  MakeRing();
  FrCreate(frameId, kChSelCardStyle, 0, UiCardSelectProc, uintptr_t(&kChSelCards), u"Cards");
  FrListen(frameId, FR_BCAST_LAID_OUT);
}

void UiChSelector::OnDetach() {
  DestroyEntries();
  HandleReleaseIfSet(&blankFace);
  CloseRing();
  Array<UiChSelector*>& live = UiChSelLive();
  for (uint32_t i = 0; i < live.Count(); ++i)
    if (live[i] == this) {
      live.DeleteAtUnordered(i);
      break;
    }
  // The list is a static, so its storage is given back with the last selector instead of staying
  // allocated until the program ends.
  if (!live.Count()) live.FreeStorage();
}

// All or nothing: portraits is set after the eighth target has passed, and OnDraw does nothing
// until then. If target 3 fails, targets 0 to 2 are released as well.
void UiChSelector::MakeRing() {
  const UiChSelectorCalls& c = g_uiChSelectorCalls;
  if (!(GrDeviceGetOption(nullptr, 19) & UI_CH_SELECTOR_RENDER_TARGETS)) return;
  // Ends the scene in progress before the render target is switched below.
  c.endScene(nullptr);
  for (uint32_t i = 0; i < UI_CH_SELECTOR_RING; ++i) {
    ringTargets[i] = c.createTarget({UI_CH_SELECTOR_PORTRAIT, UI_CH_SELECTOR_PORTRAIT}, 0);
    bool drawn = ringTargets[i] != nullptr;
    if (drawn) {
      c.setTarget(nullptr, ringTargets[i], 1);
      // A target can be created and still not be usable, so it is bound and a scene is ended on it
      // as a trial; a zero answer counts as failure.
      drawn = c.endScene(nullptr) != 0;
    }
    if (!drawn) {
      LogMsg(2, "UiChSelector: portrait target %u cannot be drawn to; the faces stay blank\n", unsigned(i));
      // Goes back to the default target before CloseRing releases the one that is still bound.
      c.setTarget(nullptr, nullptr, 1);
      c.endScene(nullptr);
      CloseRing();
      return;
    }
    ringMaterials[i] = UiChSelMaterial(ringTargets[i], kChSelMaterialFlags, 0);
  }
  portraits = 1;
}

// Also clears portraits, so that OnDraw cannot reach for released targets, and starts the ring
// again at 0.
void UiChSelector::CloseRing() {
  for (uint32_t i = 0; i < UI_CH_SELECTOR_RING; ++i) {
    HandleReleaseIfSet(&ringMaterials[i]);
    HandleReleaseIfSet(&ringTargets[i]);
  }
  portraits = 0;
  nextTarget = 0;
}

void UiChSelector::DestroyEntries() {
  for (UiChSelectorEntry* e : entries) UiChSelEntryDestroy(e);
  entries.SetCount(0);
}

// Answers the first match, or -1. Null entries are skipped but still counted, so the result can be
// used directly as a card index.
int32_t UiChSelector::FindName(const wchar* name) const {
  for (uint32_t i = 0; i < entries.Count(); ++i)
    if (entries[i] && UiChSelSameName(entries[i]->entry.name, name)) return int32_t(i);
  return -1;
}

void UiChSelectorPaintStrip(FrId frameId) {
  Vec2 pos = {}, size = {}, parentSize = {};
  uint32_t flags = 0;
  FrGetGeometry(frameId, &pos, &size, &parentSize, &flags);
  UiChSelectorStripVertex v[8];
  uint16_t ix[18];
  UiChSelectorStrip(size.x, size.y, v, ix);
  HGrTexture texture = UiChSelLoad(UI_ART_CH_SELECTOR_STRIP, kChSelStripLoadFlags);
  const uint32_t code = kChSelStripOp, stage = kChSelStripStage;
  HGrMaterial material = GrMaterialCreate(1, &texture, &code, &stage, nullptr, nullptr, kChSelStripMaterial, 0);
  // The format flags must match UiChSelectorStripVertex: three position floats followed by two
  // texture coordinates.
  HGrGeoset geoset = GrGeosetCreate(8, GR_FVF_POSITION | GR_FVF_TEX0, v, 18, ix, 0);
  const HandleRec* geometry = geoset;
  HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  GrTransPush(GR_STACK_OBJECT);
  // The vertices are already in the frame's own units, hence the identity transform.
  GrTransIdentity(GR_STACK_OBJECT);
  GrModelSetTransform(model, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
  FrAddModels(frameId, 1, &model, 0);
  HandleClose(model);
  HandleClose(geoset);
  HandleClose(material);
  HandleCloseSafe(texture);
}

void UiChSelector::OnPaint(uintptr_t) { UiChSelectorPaintStrip(frameId); }

// Relays a choice from child 0 and ignores other notices. The choice record is on the stack and
// its name points into the entry, so the parent must copy what it wants to keep. An empty slot is
// reported too, with a null name and its index.
void UiChSelector::OnChildNotify(uintptr_t p) {
  const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
  if (!rec || rec->childId != 0 || rec->code != UI_CARD_SELECT_NOTIFY_SELECTED) return;
  const uint32_t index = uint32_t(rec->p2);
  EDASSERTMSG(index < entries.Count(), "UiChSelector: a card beyond the entries");
  if (index >= entries.Count()) return;
  const UiChSelectorEntry* e = entries[index];
  const UiChSelectorChoice choice = {e ? e->entry.name : nullptr, uint32_t(rec->p1), index};
  FrNotifyParent(frameId, UI_CH_SELECTOR_NOTIFY_CHOSEN, uintptr_t(&choice), 0);
}

void UiChSelector::OnShow(uintptr_t p) {
  if (p) FrSendMsg(Cards(), UI_CARD_SELECT_MSG_RESTART, 0, 0);
}

// Takes ring targets in turn and carries the position over to the next draw. With three cards on
// screen the first draw uses targets 0, 1 and 2, the next 3, 4 and 5, then 6, 7 and 0. Faces stay
// distinct for up to eight cards on screen; a ninth takes the target of the first.
void UiChSelector::OnDraw(uintptr_t) {
  if (!FrIsEffectivelyEnabled(frameId) || !portraits || !entries.Count()) return;
  const FrId cards = Cards();
  for (uint32_t i = 0; i < entries.Count(); ++i) {
    UiChSelectorEntry* e = entries[i];
    if (!e) continue;
    // Starts at 0, so a card whose row gives no answer is skipped.
    uint32_t onScreen = 0;
    FrSendMsg(cards, UI_CARD_SELECT_MSG_ON_SCREEN, i, uintptr_t(&onScreen));
    if (!onScreen) continue;
    const uint32_t k = nextTarget;
    nextTarget = (nextTarget + 1) % UI_CH_SELECTOR_RING;
    RenderPortrait(e, ringTargets[k]);
    const UiCardFaceRec face = {i, ringMaterials[k]};
    FrSendMsg(cards, UI_CARD_SELECT_MSG_FACE, uintptr_t(&face), 0);
  }
}

void UiChSelector::RenderPortrait(UiChSelectorEntry* e, HGrTexture target) {
  const UiChSelectorCalls& c = g_uiChSelectorCalls;
  e->slotPoints.SetCount(0);
  m_directions.SetCount(0);
  if (e->model) UiChModelGetSlotPoints(e->model, UI_CH_SELECTOR_CAMERA_SLOT, &e->slotPoints, &m_directions);
  // The camera aims at the first point of the model's camera slot. Without one it aims at (0, 0,
  // -60), which puts the eye at about (0, 77.1, -32.3).
  const Vec3 at = e->slotPoints.Count() ? e->slotPoints[0] : kChSelNoTarget;
  const Vec3 eye = Vec3Sum(at, kChSelEyeOffset);
  GrTransPush(GR_STACK_PROJECTION);
  GrTransPush(GR_STACK_VIEW);
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_VIEW);
  GrTransLookAt(GR_STACK_VIEW, eye, at, kChSelUp);
  GrTransIdentity(GR_STACK_PROJECTION);
  CrPreviewProjection({float(UI_CH_SELECTOR_PORTRAIT), float(UI_CH_SELECTOR_PORTRAIT)}, kChSelFov, kChSelFar);
  const Vec3 dir = Vec3Normalize(Vec3Diff(at, eye));
  ModelViewChanged(eye.x, eye.y, eye.z, dir.x, dir.y, dir.z);
  GrTransIdentity(GR_STACK_OBJECT);
  e->drawList.SetCount(0);
  if (e->model) UiChModelAppendDrawList(e->model, &e->drawList);
  if (e->drawList.Count()) GrModelSetCameraMany(e->drawList.Count(), e->drawList.Data());
  // Added after the camera call on purpose: the background must keep its unit-square camera, and
  // the portrait camera would displace it.
  if (e->background) e->drawList.Add(e->background);
  // The scene is ended before each switch of target, so that work for one target is finished
  // before the next is bound. The matrix stacks stay pushed until the portrait has been rendered.
  c.endScene(nullptr);
  c.setTarget(nullptr, target, 1);
  const uint32_t black = 0;
  c.clear(nullptr, 2, &black);
  if (e->drawList.Count()) c.render(nullptr, e->drawList.Count(), e->drawList.Data(), 0);
  c.setTarget(nullptr, nullptr, 1);
  c.endScene(nullptr);
  GrTransPop(GR_STACK_OBJECT, 1);
  GrTransPop(GR_STACK_PROJECTION, 1);
  GrTransPop(GR_STACK_VIEW, 1);
}

uint32_t UiChSelector::OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
  (void)r;
  const FrId cards = Cards();
  switch (message) {
    case UI_CH_SELECTOR_MSG_ADD: {
      const auto* rec = reinterpret_cast<const UiChSelectorAddRec*>(p);
      EDASSERTMSG(rec, "UiChSelector: a slot without its record");
      if (!rec) return 0;
      // An empty slot adds a null entry, because a card is added for it as well and the indices
      // must stay equal. The entry goes in before the card, so the index is valid by the time the
      // row knows the card.
      entries.Add(rec->entry ? UiChSelEntryCreate(*rec->entry, rec->model) : nullptr);
      UiCardAddRec card = {1, blankFace, {0, 0, 1, 1}, {0, 0, 1, 1}};
      FrSendMsg(cards, UI_CARD_SELECT_MSG_ADD, uintptr_t(&card), 0);
      return 1;
    }
    case UI_CH_SELECTOR_MSG_CLEAR:
      FrSendMsg(cards, UI_CARD_SELECT_MSG_CLEAR, 0, 0);
      DestroyEntries();
      return 1;
    case UI_CH_SELECTOR_MSG_SELECT: {
      const auto* name = reinterpret_cast<const wchar*>(p);
      if (!name) {
        FrSendMsg(cards, UI_CARD_SELECT_MSG_SELECT, uintptr_t(-1), 0);
        return 1;
      }
      const int32_t i = FindName(name);
      // An unknown name leaves the selection as it is, whereas a null name above clears it with
      // index -1.
      if (i >= 0) FrSendMsg(cards, UI_CARD_SELECT_MSG_SELECT, uintptr_t(i), 0);
      return 1;
    }
    case UI_CH_SELECTOR_MSG_SELECTED: {
      int32_t selected = -1;
      FrSendMsg(cards, UI_CARD_SELECT_MSG_SELECTED, 0, uintptr_t(&selected));
      if (p) *reinterpret_cast<int32_t*>(p) = selected;
      return 1;
    }
    case UI_CH_SELECTOR_MSG_DROP: {
      const int32_t i = p ? FindName(reinterpret_cast<const wchar*>(p)) : -1;
      if (i < 0) return 1;
      UiChSelEntryDestroy(entries[uint32_t(i)]);
      // The slot is emptied, not removed: dropping entry 2 of 5 leaves 3 and 4 in place, matching
      // their cards.
      entries[uint32_t(i)] = nullptr;
      const UiCardFaceRec face = {uint32_t(i), blankFace};
      // OnDraw passes over null entries, so without this the card would go on showing a ring
      // texture that other characters are drawn into.
      FrSendMsg(cards, UI_CARD_SELECT_MSG_FACE, uintptr_t(&face), 0);
      return 1;
    }
    case UI_CH_SELECTOR_MSG_RENAME: {
      const auto* rec = reinterpret_cast<const UiChSelectorRenameRec*>(p);
      if (!rec) return 0;
      const int32_t i = FindName(rec->oldName);
      if (i < 0) return 1;
      wchar* name = entries[uint32_t(i)]->entry.name;
      // Renames in place, so the index, model and background stay. A new name that fills all 20
      // places is cut to 19 by the terminator below.
      std::memcpy(name, rec->newName, sizeof rec->newName);
      name[kChSelNameChars - 1] = 0;  // the record's names may fill all 20
      return 1;
    }
    default:
      return 0;
  }
}

uint32_t UiChSelectorProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<UiChSelector>(msg, p1, p2);
}
