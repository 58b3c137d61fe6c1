// The attribute list: a row per attribute of one agent with its name, its
// rank and the buttons that lower or raise it, kept in step with the
// character client's attribute events for that agent.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Attrib/AttribApi.h"
#include "Ui/Controls/GmCharApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

namespace {

// Shows one agent's attributes as rows in a scrolling frame list and gives each row its name,
// level and buttons. The list holds only the agent id; the rows come from the character client,
// and a row's id in the list is its attribute id, which is how events find it. A new agent or a
// professions event rebuilds the whole list, while the other two events add or remove a single
// row. A row keeps its own agent and attribute pair and lends its address to the buttons and the
// level.
constexpr uint32_t kAttribListRowStyle = 0, kAttribListContentStyle = 0;
constexpr uint32_t kAttribListMsgClear = 70, kAttribListMsgRemove = 72;
constexpr uint32_t kAttribMouseHover = 1u << 16;
constexpr uint32_t kAttribNameTipFrame = 10, kAttribNameTipAnchor = 3;

// An attribute id from an event record (server data): above 50 it is logged and dropped.
bool AttribIdUsable(uint32_t attribute) {
  if (attribute <= ATTRIB_LAST_ATTRIBUTE) return true;
  LogMsg(2, "AttribList: an event names attribute %u, above %u; ignored", attribute, ATTRIB_LAST_ATTRIBUTE);
  return false;
}

class AttribList : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const CtlViewContentRec content{kAttribListContentStyle, CtlFrameListProc, 0};
    const FrId view = FrCreate(frameId, ATTRIB_LIST_VIEW_STYLE, 0, UiCtlViewProc,
                               reinterpret_cast<uintptr_t>(&content), nullptr);
    if (!FrTestStyle(frameId, ATTRIB_LIST_STYLE_BARE)) FrAddHandler(view, UiCtlPanelBackgroundProc, 0);
    for (uint32_t e : {GameEvtCharAttribUnlisted::kNumber, GameEvtCharAttribChanged::kNumber,
                       GameEvtCharProfessions::kNumber})
      FrListen(frameId, e);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (const FrId view = FrGetChild(frameId, 0)) FrSetRect(view, Vec2{0, 0}, Vec2{size[0], size[1]});
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case ATTRIB_LIST_MSG_AGENT:
        // Sending the same agent again keeps the rows as they are; sending 0 empties the list,
        // since Rebuild clears before it looks at the agent.
        if (uint32_t(p) != agent_) {
          agent_ = uint32_t(p);
          Rebuild();
        }
        break;
      case GameEvtCharAttribUnlisted::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharAttribUnlisted>(p);
        // The test for a zero agent_ keeps a record that names agent 0 from matching a list with
        // no agent. The id test stands last so that only events for this agent can reach its log
        // line.
        if (!rec || !agent_ || rec->agent != agent_ || !AttribIdUsable(rec->attribute)) break;
        if (const FrId list = List()) CtlSendMsg(list, kAttribListMsgRemove, rec->attribute);
        break;
      }
      case GameEvtCharAttribChanged::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharAttribChanged>(p);
        if (!rec || !rec->slot || !agent_ || rec->agent != agent_ || !AttribIdUsable(rec->slot->attributeId)) break;
        const FrId list = List();
        // Only a missing row is added, so repeated changes to one attribute do not give it a
        // second row; an existing row is left alone here.
        if (list && !CtlFrameListGetItem(list, int32_t(rec->slot->attributeId))) AddRow(list, rec->slot->attributeId);
        break;
      }
      case GameEvtCharProfessions::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharProfessions>(p);
        if (rec && agent_ && rec->agent == agent_) Rebuild();
        break;
      }
      default:
        break;
    }
    return 0;
  }

 private:
  FrId List() const {
    const FrId view = FrGetChild(frameId, 0);
    return view ? CtlViewGetContent(view) : 0;
  }

  void AddRow(FrId list, uint32_t attribute) {
    // The record may be a local because AttribListRow::OnAttach copies it; the attribute id
    // doubles as the row's id for later lookup and removal.
    const AttribRowRec rec{agent_, attribute};
    CtlFrameListAddFrame(list, kAttribListRowStyle, int32_t(attribute), AttribListRowProc,
                         reinterpret_cast<uintptr_t>(&rec));
  }

  void Rebuild() {
    const FrId list = List();
    if (!list) return;
    // Clearing comes before the checks below, so rows of the previous agent go even when the new
    // one has nothing to show.
    CtlSendMsg(list, kAttribListMsgClear, 0);
    // An agent the server has not described yet has no list to show.
    if (!agent_ || !ChCliHasAttributeRecord(agent_)) return;
    uint32_t index = 0;
    for (const AttribSlot* slot = ChCliGetAttributeList(agent_, &index); slot;
         slot = ChCliGetAttributeList(agent_, &index))
      AddRow(list, slot->attributeId);
  }

  uint32_t agent_ = 0;
};

class AttribListRow : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const AttribRowRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec, "AttribList: a row without its record");
    // The copy is made before any child exists, because the children receive the address of rec_
    // rather than that of the creation record. That address holds as long as this row object does,
    // so rec_ has to stay a member.
    rec_ = *rec;
    const auto datum = reinterpret_cast<uintptr_t>(&rec_);
    FrCreate(frameId, 0, ATTRIB_LROW_CHILD_DEC, AttribBtnDecProc, datum, u"BtnDec");
    FrCreate(frameId, 0, ATTRIB_LROW_CHILD_INC, AttribBtnIncProc, datum, u"BtnInc");
    FrCreate(frameId, 0, ATTRIB_LROW_CHILD_LEVEL, AttribLevelProc, datum, u"Level");
    const FrId name = FrCreate(frameId, ATTRIB_LROW_NAME_STYLE, ATTRIB_LROW_CHILD_NAME, CtlTextProc, 0, u"Name");
    CtlTextSetText(name, TextFromId(ConstGetAttributeNameId(rec_.attribute)));
    FrSetMouseMask(name, kAttribMouseHover, 0);
    CtlSendMsg(name, ATTRIB_TEXT_MSG_COLOUR, ATTRIB_LROW_NAME_COLOUR);
    CtlSendMsg(name, ATTRIB_TEXT_MSG_STYLE, ATTRIB_TEXT_STYLE_FLAGS);
    const GmTipCharAttribRec tip{rec_.agent, rec_.attribute};
    FrSetTooltip(name, 0, GmTipCharAttrib, &tip, sizeof tip);
    FrSetTooltipPlacement(name, kAttribNameTipFrame, kAttribNameTipAnchor, Vec2{0, 0});
    FrApplyForm(frameId, u"Attributes-ListItem");
  }

 private:
  AttribRowRec rec_{};
};

}  // namespace

uint32_t AttribListOwnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Preferred size is answered from the first child, the scroll view, and this message does not
  // reach AttribList.
  if (msg->message == FR_MSG_PREFERRED_SIZE) return GmFrameMeasureFirstChild(msg, p1);
  return UiCtlInstanceProc<AttribList>(msg, p1, p2);
}

uint32_t AttribListRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<AttribListRow>(msg, p1, p2);
}
