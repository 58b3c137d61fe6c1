// The character action button: a small button beside a player's name that
// opens a pop-up list of the actions its mask offers, each labelled with the
// name. A click on an entry, or a release over one after dragging from the
// button, tells the parent which action; the button sends nothing itself.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Platform/Os/OsMouseApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiArtDrawApi.h"

namespace {

constexpr uint32_t kGmCharActionClassStyle = 0x38000, kGmCharActionClassStyleBare = 0x38002;
constexpr uint32_t kGmCharActionMenuStyle = 0x4028, kGmCharActionLabelStyle = 0x20280;
constexpr uint32_t kGmCharActionLabelTextStyle = 16;
constexpr uint32_t kGmCharActionTextStyleMsg = 75, kGmCharActionTextColourMsg = 74, kGmCharActionBtnMsg71 = 71;
constexpr uint32_t kGmCharActionColourLit = 0xFFFFEAB8, kGmCharActionColourPlain = 0xFFF0F0F0;
// The mask is the layer number as a bit: layer 5 is 1 << 5 = 0x20. Change both together, or the
// border is invalidated and tested on one layer and drawn on another.
constexpr uint32_t kGmCharActionBorderMask = 0x20, kGmCharActionBorderLayer = 5;
constexpr uint32_t kGmCharActionEntryClicked = 6, kGmCharActionMenuGone = 3;
// Compared with dx * dx + dy * dy, which spares a square root: a move of (3, 2) gives 13 and is no
// drag yet, while (4, 0) gives 16 and is one.
constexpr float kGmCharActionDragSquared = 16;  // 4 units
// Indexed by action number, so the order must follow the bits of the action mask.
constexpr uint32_t kGmCharActionText[GM_CHAR_ACTIONS] = {443, 439, 440, 441, 442, 445};

// Open() builds this on its stack for each entry, so an entry reads it during OnAttach and keeps
// no pointer to it.
struct GmCharActionEntryRec {
  uint32_t action;
  const wchar* name;
};

// ---- Entry -----------------------------------------------------------------------------------
class GmCharActionEntry : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GmCharActionEntryRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->action < GM_CHAR_ACTIONS, "GmCharAction.cpp: an entry above 5");
    const FrId label = FrCreate(frameId, kGmCharActionLabelStyle, 0, CtlTextProc,
                                reinterpret_cast<uintptr_t>(
                                    TextFormatId(kGmCharActionText[rec->action], 7, rec->name ? rec->name : u"", 0)),
                                nullptr);
    FrSendMsg(label, kGmCharActionTextStyleMsg, kGmCharActionLabelTextStyle, 0);
    // Comes after the label's creation, since SetLit colours the label through child 0.
    SetLit(false);
  }
  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    if (!rec || !(rec->mask & kGmCharActionBorderMask)) return;
    const FrRect box = {0, 0, rec->width, rec->height};
    UiArtDrawSelectBorderOn(frameId, &box, kGmCharActionBorderLayer, lit_ ? 1 : 0, 0);
  }
  void OnMargins(uintptr_t r) override {
    auto* m = reinterpret_cast<float*>(r);
    m[0] = 1, m[1] = 0, m[2] = 1, m[3] = 2;
  }
  void OnHover(uintptr_t p) override { SetLit(p != 0); }
  // The entry tells just its list. The button receives this wrapped in the list's own item
  // notification and takes the action from the entry's child id.
  void OnButtonUp(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (mouse && mouse->value == FrButtonLeft) FrNotifyParent(frameId, kGmCharActionEntryClicked, 0, 0);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    const FrId label = FrGetChild(frameId, 0);
    EDASSERTMSG(label, "GmCharAction.cpp: an entry without its label");
    *rec->answer = FrGetPreferredSize(label, {rec->availWidth, rec->availHeight});
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == GM_CHAR_ACTION_ENTRY_LIGHT) SetLit(p != 0);
    return 0;
  }

 private:
  // Reached both by the mouse over the entry and by the button's light message during a drag; the
  // last call wins.
  void SetLit(bool lit) {
    lit_ = lit;
    if (const FrId label = FrGetChild(frameId, 0))
      FrSendMsg(label, kGmCharActionTextColourMsg, lit ? kGmCharActionColourLit : kGmCharActionColourPlain, 0);
    FrInvalidateLayers(frameId, kGmCharActionBorderMask);
  }
  bool lit_ = false;
};

// ---- Button ----------------------------------------------------------------------------------
class GmCharActionButton : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message != FR_MSG_CLASS_QUERY) return FrCallNextProc(msg, p1, p2);
    const auto* query = reinterpret_cast<const FrClassQueryRec*>(p1);
    CtlClassSetBase(p1, UiCtlBtnProc);
    // The buttons below take their creation datum for a caption: the record
    // is no text (read as one it was an invalid string for display), so they
    // get the empty text.
    if (query->baseUserData) *query->baseUserData = reinterpret_cast<uintptr_t>(u"");
    *query->style |= query->userData ? kGmCharActionClassStyle : kGmCharActionClassStyleBare;
    return 0;
  }

  // Mask and name are copied because the menu is built later, at a press, when the creation record
  // need not exist any more. Without a name the buffer stays empty.
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GmCharActionRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec, "GmCharAction: created without its record");
    mask_ = rec->actionMask;
    if (rec->name) StrCopyLenW(name_, rec->name, GM_CHAR_ACTION_NAME_CHARS);
  }

  // A left press toggles the menu. Each press also starts a new drag measurement, so an earlier
  // drag cannot make the next release count as a choice.
  void OnButtonDown(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (!mouse || mouse->value != FrButtonLeft) return;
    if (const FrId menu = Menu()) FrDestroy(menu);
    else Open();
    press_ = {mouse->x, mouse->y};
    tracking_ = false;
  }

  void OnMouseMove(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    const FrId menu = Menu();
    if (!mouse || !(mouse->held & FrMaskLeft) || !menu) return;
    const float dx = mouse->x - press_.x, dy = mouse->y - press_.y;
    // Once tracking_ is set the distance no longer matters: a drag that returns close to the press
    // point still follows the entries.
    if (!tracking_ && dx * dx + dy * dy < kGmCharActionDragSquared) return;
    const uint32_t under = GmCharActionEntryAt(menu, FrMapPoint(frameId, {mouse->x, mouse->y}, menu));
    // Messages go out only when the entry under the mouse changes. GM_CHAR_ACTION_NONE must not be
    // below GM_CHAR_ACTIONS, as the range tests use it to skip the message when no entry is meant.
    if (under != lit_) {
      if (lit_ < GM_CHAR_ACTIONS) FrSendMsg(CtlFrameListGetItem(menu, int32_t(lit_)), GM_CHAR_ACTION_ENTRY_LIGHT, 0, 0);
      if (under < GM_CHAR_ACTIONS) FrSendMsg(CtlFrameListGetItem(menu, int32_t(under)), GM_CHAR_ACTION_ENTRY_LIGHT, 1, 0);
      lit_ = under;
    }
    tracking_ = true;
  }

  // A release without a drag does nothing here, so a plain click leaves the menu open for a second
  // click on an entry.
  void OnButtonUp(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    const FrId menu = Menu();
    if (!mouse || mouse->value != FrButtonLeft || !tracking_ || !menu) return;
    const uint32_t under = GmCharActionEntryAt(menu, FrMapPoint(frameId, {mouse->x, mouse->y}, menu));
    if (under < GM_CHAR_ACTIONS) FrNotifyParent(frameId, GM_CHAR_ACTION_NOTIFY_CHOSEN, under, 0);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->childId != GM_CHAR_ACTION_MENU) return;
    if (n->code == kGmCharActionMenuGone) {
      FrSendMsg(frameId, kGmCharActionBtnMsg71, 0, 0);
      return;
    }
    if (n->code != CTL_NOTIFY_FLIST_ITEM || !n->p1) return;
    // The list's notification carries the entry's own record in p1; its childId is the action
    // number that Open() gave the entry.
    const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
    if (item->code != kGmCharActionEntryClicked) return;
    // The parent may destroy this button while it handles the notification, and the object with
    // it. From then on only the local id is used, and the menu is looked up again because it may
    // be gone too.
    const FrId self = frameId;
    FrNotifyParent(self, GM_CHAR_ACTION_NOTIFY_CHOSEN, uint32_t(item->childId), 0);
    if (FrExists(self))
      if (const FrId menu = FrGetChild(self, GM_CHAR_ACTION_MENU)) FrDestroy(menu);
  }

  void OnLayout(uintptr_t) override {
    const FrId menu = Menu();
    if (!menu) return;
    const Vec2 size = FrGetPreferredSize(menu, {0, 0});
    // Shifted by its own height, the menu lies against the button's y = 0 edge without covering
    // the button.
    FrSetRect(menu, {0, -size.y}, size);
  }

 private:
  FrId Menu() const { return FrGetChild(frameId, GM_CHAR_ACTION_MENU); }

  void Open() {
    // With no known action bit set there is nothing to offer, and no empty menu appears.
    if (!(mask_ & GM_CHAR_ACTION_ALL)) return;
    const FrId menu = FrCreate(frameId, kGmCharActionMenuStyle, GM_CHAR_ACTION_MENU, CtlFrameListProc, 0, nullptr);
    FrAddHandler(menu, UiCtlTipProc, 0);
    for (uint32_t action = 0; action < GM_CHAR_ACTIONS; ++action) {
      // A mask of 0x12 has bits 1 and 4 set, so two entries appear, with texts 439 and 442 and
      // child ids 1 and 4. The ids are actions, not rows, which lets lookups and notifications use
      // them directly.
      if (!((mask_ >> action) & 1)) continue;
      const GmCharActionEntryRec rec{action, name_};
      CtlFrameListAddFrame(menu, 0, int32_t(action), GmCharActionEntryProc, reinterpret_cast<uintptr_t>(&rec));
    }
    // New entries start unlit, so the record of the lit one must start at none; a value left from
    // an earlier menu would stop that same entry from lighting.
    lit_ = GM_CHAR_ACTION_NONE;
    FrRequestLayout(frameId);
  }

  // lit_ is the action lit by dragging; entries lit by hovering are not recorded here.
  uint32_t mask_ = 0, lit_ = GM_CHAR_ACTION_NONE;
  Vec2 press_ = {0, 0};
  bool tracking_ = false;
  wchar name_[GM_CHAR_ACTION_NAME_CHARS] = {};
};

}  // namespace

// The point must be in the menu's coordinates, which is why callers map it first. Right and bottom
// edges are excluded, so touching entries never both match: with one at y 0 to 20 and the next
// from 20, a point at 20 belongs to the second. Gaps and points outside give GM_CHAR_ACTION_NONE.
uint32_t GmCharActionEntryAt(FrId menu, Vec2 point) {
  for (FrId item = FrGetRelative(menu, 1, 0); item; item = FrGetRelative(menu, 5, item)) {
    Vec2 pos{}, size{};
    FrGetGeometry(item, &pos, &size, nullptr, nullptr);
    if (point.x >= pos.x && point.x < pos.x + size.x && point.y >= pos.y && point.y < pos.y + size.y)
      return uint32_t(FrGetChildId(item));
  }
  return GM_CHAR_ACTION_NONE;
}

uint32_t GmCharActionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmCharActionButton>(msg, p1, p2);
}
uint32_t GmCharActionEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmCharActionEntry>(msg, p1, p2);
}
