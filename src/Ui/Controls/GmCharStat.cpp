// The character stat line: one of the character words as a stat line with
// its caption and tooltip, kept current as the word changes.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/GmCharApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiTipApi.h"

namespace {

// Shows one character word in a child stat line and sends it again when that word changes. The
// frame procedure sets up the caption, tooltip and first value on attach, then listens for the
// counter event. The tooltip works apart from the frame's object: it carries only the stat index
// and reads the words afresh each time its text is asked for.
constexpr uint32_t kGmCharStatLast = 14, kGmCharStatUnset = 15;
constexpr uint32_t kGmCharStatLineStyle = 0x280;
constexpr int32_t kGmCharStatLine = 0;
constexpr uint32_t kGmCharStatNoText = 3;
// Stat 13 is a value out of a maximum, the word after it.
constexpr uint32_t kGmCharStatA = 9, kGmCharStatB = 13, kGmCharStatBMax = 14;
constexpr uint32_t kGmCharStatACaption = 768, kGmCharStatATip = 769;
constexpr uint32_t kGmCharStatBCaption = 772, kGmCharStatBTip = 773;

// One per frame, created on attach and deleted on detach. The default of 15 lies just past the
// last valid stat, 14.
struct GmCharStatObject {
  FrId frameId;
  uint32_t stat = kGmCharStatUnset;
};

// Only stats 9 and 13 have a caption. The others up to 14 are accepted by the procedure but log a
// line and show the fallback text.
const wchar* GmCharStatCaption(uint32_t stat) {
  if (stat == kGmCharStatA) return TextFromId(kGmCharStatACaption);
  if (stat == kGmCharStatB) return TextFromId(kGmCharStatBCaption);
  LogMsg(2, "GmCharStat has no name for stat %u.", stat);
  return TextFromId(kGmCharStatNoText);
}

// Reads the current word rather than taking a value from the event, so the same call serves both
// the first display and later updates.
void GmCharStatShow(const GmCharStatObject& object) {
  CtlSendMsg(FrGetChild(object.frameId, kGmCharStatLine), 72,
             uintptr_t(uint32_t(ChCliGetCharWord(object.stat))));
}

// The tooltip's text, made when the tooltip opens.
class GmCharStatTipSource : public UiTipSource {
 public:
  explicit GmCharStatTipSource(uint32_t stat) : m_stat(stat) {}
  const wchar* GetText() override {
    if (m_stat == kGmCharStatA) return TextFromId(kGmCharStatATip);
    if (m_stat == kGmCharStatB) {
      // With 300 of 1000 the text receives 700 to go and the maximum 1000; with 1200 of 1000 it
      // receives 0 and 1000.
      const uint32_t value = ChCliGetCharWord(kGmCharStatB), most = ChCliGetCharWord(kGmCharStatBMax);
      // A value past its maximum leaves nothing to go, not a wrapped-round count.
      return TextFormatId(kGmCharStatBTip, 1, most > value ? most - value : 0u, 2, most, 0);
    }
    return TextFromId(kGmCharStatNoText);
  }
  // Only stat 13 has numbers in its tip, and they depend on both words 13 and 14. The message
  // number is tested first because p1 is read as this event's data only when it matches.
  bool Affects(const FrMsgRec* msg, uintptr_t p1, uintptr_t) override {
    if (msg->message != GameEvtCharCounterChanged::kNumber || m_stat != kGmCharStatB) return false;
    const uint32_t word = GameEvtValueOf<GameEvtCharCounterChanged>(p1);
    return word == kGmCharStatB || word == kGmCharStatBMax;
  }
  void GetBroadcasts(Array<uint32_t>* out) override { out->Add(GameEvtCharCounterChanged::kNumber); }

 private:
  uint32_t m_stat;
};

// The argument is the stat index that the attach step stored in the provider.
UiTipSource* GmCharStatMakeTip(const UiTipProvider* provider) {
  return new GmCharStatTipSource(uint32_t(provider->argument));
}

}  // namespace

uint32_t GmCharStatProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      const auto* stat = reinterpret_cast<const uint32_t*>(CtlCreationDatum(p1));
      EDASSERTMSG(stat, "GmCharStat.cpp: a stat line without its stat");
      EDASSERTMSG(*stat <= kGmCharStatLast, "GmCharStat.cpp: stat out of range");
      auto* object = CTL_OBJECT_NEW(GmCharStatObject, msg, true, GmCharStatObject{msg->frameId});
      // Must come before the caption, the tooltip and the first display, which all read the stat
      // from the object.
      object->stat = *stat;
      const FrId line = FrCreate(msg->frameId, kGmCharStatLineStyle, kGmCharStatLine, UiCtlStatProc, 0, nullptr);
      CtlSendMsg(line, 70, reinterpret_cast<uintptr_t>(GmCharStatCaption(object->stat)));
      const UiTipProvider tip = {GmCharStatMakeTip, object->stat};
      FrSetTooltip(line, 0, UiTipDynamicProc, &tip, sizeof tip);
      GmCharStatShow(*object);
      FrListen(msg->frameId, GameEvtCharCounterChanged::kNumber);
      break;
    }
    // Answered from the child line's size and returned at once; the other messages go on to the
    // next procedure.
    case FR_MSG_PREFERRED_SIZE:
      return GmFrameMeasureFirstChild(msg, p1);
    case GameEvtCharCounterChanged::kNumber: {
      const auto* object = CtlObject<GmCharStatObject>(msg);
      // Compares with the frame's own word only. For stat 13 a change of word 14 leaves the line
      // alone and matters just to the tooltip.
      if (object && GameEvtValueOf<GameEvtCharCounterChanged>(p1) == object->stat) GmCharStatShow(*object);
      break;
    }
    case FR_MSG_DETACH:
      CtlObjectDelete<GmCharStatObject>(msg);
      break;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
