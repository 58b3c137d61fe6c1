// The attribute tooltip: an attribute's ranks, what lowering returns and
// raising costs, or its name and description, rebuilt while it is shown.
#include "Base/rtl/AssertApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/GmCharApi.h"
#include "Ui/Controls/UiCtlApi.h"

#include <algorithm>

namespace {

// Attach stores the frame, agent and attribute in an object kept with the frame, creates one text
// child and fills it. Afterwards either of two character events refills that same child from the
// stored pair, so the creation record is read during attach alone. The style bits are read again
// at each build and choose the sections. The frame takes its preferred size from the text child,
// and detach deletes the object.
constexpr uint32_t kGmTipAttribTextStyle = 0x280;
constexpr int32_t kGmTipAttribTextChild = 0;
constexpr float kGmTipAttribMaxWidth = 400;
constexpr uint32_t kGmTipAttribLastAttribute = 50;
constexpr uint32_t kGmTipAttribTextStep = 256;
constexpr uint32_t kGmTipAttribBlank = 2;
constexpr uint32_t kGmTipAttribValueSame = 707, kGmTipAttribValueDiffer = 708;
constexpr uint32_t kGmTipAttribLower = 709, kGmTipAttribLowerInstance = 710;
constexpr uint32_t kGmTipAttribRaise = 711, kGmTipAttribRaiseShort = 712;

struct GmTipAttribObject {
  FrId frameId;
  uint32_t agent, attribute;
};

// Appends the blank line that parts a section from the one before it.
void GmTipAttribSection(TextArray* text) {
  // The first section gets no gap: with the lowering bit alone, the text starts straight with the
  // refund.
  if (text->IsEmpty()) return;
  TextArrayAppendId(text, kGmTipAttribBlank);
  TextArrayAppendId(text, kGmTipAttribBlank);
}

void GmTipAttribBuild(const GmTipAttribObject& object, uint32_t style) {
  const AttribSlot* slot = ChCliGetAgentAttribute(object.agent, object.attribute);
  const wchar* name = TextFromId(ConstGetAttributeNameId(object.attribute));
  // A negative effective rank counts as 0 before the comparison below. Base 0 with effective -1
  // therefore picks the "same" text, while base 3 with effective 5 picks the "differ" text.
  const int32_t rank = slot->base, shown = std::max(slot->effective, 0);
  TextArray text(kGmTipAttribTextStep);
  if (style & GM_TIP_ATTRIB_VALUE) {
    // The arguments are pairs of a number and its value, closed by 0: here 1 is the base rank, 2
    // the shown rank and 10 the name.
    TextArrayAppendIdFormat(&text, shown == rank ? kGmTipAttribValueSame : kGmTipAttribValueDiffer, 1, rank, 2,
                            shown, 10, name, 0);
  }
  if (style & GM_TIP_ATTRIB_LOWER) {
    GmTipAttribSection(&text);
    TextArrayAppendIdFormat(&text, kGmTipAttribLower, 1, slot->refund, 2, rank, 3, rank - 1, 10, name, 0);
    // The extra line needs both a nonzero instance type and mission flag 0 clear.
    if (MsCliGetInstanceType() != 0 && !MsCliTestMissionFlag0()) TextArrayAppendId(&text, kGmTipAttribLowerInstance);
  }
  if (style & GM_TIP_ATTRIB_RAISE) {
    GmTipAttribSection(&text);
    TextArrayAppendIdFormat(&text, kGmTipAttribRaise, 1, slot->raiseCost, 2, rank, 3, rank + 1, 10, name, 0);
    const int32_t points = ChCliGetAttributePoints(object.agent);
    // With a cost of 7 and 4 points left, the line reports 3 missing; with 7 points or more it is
    // left out.
    if (points < slot->raiseCost)
      TextArrayAppendIdFormat(&text, kGmTipAttribRaiseShort, 1, slot->raiseCost - points, 10, name, 0);
  }
  // The name and description appear only when none of the three section bits is set, so they never
  // mix with rank figures.
  if (!(style & (GM_TIP_ATTRIB_VALUE | GM_TIP_ATTRIB_LOWER | GM_TIP_ATTRIB_RAISE))) {
    TextArrayAppend(&text, name);
    TextArrayAppendId(&text, kGmTipAttribBlank);
    TextArrayAppendId(&text, ConstGetAttributeDescriptionId(object.attribute));
  }
  if (const FrId child = FrGetChild(object.frameId, kGmTipAttribTextChild))
    CtlTextMlSetText(child, text.IsEmpty() ? u"" : text.Data());
}

}  // namespace

// Passes the offered width and height on unchanged, without the width cap the attribute tooltip
// applies to its own text.
uint32_t GmFrameMeasureFirstChild(const FrMsgRec* msg, uintptr_t p1) {
  const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
  *rec->answer = FrGetPreferredSize(FrGetChild(msg->frameId, 0), {rec->availWidth, rec->availHeight});
  return 0;
}

void GmTipCharAttribInstall(uintptr_t query) { CtlClassSetBase(query, UiCtlTipProc); }

uint32_t GmTipCharAttribProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      GmTipCharAttribInstall(p1);
      return 0;
    case FR_MSG_ATTACH: {
      const auto* rec = reinterpret_cast<const GmTipCharAttribRec*>(CtlCreationDatum(p1));
      EDASSERTMSG(rec, "GmTipCharAttrib.cpp: an attribute tooltip without its record");
      // The limit is inclusive: 50 passes and 51 stops here. A negative value cast to this
      // unsigned field would be huge and stop here too.
      EDASSERTMSG(rec->attribute <= kGmTipAttribLastAttribute, "GmTipCharAttrib.cpp: attribute out of range");
      const auto* object =
          CTL_OBJECT_NEW(GmTipAttribObject, msg, true, GmTipAttribObject{msg->frameId, rec->agent, rec->attribute});
      const FrId child =
          FrCreate(msg->frameId, kGmTipAttribTextStyle, kGmTipAttribTextChild, CtlTextMlProc, 0, nullptr);
      FrSetMouseMask(child, 0, ~0u);
      GmTipAttribBuild(*object, msg->style);
      // Both event numbers come back as message numbers, which is why they are cases of this same
      // switch.
      FrListen(msg->frameId, GameEvtCharAttribPoints::kNumber);
      FrListen(msg->frameId, GameEvtCharAttribChanged::kNumber);
      break;
    }
    case FR_MSG_PREFERRED_SIZE: {
      // The base runs first because its size is overwritten below; only its return value is kept.
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      // The text may use at most 400 units: an offer of 250 gives 250, while 900 or 0 gives 400.
      // The height goes through as offered.
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      // An offered width of 0 is unbounded.
      const float width = rec->availWidth > 0 ? std::min(rec->availWidth, kGmTipAttribMaxWidth) : kGmTipAttribMaxWidth;
      *rec->answer = FrGetPreferredSize(FrGetChild(msg->frameId, kGmTipAttribTextChild), {width, rec->availHeight});
      return answer;
    }
    case GameEvtCharAttribPoints::kNumber: {
      const auto* object = CtlObject<GmTipAttribObject>(msg);
      const auto* rec = GameEvtRecordOf<GameEvtCharAttribPoints>(p1);
      // A change in points can alter the missing-points line whatever attribute is shown, so only
      // the agent is compared.
      if (object && rec && rec->agent == object->agent) GmTipAttribBuild(*object, msg->style);
      break;
    }
    case GameEvtCharAttribChanged::kNumber: {
      const auto* object = CtlObject<GmTipAttribObject>(msg);
      const auto* rec = GameEvtRecordOf<GameEvtCharAttribChanged>(p1);
      // This event names one slot, so a change to another attribute of the same agent causes no
      // rebuild; a null slot is ignored.
      if (object && rec && rec->agent == object->agent && rec->slot && rec->slot->attributeId == object->attribute)
        GmTipAttribBuild(*object, msg->style);
      break;
    }
    case FR_MSG_DETACH:
      CtlObjectDelete<GmTipAttribObject>(msg);
      break;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
