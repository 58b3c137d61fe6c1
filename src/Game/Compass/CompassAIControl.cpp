// The flag buttons along the top of the compass ring: the party's flag, the
// flags of heroes 1 to 3 and a button that clears every flag. They show each
// flag's state, tell the compass which button lies under the mouse and name
// the hovered button in a tip. The layer's origin is the frame's top-left
// corner; the ring it draws covers a square of the given size from there.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Compass/CompassCanvasInternal.h"
#include "Ui/Controls/UiTipApi.h"
#include "Ui/UiArtApi.h"

#include <cmath>
#include <memory>

namespace {

// Turns mouse points, flag states and the hero table into the look and the answers of the button
// band. HitAt is the geometry that At, Claims and Hover share; Hover stores the hovered button and
// invalidates the frame, and AddModels picks the cells through CellOf and refreshes the tip. Which
// flags are placed or selected is not stored here but asked of the compass frame by message.
// AddModels supplies that frame, so before its first call no flag counts as placed or selected.
constexpr uint32_t kAiButtons = 4, kAiNone = 8;
constexpr uint32_t kAiRingContent = 4, kAiButtonContent = 5, kAiClearContent = 2;
constexpr uint32_t kAiLayer = 6;
// Both are squared radii as shares of the side, compared with r2 without a root: 0.359375 and
// 0.484375, or 92 and 124 units on a side of 256.
constexpr float kAiBandInner = 0.129150390625f, kAiBandOuter = 0.234619140625f;
// The band's buttons by k = c / r, left to right; the last is the clear button.
constexpr float kAiEdges[6] = {-0.520667f, -0.251113f, 0.052823f, 0.337979f, 0.619561f, 0.887481f};
constexpr uint32_t kAiCellClear = 24, kAiCellClearHover = 25, kAiCellClearOff = 26;
constexpr uint32_t kAiTextClear = 24, kAiTextPlaced = 51741, kAiTextParty = 50495, kAiTextPartyHenchmen = 51766,
                   kAiTextHero = 50496;
constexpr uint32_t kAiTipNone = 7;
constexpr uint32_t kAiHeroNameParam = 10;

}  // namespace

struct CompassAIControl::TipHolder {
  std::unique_ptr<UiTipText> text;
};

CompassButtons* CompassButtonsMake(Vec2 size, HFrameImageList images) { return new CompassAIControl(size, images); }

CompassAIControl::CompassAIControl(Vec2 size, HFrameImageList images) : size_(size) {
  if (images) images_ = HandleDuplicate(images);
  HGrTexture texture = CompassLoadTexture(UI_ART_COMPASS_BUTTON_RING, 0);
  const uint32_t kind = 7, blend = 0x980;
  HGrMaterial material = GrMaterialCreate(1, &texture, &kind, &blend, nullptr, nullptr, 0x3E0, 15);
  HandleCloseSafe(texture);
  ring_ = CompassModelOf(GrBuildQuadGeoset(0, 0, 1, 1, 0, 0), material, kAiLayer);
  GrTransPush(GR_STACK_TEXCOORD);
  CompassSquareTexRows();
  GrModelSetTexTransform(ring_, 0);
  GrTransPop(GR_STACK_TEXCOORD, 1);
  tip_ = new TipHolder;
  SetSize(size);
}

CompassAIControl::~CompassAIControl() {
  // The tooltip holds a pointer into tip_, so it is cleared before the delete; the frame may
  // already be gone by then.
  if (tip_ && tip_->text && frame_ && FrExists(frame_)) FrClearTooltip(frame_);
  delete tip_;
  HandleCloseSafe(ring_);
  HandleCloseSafe(images_);
}

float CompassAIControl::FrameHeight() const {
  Vec2 size{0, 0};
  if (frame_ && FrExists(frame_)) FrGetGeometry(frame_, nullptr, &size, nullptr, nullptr);
  // Without a frame or a measured height, the height is taken as a tenth more than the size: 220
  // for a size of 200.
  return size.y > 0 ? size.y : size_.y * 1.1f;
}

void CompassAIControl::SetSize(Vec2 size) {
  size_ = size;
  const float s = std::min(size.x, size.y);
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  // Lifts the square so that its top meets the frame's top: a height of 220 and a side of 200 put
  // its base at 20.
  GrTransTranslate(GR_STACK_OBJECT, Vec3{0, FrameHeight() - s, 0});
  if (s > 0 && s < 10000) GrTransScaleUniform(GR_STACK_OBJECT, s);
  GrModelSetTransform(ring_, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
}

// ---- State -----------------------------------------------------------------------------------

bool CompassAIControl::Available(uint32_t slot) {
  if (slot >= kAiNone || MsCliGetInstanceType() == 0) return false;
  // Counting stops one past the slot, which is enough to answer: slot 2 needs two heroes. Slot 0
  // is satisfied by one hero, or else by a party with an entry in either of two lists while
  // PyCliTestFlag7 holds.
  uint32_t cursor = 0, heroes = 0;
  while (heroes < slot + 1 && ChCliGetHeroTable(&cursor)) ++heroes;
  if (slot > 0) return heroes >= slot;
  if (heroes) return true;
  const uint32_t party = PyCliGetPlayerPartyId();
  return PyCliTestFlag7() && party && (PyCliGetPartyListBCount(party) > 0 || PyCliGetPartyListCCount(party) > 0);
}

bool CompassAIControl::Placed(uint32_t slot) const {
  return frame_ && FrSendMsg(frame_, COMPASS_MSG_FLAG_PLACED, slot, 0) != 0;
}

bool CompassAIControl::AnyPlaced() const {
  // Goes through all eight slots, not just the four with buttons, so a flag of heroes 4 to 7 also
  // enables the clear button.
  for (uint32_t s = 0; s < kCanvasFlags; ++s)
    if (Placed(s)) return true;
  return false;
}

uint32_t CompassAIControl::Selected() const {
  return frame_ ? FrSendMsg(frame_, COMPASS_MSG_SELECTED, 0, 0) : kAiNone;
}

// ---- Hit tests -------------------------------------------------------------------------------

CompassAIControl::Hit CompassAIControl::HitAt(Vec2 p) const {
  Hit hit{kAiNone, false, false};
  if (!(size_.x > 0) || !(size_.y > 0) || !std::isfinite(p.x) || !std::isfinite(p.y)) return hit;
  // Here p.y grows upwards, so a is -0.5 at the top edge and negative in the upper half. With size
  // 200, height 220 and p at (100, 205), a is -0.425, c is 0 and r2 is about 0.181, inside the
  // band; k is 0, which falls between the second and third edges and gives slot 1.
  const float a = (FrameHeight() - p.y) / size_.y - 0.5f, c = p.x / size_.x - 0.5f;
  const float r2 = a * a + c * c;
  if (!(r2 > kAiBandInner && r2 < kAiBandOuter && a < 0)) return hit;
  hit.band = true;
  const float k = c / std::sqrt(r2);
  for (uint32_t i = 0; i < kAiButtons; ++i)
    if (k > kAiEdges[i] && k < kAiEdges[i + 1]) hit.slot = i;
  hit.clear = k > kAiEdges[4] && k < kAiEdges[5];
  return hit;
}

uint32_t CompassAIControl::At(Vec2 p) {
  const Hit hit = HitAt(p);
  if (hit.slot != kAiNone) return Available(hit.slot) ? hit.slot : COMPASS_BUTTON_DISABLED;
  if (hit.clear) return AnyPlaced() ? COMPASS_BUTTON_CLEAR : COMPASS_BUTTON_DISABLED;
  return COMPASS_BUTTON_MISS;
}

// A hovered button keeps the claim even off the band, until Hover is told that the mouse has left
// it.
bool CompassAIControl::Claims(Vec2 p) { return hovered_ != kAiNone || clearHovered_ || HitAt(p).band; }

void CompassAIControl::Hover(Vec2 p, bool inside) {
  uint32_t slot = kAiNone;
  bool clear = false;
  if (inside) {
    const Hit hit = HitAt(p);
    slot = hit.slot;
    clear = hit.clear;
    if (slot != kAiNone && !Available(slot)) return;
    if (clear && !AnyPlaced()) return;
  }
  if (slot == hovered_ && clear == clearHovered_) return;
  hovered_ = slot;
  clearHovered_ = clear;
  if (frame_) FrInvalidate(frame_);
}

// ---- Drawing ---------------------------------------------------------------------------------

uint32_t CompassAIControl::CellOf(uint32_t i) const {
  if (i >= kAiButtons) {
    if (!AnyPlaced()) return kAiCellClearOff;
    return clearHovered_ ? kAiCellClearHover : kAiCellClear;
  }
  const bool placed = Placed(i), selected = Selected() == i, hovered = hovered_ == i;
  // Unavailable outranks the other states, hover outranks selected, and selected outranks placed.
  // Button 2 is cell 14 when hovered with its flag placed, but 22 when unavailable.
  if (!const_cast<CompassAIControl*>(this)->Available(i)) return 20 + i;
  if (hovered && (placed || selected)) return 12 + i;
  if (hovered) return 4 + i;
  if (selected) return 16 + i;
  if (placed) return 8 + i;
  return i;
}

void CompassAIControl::AddModels(FrId frame, uint32_t mask) {
  frame_ = frame;
  // The constructor had no frame and used the fallback height; now the ring is put in place again
  // by the real one.
  SetSize(size_);
  CompassAddModel(frame, mask, ring_, kAiRingContent);
  const float u = size_.x / 256, top = FrameHeight();
  // Rectangles measured down from the frame's top edge.
  auto rect = [top](float x0, float y0, float x1, float y1) { return FrRect{x0, top - y1, x1, top - y0}; };
  if (images_ && (mask >> kAiButtonContent & 1))
    for (uint32_t i = 0; i < kAiButtons; ++i) {
      // Cells are 64 units wide but 32 apart, so neighbours overlap by half: at size 256, button 1
      // spans 85 to 149.
      const FrRect r = rect((53 + 32 * float(i)) * u, -u, (117 + 32 * float(i)) * u, 63 * u);
      FrAddImageListCell(frame, &r, images_, CellOf(i), kAiButtonContent, nullptr);
    }
  if (images_ && (mask >> kAiClearContent & 1)) {
    const FrRect r = rect(165 * u, 14 * u, 229 * u, 78 * u);
    FrAddImageListCell(frame, &r, images_, CellOf(kAiButtons), kAiClearContent, nullptr);
  }
  Tip();
}

void CompassAIControl::Tip() {
  uint32_t kind = kAiTipNone;
  if (clearHovered_) kind = 0;
  else if (hovered_ != kAiNone && Placed(hovered_)) kind = 1;
  else if (hovered_ == 0) kind = PyCliTestFlag7() ? 3 : 2;
  else if (hovered_ < kAiButtons) kind = 3 + hovered_;
  // Tip runs at each AddModels, so an unchanged kind returns early; a kind whose text came out
  // empty is tried again.
  if (kind == tipKind_ && (kind == kAiTipNone || tip_->text)) return;
  tipKind_ = kind;
  if (!frame_) return;
  FrClearTooltip(frame_);
  // Freed only after FrClearTooltip, since the tooltip was given this pointer.
  tip_->text.reset();
  if (kind == kAiTipNone) return;
  TextArray text;
  switch (kind) {
    case 0: TextArraySetId(&text, kAiTextClear); break;
    case 1: TextArraySetId(&text, kAiTextPlaced); break;
    case 2: TextArraySetId(&text, kAiTextParty); break;
    case 3: TextArraySetId(&text, kAiTextPartyHenchmen); break;
    default: {
      const wchar* name = ChCliGetAgentName(CompassGetHeroAgent(hovered_));
      TextArraySetIdFormat(&text, kAiTextHero, kAiHeroNameParam, TextEncodedOrLiteral(name), 0);
      break;
    }
  }
  if (!text.Count()) return;
  tip_->text = std::make_unique<UiTipText>(text.Data(), uint32_t(text.Count() * sizeof(wchar)));
  FrSetTooltip(frame_, 0, UiTipDynamicProc, tip_->text.get(), 0);
  // Towards the screen's middle: beside the ring's left end near the left edge.
  const Vec2 screen = FrGetScreenSize();
  const Vec2 topLeft = FrMapPoint(frame_, Vec2{0, FrameHeight()}, 0);
  const float w = size_.x, h = size_.y;
  if (topLeft.x < screen.x / 4) tipPlace_ = TipPlace{5, 10, Vec2{-w * 0.25f, h * 0.1f}};
  else tipPlace_ = TipPlace{3, 12, Vec2{w * 0.25f, h * 0.1f}};
  FrSetTooltipPlacement(frame_, tipPlace_.frameAlign, tipPlace_.tipAlign, tipPlace_.offset);
}
