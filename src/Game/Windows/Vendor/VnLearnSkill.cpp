// The skill learning page: a trainer's skills with their state for the
// player's character, the cost of learning one (a skill point and a gold
// price that rises with the skills bought) and one learn request at a time.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiErrorApi.h"
#include "Ui/UiGameWindowApi.h"

namespace {

// A page window fills a skill list from its creation record, keeps the cost line and the learn
// button in step with the character's gold, counters and selection, and sends a request when the
// button is clicked. Events and child notifications lead mostly to Refresh, which works the button
// state out again from scratch. The shared state is pending_: Learn sets it after a successful
// send, and the gain of that same skill or a refusal for this page kind clears it. The list is
// keyed by listed ids while pending_ holds the requested id, and in variant mode these can differ,
// so Learnt translates between them.
constexpr uint32_t kVnLearnButtonStyle = 0x220000;
constexpr uint32_t kVnLearnTextLearn = 1039, kVnLearnTextClose = 967, kVnLearnTextCost = 1047,
                   kVnLearnTextTitleTwo = 58900, kVnLearnTextTitleOne = 58901;
constexpr uint32_t kVnLearnParamFirst = 10, kVnLearnParamSecond = 11;
// As an unsigned value -3 is 0xFFFFFFFD: every flag bit is set except bit 1.
constexpr uint32_t kVnLearnListFlags = uint32_t(-3), kVnLearnListContextKind = 3;
constexpr uint32_t kVnLearnCostColourMsg = 77, kVnLearnCostColour = 0xFFF0F0F0;
constexpr uint32_t kVnLearnCounterPoints = 13, kVnLearnCounterBought = 14;
constexpr uint32_t kVnLearnSkillPoints = 1;
constexpr uint32_t kVnLearnFlagNoKnownTest = 0x10;
constexpr uint32_t kVnLearnMapFlagVariant = 0x40000, kVnLearnMapKindVariant = 4;
constexpr uint32_t kVnLearnNoReport = 3;  // the report of skill 3 changes no entry
constexpr uint32_t kVnLearnProfessionMax = 10;

// Skill ids come from the server: one outside the table has no record.
const ConstSkillRec* VnLearnSkillRecord(uint32_t skill) {
  if (skill < CONST_SKILL_COUNT) return ConstGetSkill(skill);
  LOG_AT(2, "VnLearnSkill (skill %u): no such skill", skill);
  return nullptr;
}

void VnLearnSkillPlayDone() {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(VN_SOUND_LEARN, name);
  UiPlaySound(name, 0);
}

class VnLearnSkill : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const VnPageRecord*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->kind == VN_PAGE_LEARN_SKILL, "VnLearnSkill: no record of page kind 10");
    if (!rec) return;
    Button(VN_LEARN_CHILD_LEARN, u"BtnAccept", kVnLearnTextLearn);
    Button(VN_LEARN_CHILD_CLOSE, u"BtnCancel", kVnLearnTextClose);
    const FrId list = FrCreate(frameId, 0, VN_LEARN_CHILD_LIST, GmCtlSkListProc, 0, u"ListStock");
    FrSendMsg(list, GM_SKLIST_FLAGS, kVnLearnListFlags, 0);
    FrSendMsg(list, GM_SKLIST_OWNER, ChCliGetPlayerChar(), 0);
    FrSendMsg(list, GM_SKLIST_CONTEXT_KIND, kVnLearnListContextKind, 0);
    const FrId cost = FrCreate(frameId, 0, VN_LEARN_CHILD_COST, CtlTextMlProc, 0, u"TxtCost");
    FrSendMsg(cost, kVnLearnCostColourMsg, kVnLearnCostColour, 0);
    FrApplyForm(frameId, u"VnLearnSkill");
    // Read once for the whole fill, so that all entries follow the same id rule.
    const bool variant = VnLearnSkillVariantMode();
    // The pointer is tested with the count, so a record with a count but no array lists nothing.
    for (uint32_t i = 0; i < rec->pairCount && rec->pairs; ++i) {
      // A skill outside the table cannot be listed (logged by the lookup).
      if (!VnLearnSkillRecord(rec->pairs[i].value)) continue;
      const GmSkListRecord entry = VnLearnSkillEntry(rec->pairs[i].value, rec->pairs[i].flag, variant);
      // Skill 0 is no skill: the list takes none.
      if (!entry.skill) {
        LOG_AT(2, "VnLearnSkill (skill %u): lists as no skill", rec->pairs[i].value);
        continue;
      }
      FrSendMsg(list, GM_SKLIST_ADD, reinterpret_cast<uintptr_t>(&entry), 0);
    }
    // This must follow the fill, since it reads the selection from the list to decide whether the
    // button is enabled.
    Refresh();
    Title();
    // Listening starts last, when the children that the event handlers look up exist.
    for (uint32_t event : {GameEvtCharProfessions::kNumber, GameEvtCharSkillCopyGained::kNumber,
                           GameEvtCharCounterChanged::kNumber, GameEvtCharService199::kNumber,
                           GameEvtInvCarriedGold::kNumber})
      FrListen(frameId, event);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case VN_LEARN_CHILD_LEARN:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Learn();
        return;
      case VN_LEARN_CHILD_CLOSE:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) CtlNotifyCode6B(frameId);
        return;
      case VN_LEARN_CHILD_LIST:
        if (n->code == GM_SKLIST_NOTIFY_SELECTION) Refresh();
        return;
      default: return;
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GameEvtCharSkillCopyGained::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtCharSkillCopyGained>(p)) Learnt(rec->skill);
        return 0;
      case GameEvtCharService199::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharService199>(p);
        // The answer names the page kind it belongs to, and one for another kind must not end this
        // page's request.
        if (!rec || rec->first != VN_PAGE_LEARN_SKILL) return 0;
        if (pending_) {
          // Cleared before Refresh, which keeps the button disabled for as long as a request is
          // pending.
          pending_ = 0;
          Refresh();
        }
        // A refusal shows its box even with nothing pending, in place of the last one.
        if (const FrId old = Child(VN_LEARN_CHILD_BOX)) FrDestroy(old);
        UiMessageBoxCreate(frameId, VN_LEARN_CHILD_BOX, TextFromId(VnErrorTextId(VN_PAGE_LEARN_SKILL, rec->second)), 0,
                           0);
        return 0;
      }
      case GameEvtCharCounterChanged::kNumber:
        if (GameEvtValueOf<GameEvtCharCounterChanged>(p) == kVnLearnCounterPoints) Refresh();
        return 0;
      case GameEvtInvCarriedGold::kNumber: Refresh(); return 0;
      case GameEvtCharProfessions::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharProfessions>(p);
        // A change of the player's professions closes the page the same way as its close button.
        // The test for a non-zero agent keeps an empty record from matching a player id of 0.
        if (rec && rec->agent && rec->agent == ChCliGetPlayerChar()) CtlNotifyCode6B(frameId);
        return 0;
      }
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  FrId List() const { return Child(VN_LEARN_CHILD_LIST); }
  void Button(int32_t id, const wchar* name, uint32_t text) {
    CtlBtnSetText(FrCreate(frameId, kVnLearnButtonStyle, id, UiCtlBtnProc, 0, name), TextFromId(text));
  }

  // A character outside the profession table gets no title (logged).
  void Title() {
    const uint32_t own = ChCliGetPlayerChar();
    const uint32_t primary = ChCliAgentSortedFindA(own), secondary = ChCliAgentSortedFindB(own);
    if (primary > kVnLearnProfessionMax || secondary > kVnLearnProfessionMax) {
      LOG_AT(2, "VnLearnSkill: professions %u and %u have no names for the title", primary, secondary);
      return;
    }
    const wchar* first = TextFromId(ConstGetProfessionNameId(primary));
    // A secondary profession of 0 means there is none, which picks the text with a single name.
    const wchar* title =
        secondary ? TextFormatId(kVnLearnTextTitleTwo, kVnLearnParamFirst, first, kVnLearnParamSecond,
                                 TextFromId(ConstGetProfessionNameId(secondary)), 0)
                  : TextFormatId(kVnLearnTextTitleOne, kVnLearnParamFirst, first, 0);
    FrSendMsg(List(), GM_SKLIST_CAPTION, reinterpret_cast<uintptr_t>(title), 0);
  }

  GmSkListRecord Selection() const {
    // Zeroed first, so that a list that writes no answer reads as skill 0, which the callers take
    // as no selection.
    GmSkListRecord sel{};
    FrSendMsg(List(), GM_SKLIST_SELECTION, reinterpret_cast<uintptr_t>(&sel), 0);
    return sel;
  }

  void Refresh() {
    // The count behind the price is counter 14 less counter 13: values of 20 and 5 give 15. The
    // cast keeps a difference below zero negative, so 3 and 5 give -2 and not a huge count.
    const int32_t bought = int32_t(ChCliGetCharWord(kVnLearnCounterBought) - ChCliGetCharWord(kVnLearnCounterPoints));
    const uint32_t price = ChCliSkillPrice(bought);
    const GmSkListRecord sel = Selection();
    const uint32_t gold = GmGoldPlayerCarried();  // none before the inventory arrives
    // All conditions must hold at once. Gold equal to the price is enough: at a price of 1000 the
    // button is enabled with 1000 carried and disabled with 999.
    const bool can = sel.skill && !pending_ && !(sel.flags & GM_SKLIST_F_DIMMED) && price <= gold &&
                     ChCliGetCharWord(kVnLearnCounterPoints) != 0;
    FrEnable(Child(VN_LEARN_CHILD_LEARN), can ? 1 : 0);
    TextArray cost(128);
    // The price does not depend on the selected skill, so the cost line is filled in even when
    // nothing is selected.
    VnAppendCost(&cost, price, kVnLearnSkillPoints, true);
    CtlTextMlSetText(Child(VN_LEARN_CHILD_COST), TextFormatId(kVnLearnTextCost, kVnLearnParamFirst, cost.Data(), 0));
  }

  // Gold and skill points are tested in Refresh, whose button state gates the click; here only a
  // second request and an empty selection are turned away.
  void Learn() {
    const GmSkListRecord sel = Selection();
    EDASSERTMSG(!pending_ && sel.skill, "VnLearnSkill: a request while pending or without a selection");
    if (pending_ || !sel.skill) return;
    const uint32_t id = VnLearnSkillRequestId(sel.skill);
    // The low 24 bits carry the skill and the top byte is 0x0A, so skill 0x123 is sent as
    // 0x0A000123. If the send fails, pending_ stays 0 and the button stays usable.
    if (!ChCliSendDialogChoice((id & 0xFFFFFF) | 0x0A000000)) return;
    // The requested id is kept, not the listed one, because Learnt compares it with the skill the
    // event reports.
    pending_ = id;
    FrEnable(Child(VN_LEARN_CHILD_LEARN), 0);
  }

  // A skill the character gained: its entry is re-added as known, and a
  // request for it is done.
  void Learnt(uint32_t skill) {
    // Skill 3 skips the list update but still reaches the pending test below.
    if (skill != kVnLearnNoReport) {
      uint32_t id = skill;
      // The list was filled with listed ids in this mode, so the reported skill has to go through
      // the same mapping to find its entry. Without a table record the id stays as reported.
      if (VnLearnSkillVariantMode())
        if (const ConstSkillRec* s = VnLearnSkillRecord(skill)) id = VnUnlockSkillListedId(*s);
      uint32_t count = 0;
      FrSendMsg(List(), GM_SKLIST_COUNT, id, reinterpret_cast<uintptr_t>(&count));
      // Only a skill already listed is replaced; one gained elsewhere that the trainer does not
      // offer adds no entry.
      if (count) {
        FrSendMsg(List(), GM_SKLIST_REMOVE, id, 0);
        const GmSkListRecord entry{id, VN_LEARN_STATE_KNOWN};
        FrSendMsg(List(), GM_SKLIST_ADD, reinterpret_cast<uintptr_t>(&entry), 0);
      }
    }
    // The comparison uses the reported skill, not the mapped id. Testing pending_ as well keeps a
    // report of skill 0 from matching the idle value.
    if (pending_ && skill == pending_) {
      pending_ = 0;
      VnLearnSkillPlayDone();
      Refresh();
    }
  }

  uint32_t pending_ = 0;  // the skill id sent, 0 when idle
};

}  // namespace

bool VnLearnSkillVariantMode() {
  return (MsCliGetMapFlags() & kVnLearnMapFlagVariant) || MsCliGetMapKind() == kVnLearnMapKindVariant;
}

GmSkListRecord VnLearnSkillEntry(uint32_t skill, uint32_t flag, bool variant) {
  uint32_t state = flag ? VN_LEARN_STATE_ELITE : 0;
  const ConstSkillRec* s = VnLearnSkillRecord(skill);
  if (!s) return {skill, state};
  // The known test asks about the skill as the trainer named it, before any variant mapping. A
  // record with flag 0x10 is not asked about and is never marked known here.
  if (!(s->flags & kVnLearnFlagNoKnownTest) && ChCliSkillQuery2(skill)) state |= VN_LEARN_STATE_KNOWN;
  // The variant rules are the skill unlocker's: a base skill stands for its
  // variant, and a variant is asked for through its base.
  return {variant ? VnUnlockSkillListedId(*s) : skill, state};
}

// Gives the id to ask the server for from a listed one. Only the low 16 bits of the unlocker's
// answer are the skill: 0x10123 becomes 0x123. An id outside the table is returned unchanged.
uint32_t VnLearnSkillRequestId(uint32_t skill) {
  const ConstSkillRec* s = VnLearnSkillRecord(skill);
  return s ? VnUnlockSkillRequest(*s) & 0xFFFF : skill;
}

uint32_t VnLearnSkillProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnLearnSkill>(msg, p1, p2);
}
