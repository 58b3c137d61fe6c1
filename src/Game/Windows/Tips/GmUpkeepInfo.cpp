// The upkeep tooltip: the upkeep's skill, the agent it acts on and a fixed
// line, stacked from the top.
#include "Base/rtl/AssertApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Windows/Tips/GmTipsApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

// Builds the tooltip from three text children with ids 0 to 2. Attaching reads the creation
// record, resolves the three texts and creates the children; nothing is read from the record
// later. Measuring and layout walk the same children in the same order with the same placement
// flags, so the size reported to the tooltip's holder agrees with how the lines are then stacked.
constexpr uint32_t kGmUpkeepTextStyle = 768, kGmUpkeepClassFlags = 0x20, kGmUpkeepCharacterKind = 219;
constexpr uint32_t kGmUpkeepPlace = 0x114;  // the top edge, left, taking the line's height
constexpr uint32_t kGmUpkeepWhite = 0xFFFFFFFF;

class GmUpkeepInfo : public UiCtlInstance {
 public:
  // Answers the class query by naming the tip control as base procedure. The flag is OR-ed in, so
  // flags already in the query survive, and the message still goes on to the next procedure.
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_QUERY) {
      const auto* query = reinterpret_cast<const FrClassQueryRec*>(p1);
      *query->baseProc = UiCtlTipProc;
      *query->baseFlags |= kGmUpkeepClassFlags;
    }
    return FrCallNextProc(msg, p1, p2);
  }

  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GmUpkeepInfoRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec, "GmUpkeepInfo.cpp: no tooltip record");
    // Only an agent of the character kind is asked for its name; for other targets the second line
    // is a fixed text.
    const wchar* target = AvGetAgentKind(rec->target) == kGmUpkeepCharacterKind
                              ? TextEncodedOrLiteral(ChCliGetAgentName(rec->target))
                              : TextFromId(GM_UPKEEP_INFO_NO_CHARACTER);
    Line(0, TextFromId(ConstGetSkill(rec->skill)->nameId), GM_UPKEEP_INFO_SKILL_COLOUR);
    Line(1, target, kGmUpkeepWhite);
    Line(2, TextFromId(GM_UPKEEP_INFO_TEXT), kGmUpkeepWhite);
    FrSetMouseMask(frameId, 0, ~0u);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    // One rectangle serves all three placements: each line takes its height off the top, so the
    // ids' order is the order on screen.
    for (int32_t line = 0; line < 3; ++line) FrPlaceInRect(FrGetChild(frameId, line), kGmUpkeepPlace, &r, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    FrRect r{0, 0, rec->availWidth, rec->availHeight};
    Vec2 extent{0, 0};
    // The extent starts at zero once, before the loop, and is handed to each measurement, so it
    // ends up covering the three lines together.
    for (int32_t line = 0; line < 3; ++line)
      FrMeasureInRect(FrGetChild(frameId, line), kGmUpkeepPlace, &r, &extent, nullptr);
    *rec->answer = extent;
  }

 private:
  void Line(int32_t id, const wchar* text, uint32_t colour) const {
    const FrId line = FrCreate(frameId, kGmUpkeepTextStyle, id, CtlTextProc, 0, nullptr);
    CtlSendMsg(line, 75, 0);
    CtlSendMsg(line, 71, colour);
    CtlTextSetText(line, text);
  }
};

}  // namespace

uint32_t GmUpkeepInfoProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmUpkeepInfo>(msg, p1, p2);
}
