// The confirmation before an action on an item (removing a component and
// the like): a question naming the item, confirm and cancel, and the answer
// to the caller by a notification with the item. A caller may park a word
// or a pair of its own in it while it waits. No window of this program opens
// it: they all ask ReturnZero first, which never asks for a confirmation.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Client/Item/ItCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Ui/Controls/UiCtlApi.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

// Runs a small dialog that asks one question about an item and reports the answer to its parent.
// MarpConfirmRemovalProc handles the messages: attach has MarpCreate allocate the state and hang
// it on the frame's user data, later messages fetch it through MarpOf, and detach has MarpFree
// release it. A button's answer passes through MarpAnswer, which also destroys the frame, while a
// close only notifies. A word or a pair has to be parked before it can be read back.
constexpr uint32_t kMarpConfirmStyle = 0x24300, kMarpCancelStyle = 0x22300, kMarpTextStyle = 0x300;
constexpr uint32_t kMarpTextConfirm = 32, kMarpTextCancel = 24;
constexpr uint32_t kMarpButtonHandlerFlag = 2, kMarpDialogFlags = 1, kMarpStyleAdd = 0x30;
constexpr uint32_t kMarpNameFlags = 247, kMarpParamName = 10;
constexpr uint32_t kMarpKindNone = 10;

// One per dialog frame. It owns the two parked blocks, which stay null until a caller parks
// something.
struct MarpConfirmRemoval {
  FrId frame = 0;
  uint32_t item = 0, component = 0, kind = kMarpKindNone;
  uint32_t* word = nullptr;  // allocated at the first word parked
  uint32_t* pair = nullptr;  // allocated at the first pair parked
};

MarpConfirmRemoval* MarpOf(const FrMsgRec* msg) {
  EDASSERTMSG(msg->userData && *msg->userData, "MarpConfirmRemoval: no object");
  return msg->userData ? reinterpret_cast<MarpConfirmRemoval*>(*msg->userData) : nullptr;
}

void MarpCreate(const FrMsgRec* msg, uintptr_t p1) {
  EDASSERTMSG(msg->userData && !*msg->userData, "MarpConfirmRemoval: created twice");
  const auto* rec = reinterpret_cast<const MarpConfirmRemovalRec*>(CtlCreationDatum(p1));
  EDASSERTMSG(rec && rec->item, "MarpConfirmRemoval: no item");
  EDASSERTMSG(rec && MarpQuestionText(rec->kind), "MarpConfirmRemoval: no question for the kind");
  // Built by placement new in memory from MemAlloc, so MarpFree has to call the destructor and
  // MemFree by hand; a plain delete would not match.
  auto* m = new (MemAlloc(sizeof(MarpConfirmRemoval), 0, "VnConfirmRemoval.cpp", __LINE__)) MarpConfirmRemoval();
  *msg->userData = reinterpret_cast<uintptr_t>(m);
  m->frame = msg->frameId;
  m->item = rec->item;
  m->component = rec->component;
  m->kind = rec->kind;
  // The state is stored and filled before the first child is made, so a notification sent by a
  // child during its creation finds it.
  const FrId confirm = FrCreate(m->frame, kMarpConfirmStyle, MARP_CHILD_CONFIRM, UiCtlBtnProc, 0, u"BtnConfirm");
  CtlBtnSetText(confirm, TextFromId(kMarpTextConfirm));
  FrSetHandlerFlags(confirm, UiCtlBtnProc, kMarpButtonHandlerFlag, 0);
  const FrId cancel = FrCreate(m->frame, kMarpCancelStyle, MARP_CHILD_CANCEL, UiCtlBtnProc, 0, u"BtnCancel");
  CtlBtnSetText(cancel, TextFromId(kMarpTextCancel));
  FrSetHandlerFlags(cancel, UiCtlBtnProc, kMarpButtonHandlerFlag, 0);
  // The component's name when there is one, else the item's.
  const wchar* name = nullptr;
  // name starts as null and is tested below, so an item without a name puts the TextIdNone text
  // into the question instead of a null pointer.
  ItCliGetItemTexts(m->component ? m->component : m->item, kMarpNameFlags, 0, 0, &name, nullptr);
  CtlTextMlSetText(FrCreate(m->frame, kMarpTextStyle, MARP_CHILD_TEXT, CtlTextMlProc, 0, u"TxtQuestion"),
                   TextFormatId(MarpQuestionText(m->kind), kMarpParamName, name ? name : TextFromId(TextIdNone), 0));
}

void MarpFree(const FrMsgRec* msg) {
  if (!msg->userData || !*msg->userData) return;
  MarpConfirmRemoval* m = MarpOf(msg);
  // The parked blocks go first, since their pointers live in the object freed after them.
  MemFree(m->word);
  MemFree(m->pair);
  m->~MarpConfirmRemoval();
  MemFree(m);
  *msg->userData = 0;
}

// The answer goes to the caller, then the frame goes.
void MarpAnswer(MarpConfirmRemoval* m, uint32_t code) {
  // The id is copied so that nothing of m is read after the caller's handler has run. m is freed
  // at detach, so whoever calls this must not use it afterwards.
  const FrId frame = m->frame;
  FrNotifyParent(frame, code, m->item, 0);
  FrDestroy(frame);
}

// The text, then the buttons side by side at the bottom; h the line height.
void MarpLayout(FrId frame, const float* size) {
  const float h = FrGetLineHeight(frame);
  FrRect r{0, 0, size[0], size[1]};
  FrPlaceInRect(FrGetChild(frame, MARP_CHILD_TEXT), 0x114, &r, nullptr);
  FrInsetRect(FR_PLACE_MAX_Y, &r, h);
  // The buttons are placed in a copy, which leaves r its full width. The order of the ids decides
  // which button takes its place first.
  FrRect band = r;
  float tallest = 0;
  for (int32_t id : {MARP_CHILD_CANCEL, MARP_CHILD_CONFIRM}) {
    FrSizeSpec spec{0, 0, 0, 0, 0, 0, 0};
    FrPlaceInRect(FrGetChild(frame, id), 0x98, &band, &spec);
    tallest = std::max(tallest, spec.outHeight);
  }
  FrInsetRect(FR_PLACE_MAX_Y, &r, tallest);
}

void MarpPreferredSize(FrId frame, const FrPreferredSizeRec* rec) {
  if (!rec || !rec->answer) return;
  const float h = FrGetLineHeight(frame);
  const Vec2 confirm = FrGetPreferredSize(FrGetChild(frame, MARP_CHILD_CONFIRM), Vec2{0, 0});
  const Vec2 cancel = FrGetPreferredSize(FrGetChild(frame, MARP_CHILD_CANCEL), Vec2{0, 0});
  // The buttons side by side set the width at which the text is measured. With buttons 90 and 80
  // wide and 24 high, the text is measured at 170; if it comes out 40 high and a line is 16, the
  // answer is 170 by 80.
  const float width = confirm.x + cancel.x;
  const Vec2 text = FrGetPreferredSize(FrGetChild(frame, MARP_CHILD_TEXT), Vec2{width, 0});
  *rec->answer = Vec2{std::max(width, text.x), text.y + std::max(confirm.y, cancel.y) + h};
}

}  // namespace

uint32_t ReturnZero(uintptr_t) { return 0; }

uint32_t MarpQuestionText(uint32_t kind) {
  // Kind 1 and any kind out of range give 0, which means no question; MarpCreate asserts on it.
  // Kinds 6 to 9 share one text.
  static constexpr uint32_t kTexts[MARP_KINDS] = {78775, 0, 79421, 78776, 78777, 78778, 78779, 78779, 78779, 78779};
  return kind < MARP_KINDS ? kTexts[kind] : 0;
}

// Cases that break go on to the next handler at the end; those that return 0 stop here.
uint32_t MarpConfirmRemovalProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      if (const auto* q = reinterpret_cast<const FrClassQueryRec*>(p1); q && q->style) *q->style |= kMarpStyleAdd;
      break;
    case FR_MSG_ATTACH: MarpCreate(msg, p1); return 0;
    // Added after attach, when the dialog's children already exist.
    case FR_MSG_CREATED: FrAddHandler(msg->frameId, UiCtlDlgProc, kMarpDialogFlags); break;
    case FR_MSG_DETACH:
      MarpFree(msg);
      break;
    case FR_MSG_CLOSE_QUERY:
      // Closing is a cancel; the frame then closes.
      if (MarpConfirmRemoval* m = MarpOf(msg)) FrNotifyParent(m->frame, MARP_NOTIFY_CANCELLED, m->item, 0);
      break;
    case FR_MSG_CHILD_NOTIFY: {
      const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
      MarpConfirmRemoval* m = MarpOf(msg);
      // Clicks on the two buttons are answered here; other notifications go on to the next
      // handler.
      if (!n || !m || n->code != CTL_NOTIFY_BTN_CLICKED) break;
      if (n->childId == MARP_CHILD_CONFIRM) {
        MarpAnswer(m, MARP_NOTIFY_CONFIRMED);
        return 0;
      }
      if (n->childId == MARP_CHILD_CANCEL) {
        MarpAnswer(m, MARP_NOTIFY_CANCELLED);
        return 0;
      }
      break;
    }
    case FR_MSG_SIZE_CHANGED:
      // A size with a zero side is not laid out.
      if (const auto* size = reinterpret_cast<const float*>(p1); size && size[0] != 0 && size[1] != 0)
        MarpLayout(msg->frameId, size);
      break;
    case FR_MSG_PREFERRED_SIZE: MarpPreferredSize(msg->frameId, reinterpret_cast<const FrPreferredSizeRec*>(p1)); return 0;
    case MARP_MSG_ITEM:
      if (auto* out = reinterpret_cast<uint32_t*>(p1)) *out = MarpOf(msg)->item;
      return 0;
    case MARP_MSG_WORD: {
      MarpConfirmRemoval* m = MarpOf(msg);
      EDASSERTMSG(m->word, "MarpConfirmRemoval: no word parked");
      // With nothing parked the caller's variable is left as it was, so it should hold a sensible
      // value beforehand.
      if (auto* out = reinterpret_cast<uint32_t*>(p1); out && m->word) *out = *m->word;
      return 0;
    }
    case MARP_MSG_PAIR: {
      MarpConfirmRemoval* m = MarpOf(msg);
      EDASSERTMSG(m->pair, "MarpConfirmRemoval: no pair parked");
      if (auto* out = reinterpret_cast<uint32_t*>(p1); out && m->pair) out[0] = m->pair[0], out[1] = m->pair[1];
      return 0;
    }
    case MARP_MSG_PARK_WORD: {
      MarpConfirmRemoval* m = MarpOf(msg);
      // The block is kept for the life of the dialog, so parking again overwrites the earlier
      // word. Here p1 is the word itself, whereas for a pair it points to two words, which are
      // copied.
      if (!m->word) m->word = static_cast<uint32_t*>(MemAlloc(sizeof(uint32_t), 0, "VnConfirmRemoval.cpp", __LINE__));
      *m->word = uint32_t(p1);
      return 0;
    }
    case MARP_MSG_PARK_PAIR: {
      MarpConfirmRemoval* m = MarpOf(msg);
      const auto* in = reinterpret_cast<const uint32_t*>(p1);
      EDASSERTMSG(in, "MarpConfirmRemoval: no pair to park");
      if (!in) return 0;
      if (!m->pair) m->pair = static_cast<uint32_t*>(MemAlloc(2 * sizeof(uint32_t), 0, "VnConfirmRemoval.cpp", __LINE__));
      m->pair[0] = in[0], m->pair[1] = in[1];
      return 0;
    }
    default: break;
  }
  return FrCallNextProc(msg, p1, p2);
}
