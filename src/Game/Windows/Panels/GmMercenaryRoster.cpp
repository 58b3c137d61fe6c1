// The mercenary roster: the account's unlocked mercenary slots as turning
// swatches and a larger preview of the chosen one. An empty slot can take a
// copy of the player's character with a chosen chatter; a used one can be
// dismissed once the player types the mercenary's name.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Panels/GmStylistApi.h"
#include "Net/Check/GmNameApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

// Turns the account's slot values and the hero records into one selected slot, and makes the rest
// of the window follow from it. Attaching builds the children, works out how many slots are
// unlocked and selects the first. From then on the picker's choices, storing and dismissing all
// end in SelectSlot, which sets the texts and decides which controls can be used. Hero data is
// read anew through GmStylistPeers on each selection, so the window keeps no copy of it.
// Dismissing goes through a modal child dialog that reports back by notification before it
// destroys itself.
constexpr uint32_t kGmRosterButtonStyle = 0x20000, kGmRosterSpinStyle = 0x8000, kGmRosterPreviewStyle = 0x1040;
constexpr uint32_t kGmRosterDlgStyle = 0x30, kGmRosterDlgTextStyle = 0x300, kGmRosterDlgEditStyle = 0x2C300,
                   kGmRosterDlgConfirmStyle = 0x24300, kGmRosterDlgCancelStyle = 0x22300, kGmRosterDlgFont = 8;
constexpr uint32_t kGmRosterSpinRange = 79, kGmRosterSpinUp = 7, kGmRosterSpinDown = 6;
constexpr uint32_t kGmRosterNotifyConfirm = 6, kGmRosterNotifyCancel = 7;
constexpr uint32_t kGmRosterTextDismiss = 93651, kGmRosterTextStore = 93650, kGmRosterTextCancel = 24,
                   kGmRosterTextName = 8, kGmRosterTextCopied = 93733, kGmRosterTextEmpty = 93734,
                   kGmRosterTextAsk = 93646, kGmRosterTextConfirm = 448;
constexpr float kGmRosterDlgButtonMin = 120, kGmRosterDlgWidthMin = 240, kGmRosterDlgMeasure = 300;
constexpr float kGmRosterDlgFrame = 24;  // the dialog frame's borders round the content
constexpr uint32_t kGmRosterNameChars = CH_CLI_HERO_NAME_CHARS;

// Counts attached roster windows. OnAttach expects 0 and OnDetach expects 1, so a second window
// trips the assertion.
uint32_t s_gmRosterLive = 0;

// A slot holds a mercenary while its hero has a look word; a slot whose hero
// record is missing counts as empty.
bool GmRosterHolds(uint32_t slot) {
  const ChCliHeroEntry* e = GmStylistPeersGet().Mercenary(slot);
  return e && e->lookComposite;
}
// The mercenary's name of a slot, empty when the slot holds none.
const wchar* GmRosterName(uint32_t slot) {
  const ChCliHeroEntry* e = GmStylistPeersGet().Mercenary(slot);
  return e && e->lookComposite ? e->name : u"";
}

// ---- Dismiss dialog ----------------------------------------------------------------------------
class GmRosterDismiss : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    // Only the class query is answered here, by naming CtlDefProc as the base; other messages must
    // go on to the next procedure or the dialog would lose its behaviour.
    if (msg->message != FR_MSG_CLASS_QUERY) return FrCallNextProc(msg, p1, p2);
    CtlClassSetBase(p1, CtlDefProc);
    return 0;
  }

  void OnAttach(uintptr_t p) override {
    const auto* name = reinterpret_cast<const wchar*>(CtlCreationDatum(p));
    // The name arrives as a pointer into a hero record, so the dialog keeps its own copy to
    // compare with. The limit is one below the array's size, which leaves room for the closing
    // zero.
    StrCopyLenW(name_, name ? name : u"", kGmRosterNameChars - 1);
    FrAddHandler(frameId, UiCtlDlgProc, 0);
    const FrId text = FrCreate(frameId, kGmRosterDlgTextStyle, GM_ROSTER_DLG_TEXT, CtlTextProc,
                               reinterpret_cast<uintptr_t>(TextFormatId(kGmRosterTextAsk, 7, name_, 0)), nullptr);
    FrSetTextStyle(text, kGmRosterDlgFont);
    const FrId edit = FrCreate(frameId, kGmRosterDlgEditStyle, GM_ROSTER_DLG_EDIT, UiEditBoxProc, 0, nullptr);
    FrSendMsg(edit, CTL_EDIT_MSG_SET_MAX, kGmRosterNameChars, 0);
    const FrId confirm = FrCreate(frameId, kGmRosterDlgConfirmStyle, GM_ROSTER_DLG_CONFIRM, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetText(confirm, TextFromId(kGmRosterTextConfirm));
    // Confirm starts disabled because nothing is typed yet; the edit's change notifications switch
    // it from here on.
    FrEnable(confirm, 0);
    const FrId cancel = FrCreate(frameId, kGmRosterDlgCancelStyle, GM_ROSTER_DLG_CANCEL, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetText(cancel, TextFromId(kGmRosterTextCancel));
    FrSetFocus(edit);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == GM_ROSTER_DLG_EDIT && n->code == CTL_NOTIFY_EDIT_CHANGED) {
      FrEnable(FrGetChild(frameId, GM_ROSTER_DLG_CONFIRM), Matches() ? 1 : 0);
      return;
    }
    if (n->code != CTL_NOTIFY_BTN_CLICKED) return;
    // The name is compared again at the click, so the enabled state of the button is not what
    // guards the dismissal.
    if (n->childId == GM_ROSTER_DLG_CONFIRM && Matches()) Close(kGmRosterNotifyConfirm);
    else if (n->childId == GM_ROSTER_DLG_CANCEL) Close(kGmRosterNotifyCancel);
  }

  // Text, a line, the edit, a line, the buttons side by side.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    // y grows upward, so the layout starts at the top edge h and subtracts heights on the way
    // down. After each subtraction y is the lower edge of the child about to be placed.
    const float w = size[0], h = size[1], line = Line();
    const FrId text = FrGetChild(frameId, GM_ROSTER_DLG_TEXT), edit = FrGetChild(frameId, GM_ROSTER_DLG_EDIT);
    const Vec2 ts = FrGetPreferredSize(text, {w, 0}), es = FrGetPreferredSize(edit, {w, 0});
    const Vec2 bs = ButtonSize();
    float y = h - ts.y;
    FrSetRect(text, {0, y}, {w, ts.y});
    y -= line + es.y;
    FrSetRect(edit, {0, y}, {w, es.y});
    y -= line + bs.y;
    // The spare width is split in three: left, between and right. With w 300 and buttons 120 wide
    // the gap is 20, so confirm starts at 20 and cancel at 160, ending at 280.
    const float gap = std::max(0.0f, (w - 2 * bs.x) / 3);
    // When the content is taller than the dialog y falls below 0; the clamp keeps the buttons at
    // the bottom edge, even if they then cover part of the edit.
    FrSetRect(FrGetChild(frameId, GM_ROSTER_DLG_CONFIRM), {gap, std::max(0.0f, y)}, bs);
    FrSetRect(FrGetChild(frameId, GM_ROSTER_DLG_CANCEL), {2 * gap + bs.x, std::max(0.0f, y)}, bs);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    // The dialog has no size of its own yet, so text and edit are measured against a trial width
    // of 300.
    const Vec2 ts = FrGetPreferredSize(FrGetChild(frameId, GM_ROSTER_DLG_TEXT), {kGmRosterDlgMeasure, 0});
    const Vec2 es = FrGetPreferredSize(FrGetChild(frameId, GM_ROSTER_DLG_EDIT), {kGmRosterDlgMeasure, 0});
    const Vec2 bs = ButtonSize();
    // The widest need wins. Two buttons at their minimum of 120 just fill the floor of 240, while
    // a label that needs 150 raises the width to at least 300.
    const float w = std::max({kGmRosterDlgWidthMin, ts.x, es.x, 2 * bs.x});
    *rec->answer = {w, ts.y + es.y + bs.y + 2 * Line()};
  }

 private:
  // The vertical spacing follows the font: half the height of the text measured without a width,
  // plus 8. A height of 24 gives 20.
  float Line() const { return FrGetPreferredSize(FrGetChild(frameId, GM_ROSTER_DLG_TEXT), {0, 0}).y / 2 + 8; }
  // Both buttons get one size, the larger of the two in each direction, so the layout can treat
  // them alike.
  Vec2 ButtonSize() const {
    Vec2 s = FrGetPreferredSize(FrGetChild(frameId, GM_ROSTER_DLG_CONFIRM), {0, 0});
    const Vec2 c = FrGetPreferredSize(FrGetChild(frameId, GM_ROSTER_DLG_CANCEL), {0, 0});
    return {std::max({s.x, c.x, kGmRosterDlgButtonMin}), std::max(s.y, c.y)};
  }
  // The typed text is normalised before the comparison, name_ is compared as it was handed in. An
  // empty name_ matches nothing; without that test an untouched edit would equal it and allow the
  // dismissal.
  bool Matches() const {
    wchar typed[kGmRosterNameChars] = {};
    CtlEditGetText(FrGetChild(frameId, GM_ROSTER_DLG_EDIT), kGmRosterNameChars, typed);
    NameNormalize(typed);
    return name_[0] && StrCmpW(typed, name_) == 0;
  }
  // The parent is told first, while name_ is still alive for it to read. It may destroy the dialog
  // during that call, so the frame id is held in a local and checked before destroying, and no
  // member is touched afterwards.
  void Close(uint32_t code) {
    const FrId self = frameId;
    FrNotifyParent(self, code, reinterpret_cast<uintptr_t>(name_), 0);
    if (FrExists(self)) FrDestroy(self);
  }

  wchar name_[kGmRosterNameChars] = {};
};

// ---- Window ------------------------------------------------------------------------------------
class GmMercenaryRoster : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    EDASSERTMSG(s_gmRosterLive == 0, "MercenaryRoster: a second window");
    ++s_gmRosterLive;
    // Children are found by id throughout. The name strings do not tell what a child does here:
    // the dismiss button is named "Apply" and the store button "Random".
    Button(GM_ROSTER_DISMISS, u"Apply", kGmRosterTextDismiss);
    Button(GM_ROSTER_CANCEL, u"Cancel", kGmRosterTextCancel);
    const FrId spin =
        FrCreate(frameId, kGmRosterSpinStyle, GM_ROSTER_CHATTER_SPIN, UiSpinnerProc, 0, u"SpinnerChatter");
    // This range does not bound the chatter. OnChildNotify looks just at the up and down codes and
    // keeps the number itself.
    const CtlScrollRange range{0, 10};
    FrSendMsg(spin, kGmRosterSpinRange, reinterpret_cast<uintptr_t>(&range), 0);
    Button(GM_ROSTER_STORE, u"Random", kGmRosterTextStore);
    FrCreate(frameId, kGmRosterPreviewStyle, GM_ROSTER_PREVIEW, GmStylistPreviewProc, 1, u"Preview");
    FrCreate(frameId, 0, GM_ROSTER_INFO, CtlTextMlProc, 0, u"InfoText");
    FrCreate(frameId, 0, GM_ROSTER_CHATTER, CtlTextMlProc, 0, u"CostText");
    FrCreate(frameId, 0, GM_ROSTER_PICKER, GmStylistPickerProc, GM_PICKER_ROSTER, u"RosterPicker");
    FrApplyForm(frameId, u"GmView-MercenaryRoster");

    GmStylistPeers& peers = GmStylistPeersGet();
    uint32_t count = 0;
    // The unlocked slots are the sum of three account values. A sum of 10 is logged and cut to 8,
    // since Mercenary takes slots 0 to 7.
    for (uint32_t id : GM_ROSTER_SLOT_VALUES) count += peers.ItemValue(id);
    if (count > GM_ROSTER_SLOTS_MOST) {
      GmStylistLogOnce("MercenaryRoster: more unlocked slots than the roster holds", count);
      count = GM_ROSTER_SLOTS_MOST;
    }
    // count_ must be set before SelectSlot, which checks the slot against it; with count_ still 0
    // the window would come up with nothing selected.
    count_ = count;
    FrSendMsg(Child(GM_ROSTER_PICKER), GM_PICKER_COUNT, count_, 0);
    SelectSlot(0);
    ShowChatter();
    FrSendMsg(Child(GM_ROSTER_PICKER), GM_PICKER_ROSTER_REBUILD, 0, 0);
  }
  void OnDetach() override {
    EDASSERTMSG(s_gmRosterLive == 1, "MercenaryRoster: a window gone that was not made");
    --s_gmRosterLive;
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case GM_ROSTER_DISMISS:
        if (n->code == CTL_NOTIFY_BTN_CLICKED && Used(selected_)) AskDismiss();
        return;
      case GM_ROSTER_CANCEL:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) FrDestroy(frameId);
        return;
      case GM_ROSTER_STORE:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Store();
        return;
      case GM_ROSTER_CHATTER_SPIN:
        // The chatter runs from 0 to 13 and wraps both ways: up from 13 gives 0, down from 0 gives
        // 13. Zero is tested before subtracting because the value is unsigned.
        if (n->code == kGmRosterSpinUp) chatter_ = chatter_ + 1 >= GM_ROSTER_CHATTERS ? 0 : chatter_ + 1;
        else if (n->code == kGmRosterSpinDown) chatter_ = chatter_ == 0 ? GM_ROSTER_CHATTERS - 1 : chatter_ - 1;
        else return;
        ShowChatter();
        return;
      case GM_ROSTER_PICKER:
        if (n->code == GM_STYLIST_NOTIFY_CHOSEN) SelectSlot(uint32_t(n->p1));
        return;
      case GM_ROSTER_DIALOG:
        // The slot is tested again because its record can change while the dialog is open. A
        // cancel code needs no work here, as the dialog closes itself after notifying.
        if (n->code == kGmRosterNotifyConfirm && Used(selected_)) {
          GmStylistPeersGet().DismissMercenary(selected_);
          Refresh();
        }
        return;
      default: return;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  void Button(int32_t id, const wchar* name, uint32_t text) {
    const FrId b = FrCreate(frameId, kGmRosterButtonStyle, id, UiCtlBtnProc, 0, name);
    CtlBtnSetText(b, TextFromId(text));
  }
  // The bound is tested first, so GM_STYLIST_NONE counts as unused and never reaches the hero
  // lookup.
  bool Used(uint32_t slot) const { return slot < count_ && GmRosterHolds(slot); }
  // A used slot holding a copy of the player's character.
  bool PlayerCopied() const {
    // Copies are recognised by name alone. Without a player name the answer is false, so storing
    // is not held back.
    const wchar* player = GmStylistPeersGet().PlayerName();
    if (!player || !player[0]) return false;
    for (uint32_t s = 0; s < count_; ++s)
      if (Used(s) && StrCmpW(GmRosterName(s), player) == 0) return true;
    return false;
  }

  // One past the last slot wraps to the first: with 3 slots, 3 becomes 0, while 4 or
  // GM_STYLIST_NONE leaves nothing selected. With no slots 0 equals count_ and still ends in the
  // branch below.
  void SelectSlot(uint32_t slot) {
    if (slot == count_) slot = 0;
    if (slot >= count_) {
      // No unlocked slot: nothing to select, nothing to store or dismiss.
      if (!count_) GmStylistLogOnce("MercenaryRoster: no unlocked mercenary slot", 0);
      selected_ = GM_STYLIST_NONE;
      FrEnable(Child(GM_ROSTER_DISMISS), 0);
      FrEnable(Child(GM_ROSTER_STORE), 0);
      FrShow(Child(GM_ROSTER_CHATTER_SPIN), 0);
      FrShow(Child(GM_ROSTER_CHATTER), 0);
      CtlTextMlSetText(Child(GM_ROSTER_INFO), TextFromId(kGmRosterTextEmpty));
      return;
    }
    selected_ = slot;
    FrSendMsg(Child(GM_ROSTER_PREVIEW), GM_PREVIEW_SLOT, slot, 0);
    FrSendMsg(Child(GM_ROSTER_PICKER), GM_PICKER_SELECT, slot, 0);
    const bool used = Used(slot);
    const FrId info = Child(GM_ROSTER_INFO);
    if (used) CtlTextMlSetText(info, TextFormatId(kGmRosterTextName, 7, GmRosterName(slot), 0));
    else CtlTextMlSetText(info, TextFromId(PlayerCopied() ? kGmRosterTextCopied : kGmRosterTextEmpty));
    FrEnable(Child(GM_ROSTER_DISMISS), used ? 1 : 0);
    FrShow(Child(GM_ROSTER_CHATTER_SPIN), used ? 0 : 1);
    FrShow(Child(GM_ROSTER_CHATTER), used ? 0 : 1);
    FrEnable(Child(GM_ROSTER_STORE), !used && !PlayerCopied() ? 1 : 0);
  }

  void ShowChatter() { CtlTextMlSetText(Child(GM_ROSTER_CHATTER), TextFromId(GmRosterChatterText(chatter_))); }

  void Store() {
    // Repeats the conditions that enable the store button, against the records as they are at the
    // click. The first test also covers GM_STYLIST_NONE.
    if (selected_ >= count_ || Used(selected_) || PlayerCopied()) return;
    GmStylistPeers& peers = GmStylistPeersGet();
    // chatter_ counts from 0 while the request counts from 1, so 0 is sent as 1 and 13 as 14.
    peers.StoreMercenary(selected_, peers.Appearance(), chatter_ + 1);
    Refresh();
  }
  // Selecting the same slot again recomputes texts and buttons from whatever the hero records say
  // at this moment; the picker then rebuilds its swatches.
  void Refresh() {
    SelectSlot(selected_);
    FrSendMsg(Child(GM_ROSTER_PICKER), GM_PICKER_ROSTER_REBUILD, 0, 0);
  }

  void AskDismiss() {
    // The dialog is looked up by its id, so an earlier one has to go before another takes that id.
    if (const FrId old = Child(GM_ROSTER_DIALOG)) FrDestroy(old);
    const FrId d = FrCreate(frameId, kGmRosterDlgStyle | FR_STYLE_MODAL | FR_STYLE_POPUP, GM_ROSTER_DIALOG,
                            GmRosterDismissProc, reinterpret_cast<uintptr_t>(GmRosterName(selected_)), nullptr);
    Vec2 size{}, own{};
    FrGetGeometry(frameId, nullptr, &own, nullptr, nullptr);
    const Vec2 want = FrGetPreferredSize(d, {own.x, own.y});
    // The preferred size covers the content alone, so the frame is added before centring. A window
    // of 600 by 400 and content of 276 by 176 give a dialog of 300 by 200 at 150, 100. A dialog
    // larger than the window starts at 0.
    size = {want.x + kGmRosterDlgFrame, want.y + kGmRosterDlgFrame};
    FrSetRect(d, {std::max(0.0f, (own.x - size.x) / 2), std::max(0.0f, (own.y - size.y) / 2)}, size);
    FrSetFocus(FrGetChild(d, GM_ROSTER_DLG_EDIT));
  }

  uint32_t count_ = 0, selected_ = GM_STYLIST_NONE, chatter_ = 0;
};

// Registers the window procedure during static initialisation. The comma expression exists for
// that call; the bool merely gives it a place to run.
const bool s_gmRosterFilled = (GmWindowsFill({.MercenaryRosterProc = MercenaryRosterProcOwn}), true);

}  // namespace

uint32_t MercenaryRosterProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmMercenaryRoster>(msg, p1, p2);
}
uint32_t GmRosterDismissProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmRosterDismiss>(msg, p1, p2);
}
