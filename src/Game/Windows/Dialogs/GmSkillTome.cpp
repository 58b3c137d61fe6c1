// The skill tome dialog: the account's unlocked skills of the tome's
// profession that it may teach, and the learn request for the chosen one.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Account/AcctCliApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "Game/Windows/Dialogs/GmDialogsInternal.h"
#include "Game/Windows/Dialogs/GmSkillDialogsApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

constexpr uint32_t kGmTomeStyleButton = 0x20100, kGmTomeStyleText = 0x100;
// As an unsigned value -3 is 0xFFFFFFFD: all flags set except 0x2.
constexpr uint32_t kGmTomeListFlags = uint32_t(-3), kGmTomeListContextKind = 2;
constexpr uint32_t kGmTomeParamEncoded = 10;
constexpr uint32_t kGmTomePlaceRow = 304, kGmTomePlaceFill = 96;
constexpr uint32_t kGmTomeEdgeBottom = 0x1, kGmTomeEdgeTop = 0x10;
constexpr float kGmTomeButtonMin = 100;
// A resizable window whose saved size starts at nothing: room for the
// list's card and a few entries.
constexpr uint32_t kGmTomeMinWidth = 520, kGmTomeMinHeight = 480;

// The list control owns the entries and the selection, and this class keeps just the tome's item,
// profession and kind. Fill rebuilds the list from the account's unlocked skills, Selection asks
// the list what is chosen, and UpdateLearn sets the button from that. Learn sends the item and the
// skill together and closes the dialog. It also closes by itself when the tome leaves the
// inventory or the player no longer has its profession.
class GmSkillTome : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return GmDlgClassBase(msg, p1, p2); }

  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GmSkillTomeRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec, "SkillTome: created without its tome record");
    // Without a record the dialog works as a plain tome of profession 0 with item 0.
    if (rec) item_ = rec->item, profession_ = rec->profession, elite_ = rec->elite != 0;
    FrSetMinSize(frameId, kGmTomeMinWidth, kGmTomeMinHeight);
    const FrId learn = FrCreate(frameId, kGmTomeStyleButton, GM_TOME_LEARN, UiCtlBtnProc, 0, u"BtnLearn");
    CtlBtnSetText(learn, TextFromId(GM_TOME_TEXT_LEARN));
    const FrId cancel = FrCreate(frameId, kGmTomeStyleButton, GM_TOME_CANCEL, UiCtlBtnProc, 0, u"BtnCancel");
    CtlBtnSetText(cancel, TextFromId(GM_TOME_TEXT_CANCEL));
    const FrId list = FrCreate(frameId, 0, GM_TOME_LIST, GmCtlSkListProc, 0, u"SkillList");
    FrSendMsg(list, GM_SKLIST_FLAGS, kGmTomeListFlags, 0);
    FrSendMsg(list, GM_SKLIST_OWNER, ChCliGetPlayerChar(), 0);
    FrSendMsg(list, GM_SKLIST_CONTEXT_KIND, kGmTomeListContextKind, 0);
    // The caption is built once, from members that do not change after this method, so Fill has no
    // need to renew it.
    FrSendMsg(list, GM_SKLIST_CAPTION,
              reinterpret_cast<uintptr_t>(TextFormatId(elite_ ? GM_TOME_TEXT_ELITE : GM_TOME_TEXT_PLAIN,
                                                       kGmTomeParamEncoded, TextFromId(ProfessionNameId()), 0)),
              0);
    const FrId hint = FrCreate(frameId, kGmTomeStyleText, GM_TOME_HINT, CtlTextMlProc, 0, u"TxtHint");
    CtlTextMlSetText(hint, TextFromId(GM_TOME_TEXT_HINT));
    // Each event listened for here has its case in OnControl. A new one needs both, since an event
    // without a case is ignored there.
    for (uint32_t e : {GameEvtCharProfessions::kNumber, GameEvtCharSkillCopyGained::kNumber,
                       GameEvtCharSkillCopyLost::kNumber, GameEvtAcctSkillUnlocked::kNumber,
                       GameEvtCharSkillsKnownReplaced::kNumber, GameEvtAcctSkillsReplaced::kNumber,
                       GameEvtInvItemLeft::kNumber})
      FrListen(frameId, e);
    // Fill ends in UpdateLearn, which also gives the learn button its first state.
    Fill();
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == GM_TOME_LIST && n->code == GM_SKLIST_NOTIFY_SELECTION) {
      UpdateLearn();
    } else if (n->code == kGmDlgNotifyClick && n->childId == GM_TOME_LEARN) {
      // The selection is read from the list at the click and not remembered from the last
      // notification. Should it be empty, nothing is sent, but the dialog still closes.
      const GmSkListRecord chosen = Selection();
      EDASSERTMSG(chosen.skill, "SkillTome: learn without a selected skill");
      if (chosen.skill) ItCliUseItemOnSkill(item_, chosen.skill);
      FrDestroy(frameId);
    } else if (n->code == kGmDlgNotifyClick && n->childId == GM_TOME_CANCEL) {
      FrDestroy(frameId);
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GameEvtCharProfessions::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharProfessions>(p);
        // Either profession will do. With a tome of profession 3, a change to 1 and 3 keeps the
        // dialog open, and a change to 1 and 5 closes it. Changes of other agents do not count.
        if (rec->agent == ChCliGetPlayerChar() && rec->primary != profession_ && rec->secondary != profession_)
          FrDestroy(frameId);
        return 0;
      }
      case GameEvtInvItemLeft::kNumber:
        if (GameEvtRecordOf<GameEvtInvItemLeft>(p)->itemId == item_) FrDestroy(frameId);
        return 0;
      case GameEvtCharSkillCopyGained::kNumber:
      case GameEvtCharSkillCopyLost::kNumber:
      case GameEvtAcctSkillUnlocked::kNumber:
      case GameEvtCharSkillsKnownReplaced::kNumber:
      // None of these records is read. Whatever changed, the list is built again from the current
      // state.
      case GameEvtAcctSkillsReplaced::kNumber: Fill(); return 0;
      default: return 0;
    }
  }

  // One rectangle is handed from step to step, so the order decides who gets room first: the
  // button row, then the hint, then a gap of half a line above and below, and the list takes what
  // is left.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    const float g = FrGetLineHeight(frameId) / 2;
    FrRect rect{0, 0, size[0], size[1]};
    GmDlgButtonRow(frameId, {GM_TOME_CANCEL, GM_TOME_LEARN}, kGmTomeButtonMin, &rect);
    FrPlaceInRect(Child(GM_TOME_HINT), kGmTomePlaceRow, &rect, nullptr);
    FrInsetRect(kGmTomeEdgeTop | kGmTomeEdgeBottom, &rect, g);
    // In a very low window the insets can turn the rectangle over, for instance y0 at 200 and y1
    // at 190. The list then keeps the place it had.
    if (rect.y1 >= rect.y0) FrPlaceInRect(Child(GM_TOME_LIST), kGmTomePlaceFill, &rect, nullptr);
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  // A tome of a profession the table lacks names it with the placeholder.
  uint32_t ProfessionNameId() const {
    if (profession_ <= GM_TOME_PROFESSION_MAX) return ConstGetProfessionNameId(profession_);
    // Static, so the line is logged once in a run, even if a later tome has a different unknown
    // profession.
    static bool s_gmTomeLoggedProfession = false;
    if (!s_gmTomeLoggedProfession) LogMsg(2, "SkillTome: a tome of profession %u", profession_);
    s_gmTomeLoggedProfession = true;
    return TextIdPlaceholder;
  }

  GmSkListRecord Selection() const {
    // Starts as zeros, so a list that writes nothing reads as skill 0, which the callers take as
    // no selection.
    GmSkListRecord rec{0, 0};
    FrSendMsg(Child(GM_TOME_LIST), GM_SKLIST_SELECTION, reinterpret_cast<uintptr_t>(&rec), 0);
    return rec;
  }

  void Fill() {
    const FrId list = Child(GM_TOME_LIST);
    // Has to be read before the clear, which drops the entries. It is selected again after the
    // refill, so an event in the background does not cost the player the choice.
    const GmSkListRecord kept = Selection();
    FrSendMsg(list, GM_SKLIST_CLEAR, 0, 0);
    const BitArray* unlocked = nullptr;
    AcctUnlockedSkills(&unlocked);
    const uint32_t maskA = MsCliGetDerivedMaskA();
    // With no unlocked set the word count is 0 and the list simply stays empty.
    const uint32_t words = unlocked ? unlocked->Count() : 0;
    for (uint32_t w = 0; w < words; ++w) {
      // Visits the set bits from lowest to highest, as bits & (bits - 1) removes the lowest one.
      // For word 2 holding binary 1010, the first pass gives 2 * 32 + 1 = 65, the second 67, and
      // then the loop ends.
      for (uint32_t bits = (*unlocked)[w]; bits; bits &= bits - 1) {
        const uint32_t skill = w * 32 + uint32_t(__builtin_ctz(bits));
        // Bits come in rising order, so the rest of this word is above the limit too. Later words
        // stop here at their first set bit, and no id over the limit reaches the skill table.
        if (skill > GM_SKILL_DIALOG_SKILL_MAX) break;
        const ConstSkillRec* s = ConstGetSkill(skill);
        // The flag test is reduced to a bool before the comparison, since the masked value itself
        // need not be 1. A plain tome thus leaves out elite skills, and an elite tome lists
        // nothing else.
        if (s->profession != profession_ || ((s->flags & GM_SKILL_DIALOG_ELITE) != 0) != elite_) continue;
        if (!GmSkillDialogAvailable(*s, maskA)) continue;
        // Skills the character already knows stay in the list, marked by their state.
        const GmSkListRecord entry{skill, ChCliSkillQuery2(skill) ? GM_SKILL_DIALOG_STATE_KNOWN : 0u};
        FrSendMsg(list, GM_SKLIST_ADD, reinterpret_cast<uintptr_t>(&entry), 0);
      }
    }
    if (kept.skill) FrSendMsg(list, GM_SKLIST_SELECT, kept.skill, 0);
    // Called even when nothing was selected again, because the clear may have left the button
    // enabled for an entry that is gone.
    UpdateLearn();
  }

  void UpdateLearn() const {
    const GmSkListRecord chosen = Selection();
    // Learn needs a chosen skill whose record does not carry the tag.
    FrEnable(Child(GM_TOME_LEARN), chosen.skill && !(chosen.flags & GM_SKLIST_F_TAG_A) ? 1 : 0);
  }

  uint32_t item_ = 0, profession_ = 0;
  bool elite_ = false;
};

}  // namespace

uint32_t SkillTomeProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkillTome>(msg, p1, p2);
}
