// The weapon bar: up to four weapon sets as overlapping square slots, each
// drawing the set's weapon and off-hand icons over the shared set texture
// with the key label of its key-binding action. A click, a key-binding
// action or a dropped weapon switches the character's active set through
// the character client; the active slot grows to full size and opacity.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Hud/GmHudApi.h"
#include "Game/Windows/Hud/GmHudInternal.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <cmath>

// ---- Arithmetic ---------------------------------------------------------------------------

namespace {
// Builds the bar as a parent frame with one child slot for each weapon set whose preference is on.
// A slot asks the bar to select its set; the bar shows the switch at once, sends the request and
// holds it in pending_ until an event confirms it or a notice drops it. Each slot builds its model
// at paint, animates its scale on ticks and swaps its material when its items change. The bar
// loads the set texture once, and slots fetch it by message. The layout and hit arithmetic comes
// first, as functions without state.
constexpr float kGmWeaponOverlap = 0.25f, kGmWeaponStep = 1 - kGmWeaponOverlap;
constexpr float kGmWeaponSide = 52, kGmWeaponKeySide = 24;
// In scale per second: growing by 0.25 takes an eighth of a second.
constexpr float kGmWeaponGrowRate = 2;
}  // namespace

// Tries 1, 2 and 4 columns, whose width to height ratios are 1/4, 1 and 4, and takes the nearest;
// a tie keeps fewer columns. An area of 200 x 50 has ratio 4, so it gets 4 columns and 1 row. A
// height of 0 would divide by zero and gets cells of size 0.
GmWeaponGrid GmWeaponGridOf(float w, float h) {
  if (h == 0) return {4, 1, 0};
  const float r = w / h;
  uint32_t best = 1;
  float bestDiff = std::fabs(r - 1.0f / 4);
  for (uint32_t d : {2u, 4u}) {
    const float diff = std::fabs(r - float(d * d) / 4);
    if (diff < bestDiff) best = d, bestDiff = diff;
  }
  const uint32_t rows = 4 / best;
  // Neighbours overlap by a quarter, so n cells span n - (n - 1) / 4 sides. In 200 x 50 the width
  // allows 200 / 3.25 = 61.5 and the height 50, so the cell is 50.
  const float cell = std::fmin(w / (float(best) - float(best - 1) * kGmWeaponOverlap),
                               h / (float(rows) - float(rows - 1) * kGmWeaponOverlap));
  return {best, rows, cell};
}

// Frame y grows upward, so row 0 sits against the top edge h. With 2 columns, a cell of 50 and h =
// 87.5, set 3 lands at (37.5, 0).
Vec2 GmWeaponSlotPos(const GmWeaponGrid& grid, float h, uint32_t set) {
  return {float(set % grid.columns) * kGmWeaponStep * grid.cell,
          h - kGmWeaponStep * grid.cell * float(set / grid.columns) - grid.cell};
}

// The span the overlapping cells really take: 4 columns of 50 give 162.5 x 50, not 200 x 50.
Vec2 GmWeaponPreferredSize(const GmWeaponGrid& grid) {
  return {float(grid.columns) * grid.cell - float(grid.columns - 1) * grid.cell * kGmWeaponOverlap,
          float(grid.rows) * grid.cell - float(grid.rows - 1) * grid.cell * kGmWeaponOverlap};
}

// Moves toward 1 or the inactive scale and clamps at the end, so a long tick cannot overshoot:
// active at 0.9 after 0.1 seconds would be 1.1 and returns 1. done tells the caller that no more
// ticks are needed.
float GmWeaponScaleStep(float scale, bool active, float seconds, bool* done) {
  if (active) {
    scale += kGmWeaponGrowRate * seconds;
    *done = scale >= 1;
    return *done ? 1 : scale;
  }
  if (scale > GM_WEAPON_SCALE_INACTIVE) scale -= kGmWeaponGrowRate * seconds;
  *done = scale <= GM_WEAPON_SCALE_INACTIVE;
  return *done ? GM_WEAPON_SCALE_INACTIVE : scale;
}

// Opacity is full a quarter above the inactive scale; 0.125 above it gives 127. Clamping before
// the cast matters, as converting a negative float to unsigned is undefined.
uint32_t GmWeaponAlphaOf(float scale) {
  const float a = (scale - GM_WEAPON_SCALE_INACTIVE) * 4 * 255;
  return a <= 0 ? 0 : a >= 255 ? 255 : uint32_t(a);
}

// Tests against the square as drawn, shrunk about the cell's centre. With cellScale 1 and scale
// 0.8 the side is 41.6 and the offset 5.2, so x must lie strictly between 5.2 and 46.8.
bool GmWeaponHit(float cellScale, float scale, float x, float y) {
  const float side = cellScale * scale * kGmWeaponSide;
  const float offset = (1 - scale) * cellScale * kGmWeaponSide / 2;
  const float px = x - offset, py = y - offset;
  return px > 0 && px < side && py > 0 && py < side;
}

// Cells count along rows of five, as Apply splits them. Keys 49 and 96 both give cell 0, 48 and 95
// give 9, 32 to 43 give 10 to 21, and every other key shares cell 24.
uint32_t GmWeaponKeyCell(uint32_t key) {
  if (key >= 49 && key <= 57) return key - 49;
  if (key >= 96 && key <= 104) return key - 96;
  if (key == 48 || key == 95) return 9;
  if (key >= 32 && key <= 43) return key - 32 + 10;
  return 24;
}

namespace {

constexpr uint32_t kGmWeaponTexture = 144758, kGmWeaponKeyTexture = 143032;
constexpr uint32_t kGmWeaponKeyAction = 129;
constexpr uint32_t kGmWeaponMaskDropTarget = 8;
constexpr uint32_t kGmWeaponItemDrag = 5, kGmWeaponWeaponClasses = 1 | 2;
constexpr int32_t kGmWeaponDropAccept = 6;
constexpr uint32_t kGmWeaponTipFrameAlign = 10, kGmWeaponTipAlign = 3, kGmWeaponTipNone = 255;
constexpr uint32_t kGmWeaponModelLayer = 6, kGmWeaponContentLayer = 1;
constexpr uint32_t kGmWeaponMaterialFlags = 992, kGmWeaponSetSort = 11, kGmWeaponKeySort = 15;
constexpr uint32_t kGmWeaponCode = 7, kGmWeaponStage = 2432, kGmWeaponStageBack = 2458;
constexpr uint32_t kGmWeaponFormat = 257;  // position and one coordinate set
constexpr float kGmWeaponKeyCellScale = 0.1875f, kGmWeaponKeyInset = 0.0390625f, kGmWeaponIconShift = -0.09375f;
// The bar's own message from its slots: the shared texture (p1: HGrTexture* out).
constexpr uint32_t kGmWeaponMsgTexture = 72;

// Shared by all slots, so an empty layout is logged once and not at each paint.
bool s_gmWeaponLoggedSize = false;

struct GmWeaponVertex {
  float x, y, z, u, v;
};

// The corners at y = 0 take v = 1 because texture v grows downward. The caller owns the returned
// geoset.
HGrGeoset GmWeaponQuad(float side) {
  GmWeaponVertex v[4] = {{0, 0, 0, 0, 1}, {side, 0, 0, 1, 1}, {0, side, 0, 0, 0}, {side, side, 0, 1, 0}};
  uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
  return GrGeosetCreate(4, kGmWeaponFormat, v, 6, indices, 0);
}

HGrTexture GmWeaponLoad(uint32_t file) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  return GrTextureLoad(name, 0);
}

// The model is made at the first paint with a real size and lives until the size changes or the
// slot goes; events in between alter it in place.
class GmWeaponSlot : public UiCtlInstance {
 public:
  ~GmWeaponSlot() override { Drop(); }

  void OnAttach(uintptr_t p) override {
    set_ = uint32_t(CtlCreationDatum(p));
    EDASSERTMSG(set_ < GM_WEAPON_SETS, "GmWeaponSlot: set out of range");
    FrSetMouseMask(frameId, kGmWeaponMaskDropTarget, 0);
    FrSetTooltipPlacement(frameId, kGmWeaponTipFrameAlign, kGmWeaponTipAlign, Vec2{0, 0});
    // Must come before Tip, which chooses the tooltip from items_.
    ReadItems();
    Tip();
    FrListen(frameId, GameEvtUiIconItemChanged::kNumber);
    FrListen(frameId, GameEvtInvWeaponSetStored::kNumber);
    FrListen(frameId, FR_BCAST_KEY_MAP);
    KeyLabel();
    // The look the item client has now, without an animation.
    active_ = GmHudPeersGet().ActiveWeaponSet() == set_;
    // Starts at its resting scale, so no tick is needed until the active set changes.
    scale_ = active_ ? 1.0f : GM_WEAPON_SCALE_INACTIVE;
    // Slots overlap, so the active one gets layer 1 and the others layer 0.
    FrSetLayer(frameId, active_ ? 1 : 0);
  }

  void OnKeyMapChanged() override { KeyLabel(); }

  void OnPaint(uintptr_t p) override {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p);
    // A new size discards the model, and the paint goes on to build another.
    if (paint->width != size_.x || paint->height != size_.y) {
      Drop();
      size_ = Vec2{paint->width, paint->height};
    }
    // Read before Build, whose material takes its icons from items_.
    ReadItems();
    Tip();
    if (paint->width <= 0 || paint->height <= 0) {
      // Nothing to draw in: a bar laid out at size 0.
      if (!s_gmWeaponLoggedSize) {
        s_gmWeaponLoggedSize = true;
        LogMsg(2, "GmWeaponSlot (set %u): size 0, nothing drawn", set_);
      }
      return;
    }
    if (!model_) Build();
    if (!model_) return;
    // Sets transform, opacity and key cell before the model is added, so a freshly built one
    // already has the current look.
    Apply();
    if (paint->mask & (1u << kGmWeaponContentLayer)) FrAddModels(frameId, 1, &model_, kGmWeaponContentLayer);
  }

  void OnButtonDown(uintptr_t p) override {
    if (reinterpret_cast<const FrMouseMsgRec*>(p)->value != FrButtonLeft) return;
    // The slot does not make itself active; the bar may refuse, for instance while another switch
    // is pending.
    FrNotifyParent(frameId, GM_WEAPON_NOTIFY_SELECT, set_, 0);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    // The slot's smaller side in units of the 52-unit model: a slot of 78 x 78 gives 1.5.
    cellScale_ = std::fmin(size[0], size[1]) / kGmWeaponSide;
  }

  void OnTick(uintptr_t p) override {
    bool done = false;
    scale_ = GmWeaponScaleStep(scale_, active_, reinterpret_cast<const FrTickRec*>(p)->smoothed, &done);
    // The animation ends its own ticks; the next active-set message starts them again.
    if (done) FrUnlisten(frameId, FR_BCAST_TICK);
    if (model_) Apply();
  }

  // Runs after the base has answered and can just take a hit away, so points in the bare margin
  // around a shrunken slot do not count as the slot.
  uint32_t OnHit(const FrHitRec* hit) const {
    if (!GmWeaponHit(cellScale_, scale_, hit->x, hit->y)) *hit->code = 0;
    return 0;
  }

  uint32_t OnDrag(uint32_t message, uintptr_t p1) {
    if (message != FR_MSG_DRAG_OVER && message != FR_MSG_DROP) return 0;
    const auto* drag = reinterpret_cast<const FrDragMsgRec*>(p1);
    // The payload is read as an item id just for an item drag; for other kinds the item stays 0
    // and the drop is ignored.
    const uint32_t item = drag->kind == kGmWeaponItemDrag && drag->payload
                              ? *static_cast<const uint32_t*>(drag->payload)
                              : 0;
    GmHudPeers& peers = GmHudPeersGet();
    const bool weapon = item && (peers.ItemClass(item) & kGmWeaponWeaponClasses);
    if (message == FR_MSG_DRAG_OVER) {
      if (weapon && drag->answer) *reinterpret_cast<int32_t*>(drag->answer) = kGmWeaponDropAccept;
      return 0;
    }
    if (!weapon) return 0;
    if (!active_) {
      // Selecting makes the bar message this slot before the call returns, which sets active_. If
      // it is still false the bar refused, and the weapon must not be used on another set.
      FrNotifyParent(frameId, GM_WEAPON_NOTIFY_SELECT, set_, 0);
      if (!active_) return 0;
    }
    GameEvtGmItemUseRec use{item, peers.PlayerAgent()};
    GameEvtSend<GameEvtGmItemUse>(&use);
    return 0;
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GameEvtInvActiveWeaponSet::kNumber:
        // The slot does not listen for this event itself; the bar sends it from TellSlots, also to
        // show a switch not yet confirmed.
        active_ = GameEvtRecordOf<GameEvtInvActiveWeaponSet>(p)->set == set_;
        FrSetLayer(frameId, active_ ? 1 : 0);
        // A slot already at its resting scale stops at its first tick, so telling every slot costs
        // little.
        FrListen(frameId, FR_BCAST_TICK);
        break;
      case GameEvtInvWeaponSetStored::kNumber:
        if (GameEvtRecordOf<GameEvtInvWeaponSetStored>(p)->set != set_) break;
        // The new items must be in place before the material and the tooltip, which both read
        // items_.
        ReadItems();
        NewMaterial();
        Tip();
        break;
      case GameEvtUiIconItemChanged::kNumber:
        // The item ids are unchanged and just an icon differs, so the tooltip is left alone.
        if (p && (uint32_t(p) == items_[0] || uint32_t(p) == items_[1])) NewMaterial();
        break;
      default: break;
    }
    return 0;
  }

  float Scale() const { return scale_; }
  bool Active() const { return active_; }

 private:
  void ReadItems() { GmHudPeersGet().WeaponSet(set_, items_); }

  // Set again only when the items changed: setting it reopens a shown tip.
  void Tip() {
    const uint32_t weapon = items_[0], offhand = items_[1];
    // tipSet_ marks the first call. Without it an empty slot would match the zeroed tipItems_ and
    // FrClearTooltip would be skipped.
    if (tipSet_ && tipItems_[0] == weapon && tipItems_[1] == offhand) return;
    tipSet_ = true, tipItems_[0] = weapon, tipItems_[1] = offhand;
    if (weapon && offhand) {
      const uint32_t rec[3] = {weapon, offhand, kGmWeaponTipNone};
      FrSetTooltip(frameId, 0, GmTipItemPairProc, rec, sizeof rec);
    } else if (weapon || offhand) {
      // Holds whichever of the two items is present.
      const uint32_t rec[2] = {weapon ? weapon : offhand, kGmWeaponTipNone};
      FrSetTooltip(frameId, 0, GmTipItemProc, rec, sizeof rec);
    } else {
      FrClearTooltip(frameId);
    }
  }

  void KeyLabel() {
    uint32_t map[FR_KEY_COUNT];
    FrGetKeyMap(FR_KEY_COUNT, map);
    // Negative means that no key is bound. Just the number is stored here; Apply turns it into a
    // cell of the key texture.
    key_ = int32_t(GmHudKeyLabel(map, kGmWeaponKeyAction + set_));
  }

  // The handle is borrowed from the bar, so callers must not close it.
  HGrTexture Shared() const {
    HGrTexture texture = nullptr;
    FrSendMsg(FrGetParent(frameId), kGmWeaponMsgTexture, reinterpret_cast<uintptr_t>(&texture), 0);
    return texture;
  }

  void Build() {
    // Part 0 is the set's picture and part 1 the key label. NewMaterial replaces part 0 by that
    // number, so the order must hold.
    HGrGeoset geosets[2] = {GmWeaponQuad(kGmWeaponSide), GmWeaponQuad(kGmWeaponKeySide)};
    HGrTexture keyTexture = GmWeaponLoad(kGmWeaponKeyTexture);
    const uint32_t stage = kGmWeaponStage;
    // Must match the transform number that Apply writes for the key label.
    const int32_t keyTransform = 2;
    HGrMaterial keyMaterial = GrMaterialCreate(1, &keyTexture, &kGmWeaponCode, &stage, nullptr, &keyTransform,
                                               kGmWeaponMaterialFlags, kGmWeaponKeySort);
    HandleClose(keyTexture);
    HGrMaterial setMaterial = SetMaterial();
    const HandleRec* geometry[2] = {geosets[0], geosets[1]};
    const HGrMaterial materials[2] = {setMaterial, keyMaterial};
    model_ = GrModelCreate(2, geometry, materials, nullptr, nullptr);
    GrModelSetLayer(model_, kGmWeaponModelLayer);
    // The local handles are given up here, leaving model_ as the one handle for Drop to close.
    for (HGrGeoset g : geosets) HandleClose(g);
    HandleClose(setMaterial);
    HandleClose(keyMaterial);
    TexTransforms();
  }

  // The set's picture: the shared texture twice (the frame and its back),
  // then the off-hand and the weapon icons.
  HGrMaterial SetMaterial() {
    GmHudPeers& peers = GmHudPeersGet();
    HGrTexture textures[4] = {Shared(), Shared(), nullptr, nullptr};
    uint32_t stages[4] = {kGmWeaponStage, kGmWeaponStageBack, kGmWeaponStage, kGmWeaponStage};
    // Indices of the transforms that TexTransforms writes: 0 and 1 for the two halves of the
    // shared texture, 3 for both icons.
    int32_t transforms[4] = {0, 1, 3, 3};
    const uint32_t codes[4] = {kGmWeaponCode, kGmWeaponCode, kGmWeaponCode, kGmWeaponCode};
    uint32_t count = 2;
    HGrTexture icons[2] = {};
    // The off-hand goes in before the weapon. An absent item or icon takes no place, so a lone
    // weapon lands in textures[2] and count ends at 3.
    for (uint32_t item : {items_[1], items_[0]})
      if (item && (icons[count - 2] = peers.ItemIcon(item))) textures[count] = icons[count - 2], ++count;
    HGrMaterial material = GrMaterialCreate(count, textures, codes, stages, nullptr, transforms,
                                            kGmWeaponMaterialFlags, kGmWeaponSetSort);
    // Closes just the icons; the shared texture belongs to the bar.
    for (HGrTexture icon : icons)
      if (icon) HandleClose(icon);
    return material;
  }

  void NewMaterial() {
    // Without a model there is nothing to change; Build will read the items when it runs.
    if (!model_) return;
    HGrMaterial material = SetMaterial();
    GrModelSetPartMaterial(model_, 0, material);
    HandleClose(material);
    TexTransforms();
  }

  void TexTransforms() {
    GrTransPush(GR_STACK_TEXCOORD);
    GrTransIdentity(GR_STACK_TEXCOORD);
    // Halves u, so transform 0 covers the texture's left half; the shift that follows moves
    // transform 1 to the right half.
    GrTransScale(GR_STACK_TEXCOORD, Vec3{0.5f, 1, 1});
    GrModelSetTexTransform(model_, 0);
    GrTransTranslate(GR_STACK_TEXCOORD, Vec3{1, 0, 0});
    GrModelSetTexTransform(model_, 1);
    // Transform 3 serves just the icons, so an empty slot needs none.
    if (items_[0] || items_[1]) {
      GrTransIdentity(GR_STACK_TEXCOORD);
      GrTransTranslate(GR_STACK_TEXCOORD, Vec3{kGmWeaponIconShift, 0, 0});
      GrModelSetTexTransform(model_, 3);
    }
    GrTransPop(GR_STACK_TEXCOORD, 1);
  }

  // Size and opacity by the animation scale, and the key label's cell.
  void Apply() {
    const float s = scale_, w = size_.x, h = size_.y;
    GrTransPush(GR_STACK_OBJECT);
    GrTransIdentity(GR_STACK_OBJECT);
    // Keeps the shrunken square centred: at scale 0.8 a 52-unit slot gets a margin of 5.2, the
    // offset GmWeaponHit uses. Change both together.
    GrTransTranslate(GR_STACK_OBJECT, Vec3{(1 - s) * w / 2, (1 - s) * h / 2, 0});
    GrTransScaleUniform(GR_STACK_OBJECT, s * std::fmin(w, h) / kGmWeaponSide);
    GrModelSetTransform(model_, 0);
    GrTransPop(GR_STACK_OBJECT, 1);
    GrModelSetAlpha(model_, uint8_t(GmWeaponAlphaOf(s)));
    // An unbound key passes FR_KEY_COUNT, as a negative number must not be cast to a key.
    const uint32_t cell = GmWeaponKeyCell(key_ < 0 ? FR_KEY_COUNT : uint32_t(key_));
    GrTransPush(GR_STACK_TEXCOORD);
    GrTransIdentity(GR_STACK_TEXCOORD);
    GrTransScaleUniform(GR_STACK_TEXCOORD, kGmWeaponKeyCellScale);
    // Counted in cells plus a small inset: cell 7 is column 2, row 1.
    GrTransTranslate(GR_STACK_TEXCOORD,
                     Vec3{float(cell % 5) + kGmWeaponKeyInset, float(cell / 5) + kGmWeaponKeyInset, 0});
    GrModelSetTexTransform(model_, 2);
    GrTransPop(GR_STACK_TEXCOORD, 1);
  }

  void Drop() {
    if (model_) HandleClose(model_);
    // Cleared so that the next paint builds anew and the handle is not closed twice.
    model_ = nullptr;
  }

  // The frame size model_ was built for.
  Vec2 size_{0, 0};
  uint32_t set_ = 0;
  bool active_ = false;
  float cellScale_ = 1, scale_ = GM_WEAPON_SCALE_INACTIVE;
  HGrModel model_ = nullptr;
  // Weapon first, then off-hand.
  uint32_t items_[2] = {};
  bool tipSet_ = false;
  uint32_t tipItems_[2] = {};
  int32_t key_ = -1;
};

// Keeps the confirmed set apart from the requested one, so a refused switch can be undone on
// screen.
class GmWeaponBar : public UiCtlInstance {
 public:
  ~GmWeaponBar() override {
    if (texture_) HandleClose(texture_);
  }

  void OnAttach(uintptr_t) override {
    GmHudPeers& peers = GmHudPeersGet();
    active_ = peers.ActiveWeaponSet();
    texture_ = GmWeaponLoad(kGmWeaponTexture);
    for (uint32_t e : {PR_MSG_BOOL_CHANGED, GameEvtInvActiveWeaponSet::kNumber, GameEvtItemNotice3::kNumber})
      FrListen(frameId, e);
    FrSetMouseMask(frameId, 0, ~0u);
    // Hidden sets get no frame, so Slot(set) may be 0 and its users test for that.
    for (uint32_t set = 0; set < GM_WEAPON_SETS; ++set)
      if (peers.PrefBool(GM_WEAPON_PREF_FIRST + set)) MakeSlot(set);
  }

  void OnDetach() override {
    if (texture_) HandleClose(texture_);
    texture_ = nullptr;
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (rec->code == GM_WEAPON_NOTIFY_SELECT) Select(uint32_t(rec->p1));
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const GmWeaponGrid grid = GmWeaponGridOf(size[0], size[1]);
    // Places go by set number, so a hidden set leaves its place empty and the others do not move
    // up.
    for (uint32_t set = 0; set < GM_WEAPON_SETS; ++set)
      if (const FrId slot = Slot(set)) FrSetRect(slot, GmWeaponSlotPos(grid, size[1], set), Vec2{grid.cell, grid.cell});
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    *rec->answer = GmWeaponPreferredSize(GmWeaponGridOf(rec->availWidth, rec->availHeight));
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GM_WEAPON_MSG_SELECT: Select(uint32_t(p)); break;
      // Adding GM_WEAPON_SETS - 1 modulo the count steps back by one without unsigned underflow.
      case GM_WEAPON_MSG_CYCLE: Cycle(p ? 1 : GM_WEAPON_SETS - 1); break;
      // Lends the handle to the asking slot; the bar stays its owner.
      case kGmWeaponMsgTexture: *reinterpret_cast<HGrTexture*>(p) = texture_; break;
      case GameEvtInvActiveWeaponSet::kNumber: {
        const uint32_t set = GameEvtRecordOf<GameEvtInvActiveWeaponSet>(p)->set;
        // A switch the server made on its own (none asked for) is shown too,
        // or the bar would draw another set than the one the player holds.
        if (int32_t(set) == pending_ || (pending_ < 0 && set < GM_WEAPON_SETS && set != active_)) {
          active_ = set;
          TellSlots(active_);
        }
        pending_ = -1;
        break;
      }
      case GameEvtItemNotice3::kNumber:
        // Forgets the request and sends the slots back to the confirmed set, undoing what Select
        // showed early.
        pending_ = -1;
        TellSlots(active_);
        break;
      case PR_MSG_BOOL_CHANGED: {
        const uint32_t id = uint32_t(p);
        if (id < GM_WEAPON_PREF_FIRST || id >= GM_WEAPON_PREF_FIRST + GM_WEAPON_SETS) break;
        const uint32_t set = id - GM_WEAPON_PREF_FIRST;
        const bool on = GmHudPeersGet().PrefBool(id) != 0;
        if (on && !Slot(set)) MakeSlot(set);
        if (!on && Slot(set)) FrDestroy(Slot(set));
        // Needed after either change, as a new slot has no place until OnLayout gives it one.
        FrRequestLayout(frameId);
        break;
      }
      default: break;
    }
    return 0;
  }

 private:
  FrId Slot(uint32_t set) const { return FrGetChild(frameId, GM_WEAPON_SLOT_CHILD + int32_t(set)); }

  void MakeSlot(uint32_t set) {
    // Names count from 1, so set 0 is Slot1; 8 characters hold such a name and its terminator.
    wchar name[8];
    StrPrintfW(name, 8, u"Slot%u", set + 1);
    FrCreate(frameId, 0, GM_WEAPON_SLOT_CHILD + int32_t(set), GmWeaponSlotProc, set, name);
  }

  void TellSlots(uint32_t set) {
    // Built like the real event's record, so slots handle both in the same case.
    GameEvtInvWeaponSetRec rec{0, set};
    for (uint32_t i = 0; i < GM_WEAPON_SETS; ++i)
      if (const FrId slot = Slot(i)) FrSendMsg(slot, GameEvtInvActiveWeaponSet::kNumber, reinterpret_cast<uintptr_t>(&rec), 0);
  }

  void Select(uint32_t set) {
    EDASSERTMSG(set < GM_WEAPON_SETS, "GmWeaponBar: weapon set out of range");
    GmHudPeers& peers = GmHudPeersGet();
    // One switch at a time: a request made while another is unanswered is dropped, not queued.
    if (set >= GM_WEAPON_SETS || pending_ >= 0 || !peers.PrefBool(GM_WEAPON_PREF_FIRST + set)) return;
    if (set != active_) {
      // Shown before the answer arrives; OnDrag in the slot relies on this happening within the
      // call. active_ keeps the old set until the event confirms the new one.
      TellSlots(set);
      // Stored before the request goes out, so an answer arriving inside that call would find it.
      pending_ = int32_t(set);
      peers.RequestWeaponSet(set);
    } else if (peers.HeldBundle(peers.PlayerAgent())) {
      peers.SendMsg52();
    }
    // Reached for the already active set too, so selecting it again with the announce key held
    // still announces it.
    uint32_t items[2] = {};
    peers.WeaponSet(set, items);
    if (peers.AnnounceKeyHeld() && (items[0] || items[1]))
      peers.AnnounceWeaponSet(peers.PlayerAgent(), items[0], items[1]);
  }

  // Steps by `step` (1 next, 3 previous) to the next shown set.
  void Cycle(uint32_t step) {
    GmHudPeers& peers = GmHudPeersGet();
    // From set 0 with step 3 the order is 3, 2, 1, 0. The last try is the active set itself, which
    // is selected again when it is the one set shown.
    for (uint32_t i = 1; i <= GM_WEAPON_SETS; ++i) {
      const uint32_t set = (active_ + step * i) % GM_WEAPON_SETS;
      if (peers.PrefBool(GM_WEAPON_PREF_FIRST + set)) return Select(set);
    }
  }

  uint32_t active_ = 0;
  // The set asked for and not yet answered; -1 when no request is open.
  int32_t pending_ = -1;
  HGrTexture texture_ = nullptr;
};

}  // namespace

uint32_t GmWeaponSlotProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const uint32_t message = msg->message;
  // Before the instance exists, hit and drag messages take the ordinary path below instead of
  // reaching a null object.
  const bool bound = msg->userData && *msg->userData;
  if (bound && message == FR_MSG_HIT_CLIENT) {
    // The base fills in the hit code first, since OnHit then clears it for points outside the
    // drawn square.
    FrCallNextProc(msg, p1, p2);
    return static_cast<GmWeaponSlot*>(UiCtlInstanceGet(msg))->OnHit(reinterpret_cast<const FrHitRec*>(p1));
  }
  // Messages in the drag range end in OnDrag and are not passed on.
  if (bound && message >= FR_MSG_DRAG_FIRST && message <= FR_MSG_DRAG_LAST)
    return static_cast<GmWeaponSlot*>(UiCtlInstanceGet(msg))->OnDrag(message, p1);
  return UiCtlInstanceProc<GmWeaponSlot>(msg, p1, p2);
}

uint32_t GmWeaponBarProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmWeaponBar>(msg, p1, p2);
}
