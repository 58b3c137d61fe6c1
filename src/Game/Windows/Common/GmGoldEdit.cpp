// The money edit: an amount of gold typed or stepped as platinum (1,000 gold)
// and gold, each with its edit box, coin and spin button. The amount stays
// between a minimum and a maximum; the maximum can follow the player's
// carried gold, or what may be deposited into or withdrawn from storage.
// Also the player's money as the money windows read it, and the two limits.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiTipApi.h"

#include <algorithm>

namespace {

// Keeps one amount, value_, and changes it only through SetValue, which clamps it to the two
// bounds, rewrites the boxes and, when asked, tells the parent. Spin clicks and typed text come in
// through OnChildNotify, messages and gold events through OnControl. With a following style,
// Recompute derives the maximum from the limit functions at the end, and the gold events trigger
// it again. The two boxes are only a view of value_, split at 1,000, and writing_ keeps their own
// rewriting from being taken for typing.
constexpr uint32_t kGmGoldEditBoxStyle = 0x800000, kGmGoldEditSpinStyle = 0x8000;
// Box sizes with the terminator: three digits of gold, four of platinum.
constexpr uint32_t kGmGoldEditGoldChars = 4, kGmGoldEditPlatChars = 5;
constexpr uint32_t kGmGoldEditMouseHover = 16;
constexpr uint32_t kGmGoldEditBoxChanged = 6, kGmGoldEditBoxEnter = 9, kGmGoldEditBoxEscape = 10;
constexpr uint32_t kGmGoldEditSpinDown = 6, kGmGoldEditSpinUp = 7;
constexpr uint32_t kGmGoldEditPlatinum = 1000;

class GmGoldEditor : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_QUERY) {
      CtlSetDefProc(p1);
      return 0;
    }
    return FrCallNextProc(msg, p1, p2);
  }

  // The boxes must exist before Recompute and Refresh, which write into them. The coin list is
  // released here once both icons have been created from it. The last Refresh passes true so that
  // a starting amount of 0 is written too, whatever number a new box reports.
  void OnAttach(uintptr_t) override {
    Box(GM_GOLD_EDIT_BOX_GOLD, u"EditGold", kGmGoldEditGoldChars);
    Box(GM_GOLD_EDIT_BOX_PLAT, u"EditPlat", kGmGoldEditPlatChars);
    HFrameImageList coins = GmGoldCoinListLoad();
    Icon(GM_GOLD_EDIT_ICON_GOLD, u"IconGold", coins, GM_GOLD_CELL_GOLD, GM_GOLD_TEXT_TIP_GOLD);
    Icon(GM_GOLD_EDIT_ICON_PLAT, u"IconPlat", coins, GM_GOLD_CELL_PLATINUM, GM_GOLD_TEXT_TIP_PLATINUM);
    HandleReleaseIfSet(&coins);
    Spin(GM_GOLD_EDIT_SPIN_GOLD, u"SpinGold");
    Spin(GM_GOLD_EDIT_SPIN_PLAT, u"SpinPlat");
    FrApplyForm(frameId, u"GmGoldEdit");
    if (Followed()) {
      Follow(true);
      Recompute();
    }
    Refresh(true);
  }

  // On disabling, focus is dropped only when one of the two boxes holds it; focus elsewhere is
  // left alone. The test for a nonzero focus keeps "no focus" from matching a child id of 0.
  void OnEnable(uintptr_t p) override {
    if (p) return;
    const FrId focus = FrGetFocus();
    if (focus && (focus == Child(GM_GOLD_EDIT_BOX_GOLD) || focus == Child(GM_GOLD_EDIT_BOX_PLAT))) FrSetFocus(0);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case GM_GOLD_EDIT_SPIN_GOLD:
      case GM_GOLD_EDIT_SPIN_PLAT: {
        const uint32_t step = n->childId == GM_GOLD_EDIT_SPIN_GOLD ? 1 : kGmGoldEditPlatinum;
        // The test against step prevents an unsigned wrap: 400 less 1,000 would become a huge
        // number, which Clamp would turn into the maximum. So platinum down at 400 does nothing,
        // rather than going to the minimum.
        if (n->code == kGmGoldEditSpinUp)
          StepUp(step);
        else if (n->code == kGmGoldEditSpinDown && value_ >= step)
          SetValue(value_ - step, false, true);
        return;
      }
      case GM_GOLD_EDIT_BOX_GOLD:
      case GM_GOLD_EDIT_BOX_PLAT:
        // Show sets writing_ while it puts text into a box; a change reported then must not reach
        // Committed, which would read the boxes halfway through a refresh and call SetValue again.
        if (n->code == kGmGoldEditBoxChanged && !writing_)
          Committed(n->childId);
        else if (n->code == kGmGoldEditBoxEnter || n->code == kGmGoldEditBoxEscape)
          FrSetFocus(0);
        return;
      default: return;
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      // Ignored without a following style. Switching on recomputes at once, since gold events were
      // not heard in the meantime; switching off keeps the last maximum.
      case GM_GOLD_EDIT_MSG_FOLLOW:
        if (!Followed()) return 0;
        Follow(p != 0);
        if (p) Recompute();
        return 0;
      case GM_GOLD_EDIT_MSG_VALUE: return Answer(value_, r);
      case GM_GOLD_EDIT_MSG_MAXIMUM: return Answer(maximum_, r);
      // Messages change the amount without GM_GOLD_EDIT_NOTIFY_VALUE; the parent gets that for
      // spin steps, accepted typing and a maximum moved by Recompute.
      case GM_GOLD_EDIT_MSG_SET: SetValue(uint32_t(p), false, false); return 0;
      case GM_GOLD_EDIT_MSG_TO_MAXIMUM: SetValue(maximum_, false, false); return 0;
      case GM_GOLD_EDIT_MSG_SET_MAXIMUM:
        maximum_ = Boxable(uint32_t(p), "maximum");
        // Setting the amount to itself clamps it again: 5,000 under a new maximum of 3,000 becomes
        // 3,000.
        SetValue(value_, false, false);
        return 0;
      case GM_GOLD_EDIT_MSG_SET_MINIMUM:
        minimum_ = Boxable(uint32_t(p), "minimum");
        SetValue(value_, false, false);
        return 0;
      case GameEvtInvCarriedGold::kNumber:
      case GameEvtInvStorageGold::kNumber: {
        const auto* rec = reinterpret_cast<const GameEvtInvGoldRec*>(p);
        // The event only says that gold changed; Recompute reads the amounts afresh. A missing
        // record counts as owner key 0.
        if (following_ && GmGoldIsPlayers(rec ? rec->ownerKey : 0)) Recompute();
        return 0;
      }
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  static uint32_t Answer(uint32_t value, uintptr_t r) {
    if (r) *reinterpret_cast<uint32_t*>(r) = value;
    return value;
  }

  // A bound the boxes can show: four digits of platinum at most.
  uint32_t Boxable(uint32_t amount, const char* what) const {
    if (amount <= GM_GOLD_EDIT_LARGEST) return amount;
    LOG_AT(2, "GmGoldEdit: a %s of %u is more than the boxes show; %u taken", what, amount, GM_GOLD_EDIT_LARGEST);
    return GM_GOLD_EDIT_LARGEST;
  }

  void Box(int32_t id, const wchar* name, uint32_t chars) {
    const FrId box = FrCreate(frameId, kGmGoldEditBoxStyle, id, UiEditBoxProc, 0, name);
    FrSendMsg(box, CTL_EDIT_MSG_SET_MAX, chars, 0);
  }

  void Icon(int32_t id, const wchar* name, HFrameImageList coins, uint32_t cell, uint32_t tip) {
    const CtlPairRec rec{reinterpret_cast<uintptr_t>(coins), cell};
    const FrId icon = FrCreate(frameId, 0, id, CtlImageListProc, reinterpret_cast<uintptr_t>(&rec), name);
    FrSetMouseMask(icon, kGmGoldEditMouseHover, 0);
    const wchar* text = TextFromId(tip);
    // The size is in bytes and includes the terminator: a tip of 8 characters is passed as 18.
    FrSetTooltip(icon, 0, UiTipProc, text, uint32_t((StrLenW(text) + 1) * sizeof(wchar)));
  }

  void Spin(int32_t id, const wchar* name) {
    const FrId spin = FrCreate(frameId, kGmGoldEditSpinStyle, id, UiSpinnerProc, 0, name);
    const CtlScrollRange range{0, 1};
    FrSendMsg(spin, CTL_SCROLL_MSG_SET_RANGE, reinterpret_cast<uintptr_t>(&range), 0);
  }

  // The style that makes the maximum follow the player's money, 0 for none.
  uint32_t Followed() const {
    // The order decides when several styles are set: deposit, then withdraw, then carried.
    for (uint32_t style : {GM_GOLD_EDIT_STYLE_DEPOSIT, GM_GOLD_EDIT_STYLE_WITHDRAW, GM_GOLD_EDIT_STYLE_CARRIED})
      if (FrTestStyle(frameId, style)) return style;
    return 0;
  }

  // Callers check Followed first. Deposit and withdraw limits depend on both amounts and so need
  // both events; the carried style needs only the first.
  void Follow(bool on) {
    const uint32_t style = Followed();
    following_ = on;
    auto listen = [this, on](uint32_t event) { on ? FrListen(frameId, event) : FrUnlisten(frameId, event); };
    listen(GameEvtInvCarriedGold::kNumber);
    if (style != GM_GOLD_EDIT_STYLE_CARRIED) listen(GameEvtInvStorageGold::kNumber);
  }

  uint32_t StyleMaximum() const {
    switch (Followed()) {
      case GM_GOLD_EDIT_STYLE_DEPOSIT: return GmGoldDepositLimit();
      case GM_GOLD_EDIT_STYLE_WITHDRAW: return GmGoldWithdrawLimit();
      case GM_GOLD_EDIT_STYLE_CARRIED: return Boxable(GmGoldPlayerCarried(), "carried gold");
      default: return maximum_;
    }
  }

  // Does nothing when the maximum is unchanged. Otherwise the amount is clamped first, so the
  // parent hears of a changed amount before the new maximum and finds both in step.
  void Recompute() {
    const uint32_t old = maximum_;
    maximum_ = StyleMaximum();
    if (maximum_ == old) return;
    // A parent may destroy this frame while handling a notification, and the object with it. The
    // id is copied so that FrExists can be asked without touching members.
    const FrId self = frameId;
    SetValue(value_, false, true);
    if (!FrExists(self)) return;
    FrNotifyParent(self, GM_GOLD_EDIT_NOTIFY_MAXIMUM, maximum_, 0);
    // With the maximum below the minimum no amount satisfies both, and the parent is told so.
    if (FrExists(self) && maximum_ < minimum_) FrNotifyParent(self, GM_GOLD_EDIT_NOTIFY_GONE, 0, 0);
  }

  // The minimum is applied last and wins: with a maximum of 50 and a minimum of 100, 70 gives 100.
  uint32_t Clamp(uint32_t amount) const { return std::max(std::min(amount, maximum_), minimum_); }

  // Compares after clamping, so a step up at the maximum notifies no one. The notification stays
  // last because the parent's handler may destroy this object.
  void SetValue(uint32_t amount, bool redrawAll, bool notify) {
    const uint32_t old = value_;
    value_ = Clamp(amount);
    Refresh(redrawAll);
    if (notify && value_ != old) FrNotifyParent(frameId, GM_GOLD_EDIT_NOTIFY_VALUE, value_, 0);
  }

  void StepUp(uint32_t step) {
    // A sum past 32 bits wraps to less than value_, and the maximum is taken instead. Otherwise
    // Clamp caps it: 8,500 plus 1,000 under a maximum of 9,000 gives 9,000.
    const uint32_t sum = value_ + step;
    SetValue(sum < value_ ? maximum_ : sum, false, true);
  }

  // Writes a box's number unless it shows it already: an unchanged box keeps
  // the player's caret.
  void Show(int32_t id, uint32_t number, uint32_t chars, bool redrawAll) {
    const FrId box = Child(id);
    if (!box || (!redrawAll && FrGetAppValue(box) == number)) return;
    FrSetAppValue(box, number);
    wchar text[kGmGoldEditPlatChars] = {};
    EDASSERTMSG(number < (chars == kGmGoldEditPlatChars ? 10000u : 1000u), "GmGoldEdit: a number its box cannot hold");
    StrPrintfW(text, chars, u"%u", number);
    writing_ = true;
    CtlEditSetText(box, text);
    writing_ = false;
  }

  // 12,345 shows as 12 and 345; 12,005 shows as 12 and 5, without leading zeros.
  void Refresh(bool redrawAll) {
    Show(GM_GOLD_EDIT_BOX_PLAT, value_ / kGmGoldEditPlatinum, kGmGoldEditPlatChars, redrawAll);
    Show(GM_GOLD_EDIT_BOX_GOLD, value_ % kGmGoldEditPlatinum, kGmGoldEditGoldChars, redrawAll);
  }

  // A box's text, typed by the player: taken when the amount it makes fits,
  // else both boxes show the amount again.
  void Committed(int32_t id) {
    wchar text[kGmGoldEditPlatChars] = {};
    CtlEditGetText(Child(id), kGmGoldEditPlatChars, text);
    const uint32_t n = StrToUintW(text, nullptr, 10);
    // The typed part replaces its own share and the other is kept. From 12,345, a 7 in the
    // platinum box makes 7,345, and a 7 in the gold box makes 12,007.
    const uint32_t candidate = id == GM_GOLD_EDIT_BOX_PLAT
                                   ? n * kGmGoldEditPlatinum + value_ % kGmGoldEditPlatinum
                                   : n + value_ / kGmGoldEditPlatinum * kGmGoldEditPlatinum;
    // An amount out of bounds is refused, not clamped: at 9,500 with a maximum of 10,000, typing
    // 12 platinum makes 12,500, and the boxes return to 9 and 500. That needs redrawAll, because
    // the box's stored number still equals the old one although its text differs.
    if (Clamp(candidate) == candidate)
      SetValue(candidate, false, true);
    else
      SetValue(value_, true, false);
  }

  // With both bounds at 0, any amount set is clamped to 0 until a bound is raised.
  uint32_t value_ = 0, maximum_ = 0, minimum_ = 0;
  bool following_ = false;
  bool writing_ = false;
};

}  // namespace

uint32_t GmGoldEditProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmGoldEditor>(msg, p1, p2);
}

// Without a player inventory both amounts read 0, which makes both limits 0 as well.
uint32_t GmGoldPlayerCarried() { return ItCliHasPlayerInventory() ? ItCliGetCarriedGold() : 0; }
uint32_t GmGoldPlayerStorage() { return ItCliHasPlayerInventory() ? ItCliGetStorageGold() : 0; }

bool GmGoldIsPlayers(uint32_t ownerKey) {
  return ItCliHasPlayerInventory() && ItCliGetPlayerOwnerKey() == ownerKey;
}

// The smaller of what is carried and the room left in storage: 500 carried with room for 300 gives
// 300. The early return keeps the unsigned subtraction from wrapping when storage is over its
// limit.
uint32_t GmGoldDepositLimit() {
  const uint32_t storage = GmGoldPlayerStorage();
  if (storage >= GM_GOLD_STORAGE_LIMIT) return 0;
  return std::min(GmGoldPlayerCarried(), GM_GOLD_STORAGE_LIMIT - storage);
}

// The mirror of GmGoldDepositLimit: stored gold, capped by the room left in what the player may
// carry.
uint32_t GmGoldWithdrawLimit() {
  const uint32_t carried = GmGoldPlayerCarried();
  if (carried >= GM_GOLD_CARRIED_LIMIT) return 0;
  return std::min(GmGoldPlayerStorage(), GM_GOLD_CARRIED_LIMIT - carried);
}
