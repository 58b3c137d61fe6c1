// The skill capture dialog: the defeated agents, the skills they offer, and
// the capture or decline of one.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "Game/Windows/Dialogs/GmDialogsInternal.h"
#include "Game/Windows/Dialogs/GmSkillDialogsApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiTipApi.h"

#include <algorithm>

namespace {

// Shows a capture offer as a list of agents and a list of skills, and sends the player's answer to
// the character client. The skill list control holds the entries and the selection; the dialog
// keeps only two counts and asks the list whenever it needs the chosen skill. A changed selection,
// or a skill gained while the dialog is open, leads to UpdateCapture, which sets the capture
// button and its tooltip. Capturing, declining or the second listened event destroys the window.
constexpr uint32_t kGmCaptureStyleButton = 0x220000, kGmCaptureStyleAgent = 0x80000;
constexpr uint32_t kGmCaptureTextStyleTitle = 8;
// Tags for TextFormatId: each comes before the value it belongs to, and a 0 ends the argument
// list.
constexpr uint32_t kGmCaptureParamEncoded = 10, kGmCaptureParamEncoded2 = 11;
constexpr uint32_t kGmCapturePlaceTop = 276, kGmCapturePlaceFill = 96;
constexpr uint32_t kGmCaptureEdgeLeft = 0x4, kGmCaptureEdgeTop = 0x10;
constexpr float kGmCaptureButtonMin = 120, kGmCaptureAgentIndent = 20;
constexpr uint32_t kGmCaptureTipFrameAlign = 10, kGmCaptureTipAlign = 5;
// Chapters 0 to 5 have a name to look up; ChapterText gives the placeholder for higher ones.
constexpr uint32_t kGmCaptureChapters = 6;
// A resizable window whose saved size starts at nothing.
constexpr uint32_t kGmCaptureMinWidth = 520, kGmCaptureMinHeight = 480;

void GmCaptureLogOnce(bool* logged, const char* what, uint32_t value) {
  // The flags passed in are function statics, so each message appears once a run, not once a
  // dialog, with the value that came first.
  if (*logged) return;
  *logged = true;
  LogMsg(2, "DlgSkillCapture: %s %u", what, value);
}

class GmSkillCapture : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return GmDlgClassBase(msg, p1, p2); }

  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GameEvtCharServiceListsBARec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec, "DlgSkillCapture: created without its offer");
    FrSetMinSize(frameId, kGmCaptureMinWidth, kGmCaptureMinHeight);
    const FrId capture = FrCreate(frameId, kGmCaptureStyleButton, GM_CAPTURE_CAPTURE, UiCtlBtnProc, 0, u"BtnCapture");
    CtlBtnSetText(capture, TextFromId(GM_CAPTURE_TEXT_CAPTURE));
    const FrId decline = FrCreate(frameId, kGmCaptureStyleButton, GM_CAPTURE_DECLINE, UiCtlBtnProc, 0, u"BtnDecline");
    CtlBtnSetText(decline, TextFromId(GM_CAPTURE_TEXT_DECLINE));
    const FrId agents = FrCreate(frameId, 0, GM_CAPTURE_AGENTS, CtlFrameListProc, 0, u"AgentList");
    const uint32_t player = ChCliGetPlayerChar();
    const FrId list = FrCreate(frameId, 0, GM_CAPTURE_LIST, GmCtlSkListProc, 0, u"SkillList");
    FrSendMsg(list, GM_SKLIST_FLAGS, 0, 0);
    FrSendMsg(list, GM_SKLIST_OWNER, player, 0);
    FrSendMsg(list, GM_SKLIST_CONTEXT_KIND, 0, 0);
    const uint32_t primary = ChCliGetPrimaryProfession(player), secondary = ChCliGetSecondaryProfession(player);
    // No secondary profession: 0, or none reported yet.
    const bool two = secondary != 0 && secondary <= GM_TOME_PROFESSION_MAX;
    // Only the secondary profession decides between the captions. A primary one out of range still
    // gets a caption, with the placeholder as its name.
    const wchar* caption =
        two ? TextFormatId(GM_CAPTURE_TEXT_TWO_PROFESSIONS, kGmCaptureParamEncoded, ProfessionName(primary),
                                 kGmCaptureParamEncoded2, ProfessionName(secondary), 0)
                  : TextFormatId(GM_CAPTURE_TEXT_ONE_PROFESSION, kGmCaptureParamEncoded, ProfessionName(primary), 0);
    FrSendMsg(list, GM_SKLIST_CAPTION, reinterpret_cast<uintptr_t>(caption), 0);
    const FrId prompt = FrCreate(frameId, 0, GM_CAPTURE_PROMPT, CtlTextMlProc, 0, u"TxtPrompt");
    FrSetTextStyle(prompt, kGmCaptureTextStyleTitle);
    CtlTextMlSetText(prompt, TextFromId(GM_CAPTURE_TEXT_PROMPT));
    FrCreate(frameId, 0, GM_CAPTURE_STATUS, CtlTextMlProc, 0, u"TxtStatus");
    // Without a record both lists stay empty, the status says that nothing is offered and the
    // capture button ends up disabled.
    if (rec) {
      // An offer names at least one agent; none shows an empty agent list.
      static bool s_gmCaptureLoggedAgents = false;
      if (rec->countB == 0) GmCaptureLogOnce(&s_gmCaptureLoggedAgents, "an offer from agents:", 0);
      for (uint32_t i = 0; i < rec->countB; ++i) {
        const FrId entry = CtlFrameListAddFrame(agents, kGmCaptureStyleAgent, int32_t(i), CtlTextMlProc, 0);
        CtlTextMlSetText(entry, ChCliGetAgentName(rec->b[i]));
      }
      static bool s_gmCaptureLoggedSkill = false;
      for (uint32_t i = 0; i < rec->countA; ++i) {
        const uint32_t skill = rec->a[i];
        // A skipped skill is not counted in offered_ either, so an offer of nothing but such
        // skills reads as empty.
        if (skill > GM_SKILL_DIALOG_SKILL_MAX) {
          GmCaptureLogOnce(&s_gmCaptureLoggedSkill, "an offered skill beyond the table:", skill);
          continue;
        }
        // A skill the player already has is listed with the known state, any other with 0, and
        // only the latter count as fresh. Three offered skills with one known give offered_ 3 and
        // fresh_ 2.
        const GmSkListRecord entry{skill, ChCliSkillQuery2(skill) ? GM_SKILL_DIALOG_STATE_KNOWN : 0u};
        FrSendMsg(list, GM_SKLIST_ADD, reinterpret_cast<uintptr_t>(&entry), 0);
        ++offered_;
        if (!entry.flags) ++fresh_;
      }
    }
    // The events arrive in OnControl with their numbers as the message.
    for (uint32_t e : {GameEvtCharSkillCopyGained::kNumber, GameEvtCharService214::kNumber}) FrListen(frameId, e);
    // These two come last because the status needs the final counts and the button needs the
    // filled list.
    ShowStatus();
    UpdateCapture();
  }

  // A close request declines the offer just as the decline button does, so the offer does not go
  // unanswered.
  void OnCloseQuery(uintptr_t) override { ChCliDeclineCapture(); }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == GM_CAPTURE_LIST && n->code == GM_SKLIST_NOTIFY_SELECTION) {
      UpdateCapture();
    } else if (n->code == kGmDlgNotifyClick && n->childId == GM_CAPTURE_CAPTURE) {
      // The choice is read from the list at the click. The button is enabled only for a skill that
      // can be captured, so an empty choice is asserted; the dialog then closes without sending a
      // capture.
      const GmSkListRecord chosen = Selection();
      EDASSERTMSG(chosen.skill, "DlgSkillCapture: capture without a selected skill");
      if (chosen.skill) ChCliCaptureSkill(chosen.skill);
      FrDestroy(frameId);
    } else if (n->code == kGmDlgNotifyClick && n->childId == GM_CAPTURE_DECLINE) {
      ChCliDeclineCapture();
      FrDestroy(frameId);
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    // Closes the dialog without sending a decline from here.
    if (message == GameEvtCharService214::kNumber) {
      FrDestroy(frameId);
    } else if (message == GameEvtCharSkillCopyGained::kNumber) {
      const uint32_t skill = GameEvtRecordOf<GameEvtCharSkillCopyGained>(p)->skill;
      // The list writes its answer through the pointer. A count of 0 means the gained skill is not
      // among those offered, and the event is ignored.
      uint32_t count = 0;
      const FrId list = Child(GM_CAPTURE_LIST);
      FrSendMsg(list, GM_SKLIST_COUNT, skill, reinterpret_cast<uintptr_t>(&count));
      if (count == 0) return 0;
      // The selection must be read before the removal, which can take the selected entry away. The
      // entry is replaced by one in the known state, and the old choice is then selected again,
      // even if it is the gained skill itself.
      const GmSkListRecord kept = Selection();
      FrSendMsg(list, GM_SKLIST_REMOVE, skill, 0);
      const GmSkListRecord entry{skill, GM_SKILL_DIALOG_STATE_KNOWN};
      FrSendMsg(list, GM_SKLIST_ADD, reinterpret_cast<uintptr_t>(&entry), 0);
      if (kept.skill) FrSendMsg(list, GM_SKLIST_SELECT, kept.skill, 0);
      UpdateCapture();
    }
    return 0;
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    // A window without area yet is not laid out, as there is nothing to divide among the children.
    if (!size || size[0] == 0 || size[1] == 0) return;
    const float line = FrGetLineHeight(frameId);
    FrRect rect{0, 0, size[0], size[1]};
    // Takes the button row off rect, so everything below works with the space that remains.
    GmDlgButtonRow(frameId, {GM_CAPTURE_DECLINE, GM_CAPTURE_CAPTURE}, kGmCaptureButtonMin, &rect);
    FrPlaceInRect(Child(GM_CAPTURE_STATUS), kGmCapturePlaceTop, &rect, nullptr);
    FrInsetRect(kGmCaptureEdgeTop, &rect, std::min(line, rect.y1 - rect.y0));
    FrPlaceInRect(Child(GM_CAPTURE_PROMPT), kGmCapturePlaceTop, &rect, nullptr);
    // Half a line between the prompt and the names under it, which touched.
    FrInsetRect(kGmCaptureEdgeTop, &rect, std::min(line / 2, rect.y1 - rect.y0));
    // The agent list is placed in a copy, so the indent does not carry over to the skill list, but
    // neither does the height used; that is taken off rect by hand below.
    FrRect indented = rect;
    FrInsetRect(kGmCaptureEdgeLeft, &indented, kGmCaptureAgentIndent);
    const FrId agents = Child(GM_CAPTURE_AGENTS);
    FrPlaceInRect(agents, kGmCapturePlaceTop, &indented, nullptr);
    // The list's new size is not yet its geometry: measure it as placed.
    const float agentsHeight = FrGetPreferredSize(agents, Vec2{indented.x1 - indented.x0, 0}).y;
    // With agents 40 high and a line of 16, rect loses 56: the list and a gap of one line. The cap
    // keeps the inset within the height left.
    FrInsetRect(kGmCaptureEdgeTop, &rect, std::min(agentsHeight + line, rect.y1 - rect.y0));
    if (rect.y1 >= rect.y0) FrPlaceInRect(Child(GM_CAPTURE_LIST), kGmCapturePlaceFill, &rect, nullptr);
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  static const wchar* ProfessionName(uint32_t profession) {
    // The range test comes first, so the name lookup is asked only for professions 0 to 10.
    return TextFromId(profession <= GM_TOME_PROFESSION_MAX ? ConstGetProfessionNameId(profession) : TextIdPlaceholder);
  }

  static uint32_t ChapterText(uint32_t chapter) {
    return chapter < kGmCaptureChapters ? ConstGetChapter(chapter) : TextIdPlaceholder;
  }

  GmSkListRecord Selection() const {
    // Starts zeroed, so a query that goes unanswered reads as skill 0, which callers treat as no
    // selection.
    GmSkListRecord rec{0, 0};
    FrSendMsg(Child(GM_CAPTURE_LIST), GM_SKLIST_SELECTION, reinterpret_cast<uintptr_t>(&rec), 0);
    return rec;
  }

  void ShowStatus() const {
    // An empty offer is tested first, since fresh_ is 0 there too and would otherwise read as all
    // skills known.
    const uint32_t id = offered_ == 0 ? GM_CAPTURE_TEXT_NONE : fresh_ ? GM_CAPTURE_TEXT_NEW : GM_CAPTURE_TEXT_ALL_KNOWN;
    CtlTextMlSetText(Child(GM_CAPTURE_STATUS), TextFromId(id));
  }

  void UpdateCapture() const {
    const FrId button = Child(GM_CAPTURE_CAPTURE);
    const GmSkListRecord chosen = Selection();
    // No selection, or a skill without a record, leaves this null. Both tests below then fail,
    // which disables the button and clears its tooltip.
    const ConstSkillRec* skill = chosen.skill ? ConstGetSkill(chosen.skill) : nullptr;
    const bool fresh = skill && !(chosen.flags & GM_SKLIST_F_DIMMED);
    // Tests the bit of the skill's chapter in the mission's mask: with a mask of 5, chapter 2
    // gives (5 >> 2) & 1 = 1 and is available, while chapter 1 gives 0 and is not.
    const bool available = skill && GmSkillDialogAvailable(*skill, MsCliGetDerivedMaskA());
    FrEnable(button, fresh && available ? 1 : 0);
    // Only a new skill barred by its chapter gets an explanation; a known one just disables the
    // button. Fresh implies that skill is not null, so its fields can be read here.
    if (fresh && !available) {
      const wchar* tip = TextFormatId(GM_CAPTURE_TEXT_UNAVAILABLE, kGmCaptureParamEncoded, TextFromId(skill->nameId),
                                      kGmCaptureParamEncoded2, TextFromId(ChapterText(skill->campaign)), 0);
      // The size is in bytes and includes the terminator: a tip of 9 characters passes (9 + 1) * 2
      // = 20.
      FrSetTooltip(button, 0, UiTipProc, tip, uint32_t((StrLenW(tip) + 1) * sizeof(wchar)));
      FrSetTooltipPlacement(button, kGmCaptureTipFrameAlign, kGmCaptureTipAlign, Vec2{0, 0});
    } else {
      // The button outlives each selection, so a tip left from an earlier skill would otherwise
      // stay on it.
      FrClearTooltip(button);
    }
  }

  // Counted once while attaching and read by ShowStatus; fresh_ never exceeds offered_.
  uint32_t offered_ = 0, fresh_ = 0;
};

}  // namespace

uint32_t DlgSkillCaptureProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkillCapture>(msg, p1, p2);
}
