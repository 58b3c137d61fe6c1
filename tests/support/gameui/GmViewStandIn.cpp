// A frame standing in for the game view.
#include "support/gameui/GmViewStandIn.h"

#include "Client/Event/GameEventApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Ui/UiIconApi.h"

static_assert(GmViewStandIn::kInventoryChild == GM_CHILD_WINDOW_FIRST + 17, "the inventory window's child id");

namespace {
GmViewStandIn* s_gmStandIn = nullptr;
}  // namespace

GmViewStandIn::GmViewStandIn() {
  s_gmStandIn = this;
  // Messages that reach Proc while FrCreate is still running find frame_ at 0, so they are passed
  // on without being recorded.
  frame_ = FrCreate(FrGetRoot(), kStyle, kChildId, Proc, 0, u"GmView");
  FrSetLayer(frame_, kLayer);
  // The whole screen, as the game view covers it.
  FrSetRect(frame_, Vec2{0, 0}, FrGetScreenSize());
  FrSetTransparent(frame_, 0);
  FrListen(frame_, GameEvtGmEquipTarget::kNumber);
}

GmViewStandIn::~GmViewStandIn() {
  // A test may already have destroyed the frame. The pointer is cleared last, so messages sent
  // during the destruction are still recorded; calls is a member and outlives this body.
  if (FrExists(frame_)) FrDestroy(frame_);
  // The icon caches go with the view, as the game view's shutdown releases
  // them: left for the process's exit, their textures outlive the device.
  UiIconReleaseAll();
  s_gmStandIn = nullptr;
}

FrId GmViewStandIn::Open(int32_t childId, FrProc proc, uintptr_t userData, uint32_t style, const wchar* name) {
  return FrCreate(frame_, style, childId, proc, userData, name);
}

std::vector<GmStandInCall> GmViewStandIn::CallsOf(uint32_t msg) const {
  std::vector<GmStandInCall> out;
  for (const GmStandInCall& c : calls)
    if (c.msg == msg) out.push_back(c);
  return out;
}

// The clear drops key, mouse and event calls too, so use CallsOf first if those matter.
std::vector<uint32_t> GmViewStandIn::TakeCodes() {
  std::vector<uint32_t> out;
  for (const GmStandInCall& c : calls)
    if (c.msg == FR_MSG_CHILD_NOTIFY && c.word1 >= FR_NOTIFY_FIRST_PROGRAM) out.push_back(c.word1);
  calls.clear();
  return out;
}

uint32_t GmViewStandIn::Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (s_gmStandIn && msg->frameId && msg->frameId == s_gmStandIn->frame_) {
    // p1 and p2 are kept as bare values. What p1 points to is copied into the two words now,
    // because the sender's record need not outlive the message; for other messages the words stay
    // 0.
    GmStandInCall c{msg->message, p1, p2, 0, 0};
    if (msg->message == FR_MSG_CHILD_NOTIFY && p1) {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      c.word0 = uint32_t(rec->childId);
      c.word1 = rec->code;
      // Here p1 of the notification is the address of the sender's out word, so the answer is
      // there when the send returns.
      if (rec->childId == kInventoryChild && rec->code == kInventoryQueryCode && rec->p1)
        *reinterpret_cast<uint32_t*>(rec->p1) = s_gmStandIn->aggregateOpen;
    } else if ((msg->message == FR_MSG_KEY_DOWN || msg->message == FR_MSG_KEY_UP) && p1) {
      const auto* rec = reinterpret_cast<const FrKeyMsgRec*>(p1);
      c.word0 = rec->code;
      c.word1 = rec->modifiers;
    } else if ((msg->message == FR_MSG_MOUSE_DOWN || (msg->message >= FR_MSG_MOUSE_MOVE && msg->message <= FR_MSG_MOUSE_WHEEL)) &&
               p1) {
      const auto* rec = reinterpret_cast<const FrMouseMsgRec*>(p1);
      c.word0 = rec->value;
      c.word1 = rec->held;
    }
    if (msg->message == GameEvtGmEquipTarget::kNumber && p1 && s_gmStandIn->equipTarget)
      GameEvtRecordOf<GameEvtGmEquipTarget>(p1)->agent = *s_gmStandIn->equipTarget;
    // Recorded before the next procedure runs, so a message sent from within that one lands later
    // in calls.
    s_gmStandIn->calls.push_back(c);
  }
  return FrCallNextProc(msg, p1, p2);
}
