/*
 * Puts a container frame under a parent, gives it a child window for each row that exists, and
 * answers the window request for all rows. Start splits the rows into parallel arrays, and Proc
 * lends the asker pointers into them, so the kit must stay in place, and unchanged, while an
 * answer is in use.
 */
#include "support/ui/UiWindowContainerKit.h"

#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"

namespace {
// The windows: plain frames with a title.
uint32_t UiWindowContainerWindowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return FrCallNextProc(msg, p1, p2);
}
}  // namespace

void UiWindowContainerKit::Start(FrId parent, const std::vector<UiWindowContainerRow>& rows, int32_t firstFree) {
  Stop();
  rows_ = rows;
  firstFree_ = firstFree;
  childIds_.clear(), flags_.clear(), prefs_.clear();
  for (const UiWindowContainerRow& r : rows_) {
    childIds_.push_back(r.childId);
    flags_.push_back(r.flags);
    prefs_.push_back(r.pref);
  }
  frame_ = FrCreate(parent, FR_STYLE_FILL, 0, Proc, reinterpret_cast<uintptr_t>(this), u"WindowContainer");
  FrListen(frame_, GameEvtUiWindowRequest::kNumber);
  for (const UiWindowContainerRow& r : rows_) {
    // Its entries stay in the arrays, so the answer still counts it.
    if (!r.exists) continue;
    const FrId w = FrCreate(frame_, 0, r.childId, UiWindowContainerWindowProc, 0, nullptr);
    // x1 and y1 hold width and height: {50, 600, 150, 100} sits at (50, 600), 150 wide.
    FrSetRect(w, {r.rect.x0, r.rect.y0}, {r.rect.x1, r.rect.y1});
    if (!r.title.empty()) FrSetTitle(w, TextFormatId(TextIdLiteral, 7, r.title.c_str(), 0));
  }
}

void UiWindowContainerKit::Stop() {
  // The frame may already be gone, for instance with its parent.
  if (frame_ && FrExists(frame_)) FrDestroy(frame_);
  frame_ = 0;
}

uint32_t UiWindowContainerKit::Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Keeps the kit pointer given to FrCreate, which the request branch reads back.
  if (msg->message == FR_MSG_ATTACH) *msg->userData = CtlCreationDatum(p1);
  if (msg->message != GameEvtUiWindowRequest::kNumber) return FrCallNextProc(msg, p1, p2);
  const auto* self = reinterpret_cast<const UiWindowContainerKit*>(*msg->userData);
  auto* rec = GameEvtRecordOf<GameEvtUiWindowRequest>(p1);
  rec->container = self->frame_;
  rec->count = uint32_t(self->rows_.size());
  rec->childIds = self->childIds_.data();
  rec->flags = self->flags_.data();
  rec->prefIds = self->prefs_.data();
  rec->firstFreeChild = self->firstFree_;
  return 0;
}
