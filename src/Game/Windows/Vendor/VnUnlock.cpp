// The skill unlock page: an NPC that unlocks skills for the whole account.
// The server offers one profession's skills at a time; the page marks those
// the account holds, prices the chosen one in reward points (or names the
// account feature that makes it free) and sends one unlock request at a time.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

constexpr uint32_t kVnUSkillSummaryStyle = 0x1100, kVnUSkillButtonStyle = 0x20100, kVnUSkillListStyle = 0x100,
                   kVnUSkillBalanceStyle = 0x2100, kVnUSkillPriceStyle = 0x1100, kVnUSkillHeadingStyle = 0x100,
                   kVnUSkillProfFirstStyle = 0xC0100, kVnUSkillProfStyle = 0x40100;
constexpr uint32_t kVnUSkillPanelData = 8, kVnUSkillListContextKind = 4, kVnUSkillBtnMsgCheck = 71;
constexpr uint32_t kVnUSkillTextUnlock = 1078, kVnUSkillTextClose = 967, kVnUSkillTextHeading = 1079,
                   kVnUSkillTextTitle = 58902;
constexpr uint32_t kVnUSkillParamEncoded = 10;
constexpr uint32_t kVnUSkillCounterPoints = 11;
// The value 3422 in a record's counterpart field stands for "no counterpart"; both id mappings at
// the end of the file test for it before using the field.
constexpr uint32_t kVnUSkillFlagElite = 0x4, kVnUSkillFlagVariant = 0x400000, kVnUSkillNoAlternate = 3422;
constexpr uint32_t kVnUSkillPriceElite = 3000, kVnUSkillPricePlain = 1000;
constexpr uint32_t kVnUSkillModePlain = 2, kVnUSkillModeElite = 3;
// Bit 0 is the part that counts here: 5 has it set and 0 has not, and Selected and Refresh refuse
// an entry whose flags carry it.
constexpr uint32_t kVnUSkillStateUnlocked = 5, kVnUSkillStateLockable = 0;
constexpr uint32_t kVnUSkillProfessionMax = 10;
constexpr float kVnUSkillListMinRoom = 250;

// The profession of each button's child (8-17); created from 17 down.
constexpr uint32_t kVnUSkillProfessions[10] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9};

// Picking a profession empties the list and asks the server for that profession's skills;
// GameEvtCharService226 later brings them and refills the list. A selection passes through
// Selected, which sets the price, and then Refresh, which decides whether the unlock button works.
// Unlock sends the request and raises pending_, which blocks a second one until VnPageAnswer has
// dealt with the reply.
class VnUnlockSkill : public UiCtlInstance {
 public:
  // Without a record the page stays empty and listens to nothing. Otherwise the children come
  // first, since Refresh and Title send messages to the price, list and button children.
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const VnPageRecord*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->kind == VN_PAGE_UNLOCK_SKILL, "VnUnlockSkill: no record of page kind 16");
    if (!rec) return;
    const FrId summary =
        FrCreate(frameId, kVnUSkillSummaryStyle, VN_USKILL_CHILD_SUMMARY, VnAccountFeaturesSummaryProc, 0, u"Summary");
    FrAddHandlerEx(summary, UiCtlPanelProc, 0, kVnUSkillPanelData);
    Button(VN_USKILL_CHILD_UNLOCK, u"BtnUnlock", kVnUSkillTextUnlock);
    Button(VN_USKILL_CHILD_CLOSE, u"BtnClose", kVnUSkillTextClose);
    const FrId list = FrCreate(frameId, kVnUSkillListStyle, VN_USKILL_CHILD_LIST, GmCtlSkListProc, 0, u"SkillList");
    FrSendMsg(list, GM_SKLIST_OWNER, ChCliGetPlayerChar(), 0);
    FrSendMsg(list, GM_SKLIST_CONTEXT_KIND, kVnUSkillListContextKind, 0);
    FrCreate(frameId, kVnUSkillBalanceStyle, VN_USKILL_CHILD_BALANCE, VnRewardPointsProc, 0, u"Balance");
    // The price starts hidden because nothing is selected yet; Selected shows it.
    FrShow(FrCreate(frameId, kVnUSkillPriceStyle, VN_USKILL_CHILD_PRICE, VnRewardPointsProc, 0, u"Price"), 0);
    CtlTextMlSetText(FrCreate(frameId, kVnUSkillHeadingStyle, VN_USKILL_CHILD_HEADING, CtlTextMlProc, 0, u"TxtHeading"),
                     TextFromId(kVnUSkillTextHeading));
    // The loop runs downwards, so the last child is the first one created, and it takes the style
    // that differs from the other nine.
    for (int32_t child = VN_USKILL_CHILD_PROFESSION_LAST; child >= VN_USKILL_CHILD_PROFESSION_FIRST; --child) {
      const FrId button =
          FrCreate(frameId, child == VN_USKILL_CHILD_PROFESSION_LAST ? kVnUSkillProfFirstStyle : kVnUSkillProfStyle,
                   child, VnProfessionButtonProc, 0, nullptr);
      FrSendMsg(button, VN_PROFESSION_MSG_SET, VnUnlockSkillProfession(child), 0);
    }
    // The button of the player's own profession starts checked. The table holds only 1 to 10, so
    // any other value checks no button.
    const uint32_t own = ChCliAgentSortedFindA(ChCliGetPlayerChar());
    for (int32_t child = VN_USKILL_CHILD_PROFESSION_FIRST; child <= VN_USKILL_CHILD_PROFESSION_LAST; ++child)
      if (VnUnlockSkillProfession(child) == own) FrSendMsg(Child(child), kVnUSkillBtnMsgCheck, 1, 0);
    Refresh();
    Title(own);
    // The 199 and 205 events have no case of their own in OnControl: they reach VnPageAnswer
    // through its default branch.
    for (uint32_t event : {GameEvtAcctValueSet::kNumber, GameEvtCharCounterChanged::kNumber,
                           GameEvtCharService199::kNumber, GameEvtCharService226::kNumber,
                           GameEvtCharService205::kNumber, GameEvtAcctSkillUnlocked::kNumber})
      FrListen(frameId, event);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId >= VN_USKILL_CHILD_PROFESSION_FIRST && n->childId <= VN_USKILL_CHILD_PROFESSION_LAST) {
      // Other codes from a profession button are dropped, so only the button that becomes checked
      // causes a request.
      if (n->code != CTL_NOTIFY_BTN_CHECKED) return;
      uint32_t profession = 0;
      FrSendMsg(Child(n->childId), VN_PROFESSION_MSG_GET, reinterpret_cast<uintptr_t>(&profession), 0);
      // The old skills go at once, and Selected(nullptr) hides the price and disables unlocking,
      // so nothing of the former profession can be bought while the new list is on its way.
      FrSendMsg(List(), GM_SKLIST_CLEAR, 0, 0);
      Selected(nullptr);
      // The profession sits in bits 16 to 23: 3 gives 0x10030000. A skill request has the same top
      // byte but leaves those bits zero and puts its id in the low 16.
      ChCliSendDialogChoice(((profession & 0xFF) | 0x1000) << 16);
      Title(profession);
      return;
    }
    switch (n->childId) {
      case VN_USKILL_CHILD_UNLOCK:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Unlock();
        return;
      case VN_USKILL_CHILD_CLOSE:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) CtlNotifyCode6B(frameId);
        return;
      case VN_USKILL_CHILD_LIST:
        if (n->code == GM_SKLIST_NOTIFY_SELECTION) Selected(reinterpret_cast<const GmSkListRecord*>(n->p1));
        return;
      default: return;
    }
  }

  // The rectangle r is what is still free. Fixed parts are taken from its max-Y and min-Y sides in
  // turn, and the list gets the rest, so the order of the steps is the order on the page.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size || size[0] == 0 || size[1] == 0) return;
    const float line = FrGetLineHeight(frameId);
    FrRect r{0, 0, size[0], size[1]};
    FrPlaceInRect(Child(VN_USKILL_CHILD_HEADING), 0x114, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, line * 0.5f);
    FrPlaceInRect(Child(VN_USKILL_CHILD_BALANCE), 0x118, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, 4);
    // Each profession button moves the min-X side along, so the full-width rectangle is kept here
    // and restored after the row, then cut by the tallest button.
    const FrRect top = r;
    float tallest = 0;
    for (int32_t child = VN_USKILL_CHILD_PROFESSION_FIRST; child <= VN_USKILL_CHILD_PROFESSION_LAST; ++child) {
      FrSizeSpec spec{};
      FrPlaceInRect(Child(child), 0x94, &r, &spec);
      FrInsetRect(FR_PLACE_MIN_X, &r, 4);
      tallest = std::max(tallest, spec.outHeight);
    }
    r = top;
    FrInsetRect(FR_PLACE_MAX_Y, &r, tallest);
    FrInsetRect(FR_PLACE_MAX_Y, &r, 12);
    FrSizeSpec close{4, 100, 0, 0, 0, 0, 0}, unlock{4, 100, 0, 0, 0, 0, 0};
    // Both buttons stand in one row. Restoring this copy lets the row cost the greater of their
    // heights once, not the sum of both.
    const FrRect below = r;
    FrPlaceInRect(Child(VN_USKILL_CHILD_CLOSE), 0x89, &r, &close);
    FrPlaceInRect(Child(VN_USKILL_CHILD_UNLOCK), 0x89, &r, &unlock);
    r = below;
    FrInsetRect(FR_PLACE_MIN_Y, &r, std::max(close.outHeight, unlock.outHeight));
    FrPlaceInRect(Child(VN_USKILL_CHILD_PRICE), 0x109, &r, nullptr);
    FrInsetRect(FR_PLACE_MIN_Y, &r, 5);
    const FrId summary = Child(VN_USKILL_CHILD_SUMMARY);
    // Starts as 1, so a summary that writes no answer is hidden.
    uint32_t none = 1;
    FrSendMsg(summary, VN_SUMMARY_MSG_NONE_HELD, reinterpret_cast<uintptr_t>(&none), 0);
    if (!none) {
      const FrRect before = r;
      FrShow(summary, 1);
      FrPlaceInRect(summary, 0x121, &r, nullptr);
      FrInsetRect(FR_PLACE_MIN_Y, &r, 2);
      // The list comes before the summary. If 300 were free and the summary with its gap took 60,
      // the 240 left would be under 250, so the summary is hidden and the list gets the 300 back.
      if (r.y1 - r.y0 < kVnUSkillListMinRoom) {
        r = before;
        FrShow(summary, 0);
      }
    } else {
      FrShow(summary, 0);
    }
    FrPlaceInRect(List(), 0x60, &r, nullptr);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      // An account value can change whether the summary has anything to show, and OnLayout is
      // where that is asked.
      case GameEvtAcctValueSet::kNumber: FrRequestLayout(frameId); return 0;
      case GameEvtCharCounterChanged::kNumber:
        if (GameEvtValueOf<GameEvtCharCounterChanged>(p) == kVnUSkillCounterPoints) Refresh();
        return 0;
      case GameEvtCharService226::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharService226>(p);
        // The record carries a page kind, and lists meant for another kind must not replace this
        // one.
        if (!rec || rec->value != VN_PAGE_UNLOCK_SKILL) return 0;
        const FrId list = List();
        FrSendMsg(list, GM_SKLIST_CLEAR, 0, 0);
        for (uint32_t i = 0; i < rec->countA; ++i) Add(rec->a[i], kVnUSkillStateUnlocked);
        for (uint32_t i = 0; i < rec->countB; ++i) Add(rec->b[i], kVnUSkillStateLockable);
        return 0;
      }
      case GameEvtAcctSkillUnlocked::kNumber: {
        const uint32_t skill = GameEvtValueOf<GameEvtAcctSkillUnlocked>(p);
        const ConstSkillRec* s = skill < CONST_SKILL_COUNT ? ConstGetSkill(skill) : nullptr;
        if (!s) {
          LOG_AT(2, "VnUnlockSkill (skill %u): an unlock of no known skill", skill);
          return 0;
        }
        // The list is keyed by listed ids, so the event's skill is mapped first. A plain skill 100
        // with counterpart 200 is looked up as 200.
        const uint32_t id = VnUnlockSkillListedId(*s);
        uint32_t count = 0;
        FrSendMsg(List(), GM_SKLIST_COUNT, id, reinterpret_cast<uintptr_t>(&count));
        // A skill that isn't in the list now, such as one of another profession, needs no change
        // here.
        if (!count) return 0;
        // The state is changed by removing the entry and adding it again as unlocked; adding alone
        // would leave the old entry in place.
        FrSendMsg(List(), GM_SKLIST_REMOVE, id, 0);
        Add(id, kVnUSkillStateUnlocked);
        return 0;
      }
      default:
        // Unlock raises pending_ and nothing else in this class lowers it, which is why its
        // address is handed over here. A true result means the button state has to be worked out
        // again.
        if (VnPageAnswer(frameId, VN_PAGE_UNLOCK_SKILL, message, p, &pending_, VN_USKILL_CHILD_BOX,
                         VN_SOUND_UNLOCK))
          Refresh();
        return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  FrId List() const { return Child(VN_USKILL_CHILD_LIST); }
  void Button(int32_t id, const wchar* name, uint32_t text) {
    CtlBtnSetText(FrCreate(frameId, kVnUSkillButtonStyle, id, UiCtlBtnProc, 0, name), TextFromId(text));
  }
  // The server's lists may name ids past the skill table: left out.
  void Add(uint32_t skill, uint32_t state) {
    // CONST_SKILL_COUNT itself is already out of range. The check keeps such ids from reaching
    // ConstGetSkill by way of a selection.
    if (skill >= CONST_SKILL_COUNT) {
      LOG_AT(2, "VnUnlockSkill (skill %u): listed, but no such skill", skill);
      return;
    }
    const GmSkListRecord entry{skill, state};
    FrSendMsg(List(), GM_SKLIST_ADD, reinterpret_cast<uintptr_t>(&entry), 0);
  }

  // A character outside the profession table gets no title (logged).
  void Title(uint32_t profession) {
    // On this early return the caption set before stays as it is.
    if (profession > kVnUSkillProfessionMax) {
      LOG_AT(2, "VnUnlockSkill: profession %u has no name for the title", profession);
      return;
    }
    FrSendMsg(List(), GM_SKLIST_CAPTION,
              reinterpret_cast<uintptr_t>(TextFormatId(kVnUSkillTextTitle, kVnUSkillParamEncoded,
                                                       TextFromId(ConstGetProfessionNameId(profession)), 0)),
              0);
  }

  GmSkListRecord Selection() const {
    // Zeroed first, so skill 0 reads as "nothing selected" when the list writes nothing.
    GmSkListRecord sel{};
    FrSendMsg(List(), GM_SKLIST_SELECTION, reinterpret_cast<uintptr_t>(&sel), 0);
    return sel;
  }

  // The button needs all four: no request pending, a selected skill, a skill not yet unlocked, and
  // a price child that answers exactly 1. Call it after any change to one of these; it is safe to
  // repeat, as it only reads state.
  void Refresh() {
    const GmSkListRecord sel = Selection();
    uint32_t canPay = 0;
    FrSendMsg(Child(VN_USKILL_CHILD_PRICE), VN_REWARD_MSG_CAN_PAY, reinterpret_cast<uintptr_t>(&canPay), 0);
    FrEnable(Child(VN_USKILL_CHILD_UNLOCK), !pending_ && sel.skill && !(sel.flags & 1) && canPay == 1 ? 1 : 0);
  }

  void Selected(const GmSkListRecord* sel) {
    const FrId summary = Child(VN_USKILL_CHILD_SUMMARY), price = Child(VN_USKILL_CHILD_PRICE);
    // A null record, skill 0, an unlocked entry and a skill without a constant record all end in
    // the branch that clears and hides the price.
    const ConstSkillRec* s = sel && sel->skill && !(sel->flags & 1) ? ConstGetSkill(sel->skill) : nullptr;
    if (s) {
      const bool elite = (s->flags & kVnUSkillFlagElite) != 0;
      const uint32_t mode = elite ? kVnUSkillModeElite : kVnUSkillModePlain;
      FrSendMsg(summary, VN_SUMMARY_MSG_MODE, mode, 0);
      // Mode and amount must be set before the Refresh below, which asks this same child whether
      // the price can be paid. An elite skill costs 3000, another 1000.
      FrSendMsg(price, VN_REWARD_MSG_MODE, mode, 0);
      FrSendMsg(price, VN_REWARD_MSG_AMOUNT, elite ? kVnUSkillPriceElite : kVnUSkillPricePlain, 0);
      FrShow(price, 1);
    } else {
      FrSendMsg(summary, VN_SUMMARY_MSG_MODE, VN_REWARD_MODE_NONE, 0);
      FrSendMsg(price, VN_REWARD_MSG_MODE, VN_REWARD_MODE_NONE, 0);
      FrShow(price, 0);
    }
    Refresh();
  }

  void Unlock() {
    const GmSkListRecord sel = Selection();
    EDASSERTMSG(!pending_ && sel.skill, "VnUnlockSkill: an unlock while pending or without a selection");
    // Repeats the asserted condition, so that a call that gets past the assertion still sends
    // nothing.
    if (pending_ || !sel.skill) return;
    const ConstSkillRec* s = ConstGetSkill(sel.skill);
    if (!s) {
      LOG_AT(2, "VnUnlockSkill (skill %u): a listed skill of no known record", sel.skill);
      return;
    }
    // If the send fails, pending_ stays false and the player can try again.
    if (!ChCliSendDialogChoice(VnUnlockSkillRequest(*s))) return;
    pending_ = true;
    Refresh();
  }

  bool pending_ = false;
};

}  // namespace

// A variant is requested under its counterpart's id, the reverse of the mapping used for the list.
// Listed variant 200 with counterpart 100 gives 0x10000064; a skill with no counterpart keeps its
// own id.
uint32_t VnUnlockSkillRequest(const ConstSkillRec& skill) {
  const bool variant = (skill.flags & kVnUSkillFlagVariant) && skill.counterpart != kVnUSkillNoAlternate;
  return ((variant ? skill.counterpart : skill.id) & 0xFFFF) | 0x10000000;
}

// Gives the id a skill has in the list: a plain skill with a counterpart appears as that
// counterpart, while a variant, or a skill without one, appears as itself.
uint32_t VnUnlockSkillListedId(const ConstSkillRec& skill) {
  return !(skill.flags & kVnUSkillFlagVariant) && skill.counterpart != kVnUSkillNoAlternate ? skill.counterpart
                                                                                            : skill.id;
}

// Children count from 8, so child 8 gives 1, child 16 gives 10 and child 17 gives 9. Outside the
// range the answer is 0, which is no entry of the table.
uint32_t VnUnlockSkillProfession(int32_t child) {
  if (child < VN_USKILL_CHILD_PROFESSION_FIRST || child > VN_USKILL_CHILD_PROFESSION_LAST) return 0;
  return kVnUSkillProfessions[child - VN_USKILL_CHILD_PROFESSION_FIRST];
}

uint32_t VnUnlockSkillProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnUnlockSkill>(msg, p1, p2);
}
