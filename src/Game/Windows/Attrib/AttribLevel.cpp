// An attribute row's rank: the effective rank, coloured by how it stands to
// the bought rank, with the attribute tooltip's ranks section.
#include "Base/rtl/AssertApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Attrib/AttribApi.h"
#include "Ui/Controls/GmCharApi.h"
#include "Ui/Controls/UiCtlApi.h"

#include <algorithm>

namespace {

// Shows one attribute's rank for one agent in a text child and repaints it when that attribute
// changes. The frame keeps its own copy of the agent and attribute pair from attach to detach, and
// the refresh looks the current values up by that pair each time. Messages not answered here go on
// to the panel background procedure, which is set as the base.
constexpr uint32_t kAttribLevelTextNumber = 4;
constexpr uint32_t kAttribLevelTipFrame = 10, kAttribLevelTipAnchor = 5;
constexpr float kAttribLevelTipOffset = -79;

// Writes the number, its colour and the tooltip together. If the agent or the attribute has no
// record, the frame keeps what it showed before.
void AttribLevelRefresh(FrId frame, const AttribRowRec& rec) {
  const FrId text = FrGetChild(frame, 0);
  if (!text || !ChCliHasAttributeRecord(rec.agent)) return;
  const AttribSlot* slot = ChCliGetAgentAttribute(rec.agent, rec.attribute);
  if (!slot) return;
  // A negative effective rank is shown as 0, while the colour below compares the unclamped number:
  // -1 against 0 reads 0 in the colour for below.
  CtlTextSetText(text, TextFormatId(kAttribLevelTextNumber, 1, std::max(slot->effective, 0), 0));
  CtlSendMsg(text, ATTRIB_TEXT_MSG_COLOUR, AttribRankColour(slot->effective, slot->base));
  const GmTipCharAttribRec tip{rec.agent, rec.attribute};
  FrSetTooltip(frame, GM_TIP_ATTRIB_VALUE, GmTipCharAttrib, &tip, sizeof tip);
  FrSetTooltipPlacement(frame, kAttribLevelTipFrame, kAttribLevelTipAnchor, Vec2{kAttribLevelTipOffset, 0});
}

}  // namespace

// Equal ranks get their own colour: effective 12 with 10 bought is above, 10 with 10 equal, 8 with
// 10 below.
uint32_t AttribRankColour(int32_t effective, int32_t bought) {
  return effective < bought ? ATTRIB_RANK_BELOW : effective > bought ? ATTRIB_RANK_ABOVE : ATTRIB_RANK_EQUAL;
}

uint32_t AttribLevelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, UiCtlPanelBackgroundProc);
      return 0;
    case FR_MSG_ATTACH: {
      const auto* rec = reinterpret_cast<const AttribRowRec*>(CtlCreationDatum(p1));
      EDASSERTMSG(rec, "AttribLevel: a rank without its record");
      EDASSERTMSG(rec->attribute <= ATTRIB_LAST_ATTRIBUTE, "AttribLevel: attribute out of range");
      // Copied into an object tied to the frame, so later messages do not depend on the creator's
      // record.
      const auto* object = CTL_OBJECT_NEW(AttribRowRec, msg, true, *rec);
      const FrId text = FrCreate(msg->frameId, ATTRIB_LEVEL_TEXT_STYLE, 0, CtlTextProc, 0, nullptr);
      CtlSendMsg(text, ATTRIB_TEXT_MSG_STYLE, ATTRIB_TEXT_STYLE_FLAGS);
      AttribLevelRefresh(msg->frameId, *object);
      FrListen(msg->frameId, GameEvtCharAttribChanged::kNumber);
      break;
    }
    // Deletes the copy made at attach, then breaks so that the base sees the message too.
    case FR_MSG_DETACH:
      CtlObjectDelete<AttribRowRec>(msg);
      break;
    case FR_MSG_MARGINS: {
      // Ours win over the base's: it answers first.
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      if (auto* m = reinterpret_cast<float*>(p2)) {
        m[0] = 0, m[1] = 1, m[2] = 0, m[3] = 1;  // left, bottom, right, top
      }
      return answer;
    }
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      // Needs both the child and a size; without them the text keeps its rectangle.
      if (const FrId text = FrGetChild(msg->frameId, 0); text && size)
        FrSetRect(text, Vec2{0, -1}, Vec2{size[0], size[1]});
      break;
    }
    // Refreshes when agent and attribute both match. The changed slot serves just for this test,
    // as the refresh reads the rank again itself.
    case GameEvtCharAttribChanged::kNumber: {
      const auto* object = CtlObject<AttribRowRec>(msg);
      const auto* rec = GameEvtRecordOf<GameEvtCharAttribChanged>(p1);
      if (object && rec && rec->slot && rec->agent == object->agent && rec->slot->attributeId == object->attribute)
        AttribLevelRefresh(msg->frameId, *object);
      break;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
