// The skill card: its children by frame name, the statistics a skill gets,
// the texts it refreshes as the owner's attributes, titles and the concise
// text preference change, and the drag of its skill.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkCardApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmCtlSkStatApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Platform/Os/OsMouseApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

namespace {

// Shows one skill for an optional owner, driven by three stored values: skill, owner and flags.
// Control messages change those values, while the attribute, title and preference events leave
// them alone and only rerun Refresh when the shown texts could depend on them. Refresh rewrites
// the texts and the tag from the stored values, so they must be stored before it runs; SetSkill
// also replaces the statistic children. Attach creates the lasting children first, since later
// steps find them by child id. A left press asks the parent for permission and a size before the
// drag starts.
constexpr uint32_t kGmSkCardDescViewStyle = CTL_VIEW_VERT;
constexpr uint32_t kGmSkCardNameStyle = 0x80000, kGmSkCardNameTextStyle = 8;
constexpr uint32_t kGmSkCardTagStyle = 0x88000, kGmSkCardTagTextStyle = 2;
constexpr uint32_t kGmSkCardTagTextA = 903, kGmSkCardTagTextB = 904;
// The boolean preference of concise skill texts.
constexpr uint32_t kGmSkCardConcisePref = 50;

// The skill's title byte and attribute byte (51: none).
constexpr uint32_t kGmSkCardNoTitle = 48;
// Both lookups read the skill's record directly, so callers test for skill 0 first.
uint32_t GmSkCardTitleOf(uint32_t skill) { return ConstGetSkill(skill)->title; }
uint32_t GmSkCardAttributeOf(uint32_t skill) { return ConstGetSkill(skill)->attribute; }

class GmSkCard : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const FrId icon = FrCreate(frameId, 0, GM_SKCARD_CHILD_ICON, GmCtlSkImageProc, 0, u"ImgIcon");
    // The icon gives up the mouse so that a press on it reaches the card, which starts the drag.
    FrSetMouseMask(icon, 0, ~0u);
    // A local whose address goes to FrCreate; it is valid only until OnAttach returns.
    const CtlViewContentRec content{0, CtlTextMlProc, 0};
    FrCreate(frameId, kGmSkCardDescViewStyle, GM_SKCARD_CHILD_DESC, UiCtlViewProc,
             reinterpret_cast<uintptr_t>(&content), u"TxtDesc");
    const FrId name = FrCreate(frameId, kGmSkCardNameStyle, GM_SKCARD_CHILD_NAME, CtlTextProc, 0, u"TxtName");
    FrSetTextStyle(name, kGmSkCardNameTextStyle);
    const FrId tag = FrCreate(frameId, kGmSkCardTagStyle, GM_SKCARD_CHILD_TAG, CtlTextProc, 0, u"TxtTag");
    FrSetTextStyle(tag, kGmSkCardTagTextStyle);
    FrShow(tag, 0);
    FrApplyForm(frameId, GM_SKCARD_FORM_NO_TAG);
    FrListen(frameId, GameEvtCharAttribChanged::kNumber);
    FrListen(frameId, GameEvtCharTitleChanged::kNumber);
    FrListen(frameId, PR_MSG_BOOL_CHANGED);
    Refresh();
  }

  void OnButtonDown(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (!skill_ || rec->value != FrButtonLeft) return;
    // The parent may destroy the card while it answers: nothing of the
    // object is read after the first question.
    const FrId self = frameId;
    // Skill and owner are copied before the parent is asked, so the drag carries what was pressed
    // even if the parent changes the card meanwhile.
    const GmSkillDragPayload payload{skill_, owner_, GM_SKILL_DRAG_KIND};
    // Starts at 0, so a parent that writes no answer refuses the drag.
    uint32_t may = 0;
    FrNotifyParent(self, GM_SKCARD_NOTIFY_MAY_DRAG, reinterpret_cast<uintptr_t>(&may), 0);
    if (!may || !FrExists(self)) return;
    // The default size, kept unless the parent overwrites it.
    Vec2 size{GM_SKCARD_DRAG_SIDE, GM_SKCARD_DRAG_SIDE};
    FrNotifyParent(self, GM_SKCARD_NOTIFY_DRAG_SIZE, reinterpret_cast<uintptr_t>(&size), 0);
    if (!FrExists(self)) return;
    // Half the size as the last argument centres the picture on the pointer: 64 by 64 gives 32,
    // 32.
    const FrId cursor = FrOpenCursorFrame(0, GmCtlSkImageProc, 0, size, Vec2{size.x / 2, size.y / 2});
    FrSendMsg(cursor, GM_SKIMG_SKILL, payload.skill, 0);
    FrBeginDrag(self, rec->value, 0, GM_SKILL_DRAG_KIND, &payload, sizeof payload);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GM_SKCARD_OWNER:
        if (uint32_t(p) != owner_) {
          owner_ = uint32_t(p);
          Refresh();
        }
        break;
      case GM_SKCARD_FLAGS: {
        // XOR leaves just the bits that differ, so resending the same flags does nothing, and a
        // change of dimming alone reaches the icon without rebuilding texts.
        const uint32_t changed = flags_ ^ uint32_t(p);
        flags_ = uint32_t(p);
        if (changed & GM_SKCARD_F_DIMMED)
          FrSendMsg(Child(GM_SKCARD_CHILD_ICON), GM_SKIMG_DIMMED, (flags_ & GM_SKCARD_F_DIMMED) ? 1 : 0, 0);
        if (changed & (GM_SKCARD_F_TAG_A | GM_SKCARD_F_TAG_B)) Refresh();
        break;
      }
      case GM_SKCARD_SKILL: SetSkill(uint32_t(p)); break;
      case GameEvtCharAttribChanged::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharAttribChanged>(p);
        // The description uses a rank only when an owner is set, so other agents and other
        // attributes are ignored. The slot is tested before its attribute id is read.
        if (skill_ && owner_ && rec && rec->agent == owner_ && rec->slot &&
            rec->slot->attributeId == GmSkCardAttributeOf(skill_))
          Refresh();
        break;
      }
      case GameEvtCharTitleChanged::kNumber: {
        // An empty card takes the no-title value, which the next test rejects even if the event
        // carries that same number.
        const uint32_t title = skill_ ? GmSkCardTitleOf(skill_) : kGmSkCardNoTitle;
        if (title != kGmSkCardNoTitle && GameEvtValueOf<GameEvtCharTitleChanged>(p) == title) Refresh();
        break;
      }
      case PR_MSG_BOOL_CHANGED:
        if (p == kGmSkCardConcisePref) Refresh();
        break;
      default: break;
    }
    return 0;
  }

 private:
  FrId Child(int32_t child) const { return FrGetChild(frameId, child); }

  void SetSkill(uint32_t skill) {
    // Mapped before the comparison, so two ids with the same result count as no change and keep
    // the children and the scroll position.
    skill = GmSkIdOrNone(skill);
    if (skill == skill_) return;
    skill_ = skill;
    const FrId icon = Child(GM_SKCARD_CHILD_ICON);
    FrSendMsg(icon, GM_SKIMG_SKILL, skill, 0);
    // Sent for skill 0 too, as 0, so that the mark of the previous skill does not stay on an
    // emptied card.
    FrSendMsg(icon, GM_SKIMG_HALF, skill && !GmSkIsAvailable(skill) ? 1 : 0, 0);
    // The old statistics must go before AddStat reuses their child ids. A skill may lack some of
    // them, hence the test of each child.
    for (int32_t child : {GM_SKCARD_CHILD_EXTRA, GM_SKCARD_CHILD_RECHARGE, GM_SKCARD_CHILD_TIME, GM_SKCARD_CHILD_COST})
      if (const FrId f = Child(child)) FrDestroy(f);
    if (skill) {
      const GmSkStatSlots slots = GmSkStatSlotsOf(GmSkStatFactsOf(skill));
      AddStat(GM_SKCARD_CHILD_COST, slots.cost, u"SkillStat2");
      AddStat(GM_SKCARD_CHILD_TIME, slots.time, u"SkillStat3");
      AddStat(GM_SKCARD_CHILD_RECHARGE, slots.recharge, u"SkillStat4");
      AddStat(GM_SKCARD_CHILD_EXTRA, slots.extra, u"SkillStat1");
    }
    Refresh();
    // A new skill's text starts at the top; a plain Refresh leaves the scroll position alone, so
    // an attribute change does not move the reader.
    CtlViewSetScrollPosV(Child(GM_SKCARD_CHILD_DESC), 0);
  }

  // Reads skill_, so SetSkill stores the new skill before calling it. A kind of none creates no
  // child.
  void AddStat(int32_t child, uint32_t kind, const wchar* name) {
    if (kind == GM_SKSTAT_NONE) return;
    const GmSkStatRec rec{skill_, kind};
    FrCreate(frameId, 0, child, GmCtlSkStatProc, reinterpret_cast<uintptr_t>(&rec), name);
  }

  // With an owner the description is for that owner's attribute rank, without one it is the
  // general text, and without a skill both description and name are empty.
  void Refresh() {
    const wchar* desc;
    if (skill_ && owner_)
      desc = GmSkGetDescriptionAtRank(skill_, GmSkGetAttributeRank(skill_, owner_));
    else if (skill_)
      desc = GmSkGetDescription(skill_);
    else
      desc = TextFromId(TextIdEmpty);
    CtlTextMlSetText(Child(GM_SKCARD_CHILD_DESC), desc);
    CtlTextSetText(Child(GM_SKCARD_CHILD_NAME), TextFromId(skill_ ? ConstGetSkill(skill_)->nameId : TextIdEmpty));
    const FrId tag = Child(GM_SKCARD_CHILD_TAG);
    // Tag A wins when both bits are set. The form applied below must match the tag's visibility,
    // so the two change together.
    const uint32_t tagText = (flags_ & GM_SKCARD_F_TAG_A)   ? kGmSkCardTagTextA
                             : (flags_ & GM_SKCARD_F_TAG_B) ? kGmSkCardTagTextB
                                                            : 0;
    if (tagText) {
      CtlTextSetText(tag, TextFromId(tagText));
      FrShow(tag, 1);
      FrApplyForm(frameId, GM_SKCARD_FORM_TAG);
    } else {
      FrShow(tag, 0);
      FrApplyForm(frameId, GM_SKCARD_FORM_NO_TAG);
    }
  }

  uint32_t skill_ = 0;
  uint32_t flags_ = 0;
  // 0 means no owner; otherwise compared with the agent of attribute events.
  uint32_t owner_ = 0;
};

}  // namespace

uint32_t GmCtlSkCardProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Closes the cursor frame that OnButtonDown opened, then still passes the message on to the
  // instance.
  if (msg->message == FR_MSG_DRAG_END) FrCloseCursorFrame();
  return UiCtlInstanceProc<GmSkCard>(msg, p1, p2);
}
