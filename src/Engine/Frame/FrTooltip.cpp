// Tooltips: a frame's recipe for the frame shown beside it while hovered. At
// most one tooltip frame lives at a time, the root's child -1; the active
// owner is the frame whose tooltip it is, or is to be.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Frame/FrInternal.h"

#include <cstring>

// One heap block: the record, then the copy of the user data when it has one.
struct FrTipRec {
  uint32_t style;
  FrProc proc;             // null: no content
  const void* userData;    // the caller's, or the copy after the record
  uint32_t length;         // 0 when the record points at the caller's data
  uint32_t frameAlign, tipAlign;
  Vec2 offset;
};

namespace {

constexpr uint32_t kLeft = 0x2, kRight = 0x4, kBottom = 0x1, kTop = 0x8;

FrameRec* s_active = nullptr;

FrTipRec* FrTooltipNewRecord(const FrTipRec& from, uint32_t length) {
  auto* r = static_cast<FrTipRec*>(MEMALLOC(sizeof(FrTipRec) + length, 0));
  *r = from;
  r->length = length;
  return r;
}

FrameRec* OpenFrame() {
  if (!FrIsStarted()) return nullptr;
  FrameRec* root = FrGetRootRec();
  return root ? FrLookupChild(&root->relation, FR_CHILD_TOOLTIP) : nullptr;
}

void Close() {
  if (FrameRec* tip = OpenFrame()) FrRelease(tip);
}

float Anchor(uint32_t align, uint32_t low, uint32_t high, float lo, float hi) {
  return (align & low) ? lo : (align & high) ? hi : (lo + hi) / 2;
}

void FrTooltipPlace(FrameRec* tip) {
  const FrTipRec* r = s_active ? s_active->tooltip : nullptr;
  EDASSERTMSG(r, "FrTooltip: placing without a record");
  if (!r) return;
  FrId tipId = tip->handlers.id;
  Vec2 size = FrGetPreferredSize(tipId, {0, 0});
  if (!FrIsValid(tipId) || !s_active) return;
  const FrRect o = s_active->rect.outer;
  float ax = Anchor(r->frameAlign, kLeft, kRight, o.x0, o.x1);
  float ay = Anchor(r->frameAlign, kBottom, kTop, o.y0, o.y1);
  float x = (r->tipAlign & kLeft) ? ax : (r->tipAlign & kRight) ? ax - size.x : ax - size.x / 2;
  float y = (r->tipAlign & kBottom) ? ay : (r->tipAlign & kTop) ? ay - size.y : ay - size.y / 2;
  const FrRect& rootClient = FrGetRootRec()->rect.client;
  FrSetRect(tipId, {x + r->offset.x - rootClient.x0, y + r->offset.y - rootClient.y0}, size);
}

void Open() {
  const FrTipRec* r = s_active ? s_active->tooltip : nullptr;
  if (!r || !r->proc) return;
  FrameRec* owner = s_active;
  FrameRec* tip = FrNew(FrGetRootRec(), r->style | FR_STYLE_POPUP, FR_CHILD_TOOLTIP, r->proc,
                        reinterpret_cast<uintptr_t>(r->userData), nullptr);
  if (!tip) return;  // its handlers ended it as it was made: nothing to show
  FrSetMouseMask(tip->handlers.id, 0, ~0u);  // never hit
  // The tooltip's handlers may have moved the hover on already.
  if (s_active == owner) FrTooltipPlace(tip);
}

void Reopen(FrameRec* owner) {
  if (s_active != owner) return;
  Close();
  if (s_active == owner) Open();
}

// What a frame without a record has: no content, placement 12 / 3.
constexpr FrTipRec kFrTooltipEmpty{0, nullptr, nullptr, 0, kRight | kTop, kLeft | kBottom, {0, 0}};

// The frame's record, made empty when it has none.
FrTipRec* FrTooltipRecordOf(FrameRec* f) {
  if (!f->tooltip) f->tooltip = FrTooltipNewRecord(kFrTooltipEmpty, 0);
  return f->tooltip;
}

FrameRec* Owner(FrId frame) {
  EDASSERTMSG(frame, "FrTooltip: frame id 0");
  return frame ? FrGetRecord(frame) : nullptr;
}

}  // namespace

void FrTipSetActive(FrameRec* owner) {
  if (owner == s_active) return;
  FrameRec* tip = OpenFrame();
  if (tip && owner) {
    // The mouse moved onto the tooltip frame itself: it stays.
    for (const FrameRec* f = owner; f; f = f->relation.parent)
      if (f == tip) return;
  }
  if (tip) {
    // The closing frame's handlers may end the new owner.
    const FrId ownerId = owner ? owner->handlers.id : 0;
    FrRelease(tip);
    if (owner && (!FrIsValid(ownerId) || FrFromId(ownerId) != owner)) owner = nullptr;
  }
  s_active = owner;
  if (!owner) return;
  EDASSERTMSG(FrIsValid(owner->handlers.id), "FrTooltip: the owner is gone");
  Open();
}

int FrTipIsTooltipFrame(const FrameRec* frame) { return frame && frame == OpenFrame() ? 1 : 0; }

void FrTipDestroy(FrameRec* frame) {
  if (s_active == frame) FrTipSetActive(nullptr);
  MemFree(frame->tooltip);
  frame->tooltip = nullptr;
}

void FrIdTestEach(void (*proc)(FrameRec*));

void FrTipTestReset() {
  s_active = nullptr;
  FrIdTestEach([](FrameRec* f) {
    MemFree(f->tooltip);
    f->tooltip = nullptr;
  });
}

void FrSetTooltip(FrId frame, uint32_t style, FrProc proc, const void* userData, uint32_t length) {
  EDASSERTMSG(proc, "FrTooltip: a tooltip without a procedure");
  EDASSERTMSG(userData || !length, "FrTooltip: a user data length without user data");
  FrameRec* f = Owner(frame);
  if (!f || !proc || (!userData && length)) return;
  // A frame's first tooltip starts from the empty record without making one.
  FrTipRec* old = f->tooltip;
  FrTipRec* r = FrTooltipNewRecord(old ? *old : kFrTooltipEmpty, length);
  r->style = style;
  r->proc = proc;
  r->userData = userData;
  if (length) {
    std::memcpy(r + 1, userData, length);
    r->userData = r + 1;
  }
  f->tooltip = r;
  // The old copy goes last: the caller's data may have been it, and the open
  // tooltip frame reads it until it is closed.
  Reopen(f);
  MemFree(old);
}

void FrSetTooltipPlacement(FrId frame, uint32_t frameAlign, uint32_t tipAlign, Vec2 offset) {
  FrameRec* f = Owner(frame);
  if (!f) return;
  FrTipRec* r = FrTooltipRecordOf(f);
  r->frameAlign = frameAlign;
  r->tipAlign = tipAlign;
  r->offset = offset;
  Reopen(f);
}

void FrClearTooltip(FrId frame) {
  FrameRec* f = Owner(frame);
  if (!f || !f->tooltip) return;
  FrTipRec* r = f->tooltip;
  r->style = 0, r->proc = nullptr, r->userData = nullptr, r->length = 0;
  if (s_active == f) Close();
}

int FrHasTooltip(FrId frame) {
  FrameRec* f = Owner(frame);
  return f && f->tooltip && f->tooltip->proc ? 1 : 0;
}
