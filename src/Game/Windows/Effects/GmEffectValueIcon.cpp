// The effects monitor's value icons: the counter (a number over one
// picture) and the morale (its distance from 100 in per cent over a picture
// for above or below). Each refreshes on its character event, asks the
// monitor to re-sort it while it has something to show and to destroy it
// when it has not, and names its value in a tooltip that follows the event.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Effects/GmEffectInternal.h"
#include "Game/Windows/Effects/GmEffectsApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiTipApi.h"
#include "Ui/UiIconApi.h"

namespace {

constexpr int32_t kGmValFloater = 0, kGmValImage = 1, kGmValText = 2;
constexpr uint32_t kGmValImageStyle = 0x80, kGmValTextStyle = 0x94080;
constexpr uint32_t kGmValTextStyleSmall = 8, kGmValTextStyleFill = 0;
constexpr uint32_t kGmValPrefNoTips = 51, kGmValTipStyle = UI_TIP_NARROW;
constexpr uint32_t kGmValTextNumber = 4;
constexpr uint32_t kGmValCounterFile = 193167, kGmValMoraleUpFile = 32745, kGmValMoraleDownFile = 32746;
constexpr uint32_t kGmValPingCounter = 6, kGmValPingMorale = 7;
constexpr uint32_t kGmValMoraleEven = 100;
constexpr uint32_t kGmValTipCounterOwn = 50499, kGmValTipCounterOther = 50498;
constexpr uint32_t kGmValTipMoraleUpOwn = 50501, kGmValTipMoraleDownOwn = 50503, kGmValTipMoraleUpOther = 50500,
                   kGmValTipMoraleDownOther = 50502;
constexpr int32_t kGmValFloaterLayer = 2;

HFrameImageList g_gmValCounterList = nullptr, g_gmValMoraleList = nullptr;

// A class's icon list: made at the class's first use with its pictures, gone with its last frame.
void GmValClassList(const FrMsgRec* msg, HFrameImageList* list, uint32_t cells, const uint32_t* files) {
  if (msg->message == FR_MSG_CLASS_FIRST_USE) {
    EDASSERTMSG(!*list, "GmEffect.cpp: a class list made twice");
    *list = UiIconCreate(cells, 1);
    wchar name[FILE_NAME_CHARS];
    for (uint32_t i = 0; *list && i < cells; ++i) {
      const uint32_t cell = FrImgListAlloc(*list);  // 0, then 1
      FileIdToName(files[i], name);
      UiIconDrawFile(*list, cell, name);
    }
  } else if (msg->message == FR_MSG_CLASS_LAST_GONE) {
    EDASSERTMSG(*list, "GmEffect.cpp: a class list released without one");
    HandleCloseSafe(*list);
    *list = nullptr;
  }
}

const wchar* GmValNumberText(uint32_t value) { return TextFormatId(kGmValTextNumber, 1, value, 0); }

}  // namespace

// The tips' texts, re-read when the agent's event comes.
const wchar* GmEffectCounterTipText(uint32_t agent) {
  const uint32_t value = ChCliGetCounter(agent);
  if (agent == ChCliGetPlayerChar()) return TextFormatId(kGmValTipCounterOwn, 1, value, 0);
  return TextFormatId(kGmValTipCounterOther, 1, value, 10, TextEncodedOrLiteral(ChCliGetAgentName(agent)), 0);
}

const wchar* GmEffectMoraleTipText(uint32_t agent) {
  const bool up = GmEffectMoraleOf(agent) > kGmValMoraleEven;
  if (agent == ChCliGetPlayerChar()) return TextFromId(up ? kGmValTipMoraleUpOwn : kGmValTipMoraleDownOwn);
  return TextFormatId(up ? kGmValTipMoraleUpOther : kGmValTipMoraleDownOther, 10,
                      TextEncodedOrLiteral(ChCliGetAgentName(agent)), 0);
}

uint32_t GmEffectMoraleOf(uint32_t agent) {
  const uint32_t morale = ChCliGetMorale(agent);
  return morale ? morale : kGmValMoraleEven;
}

namespace {

template <uint32_t Event, const wchar* (*TextOf)(uint32_t)>
class GmValTipSource : public UiTipSource {
 public:
  explicit GmValTipSource(uint32_t agent) : agent_(agent) {}
  const wchar* GetText() override { return TextOf(agent_); }
  bool Affects(const FrMsgRec* msg, uintptr_t p1, uintptr_t) override {
    if (msg->message != Event) return false;
    const auto* rec = reinterpret_cast<const GameEvtCharAgentValueRec*>(p1);
    return rec && rec->agent == agent_;
  }
  void GetBroadcasts(Array<uint32_t>* out) override { out->Add(Event); }

 private:
  uint32_t agent_;
};

template <uint32_t Event, const wchar* (*TextOf)(uint32_t)>
UiTipSource* GmValMakeTip(const UiTipProvider* provider) {
  return new GmValTipSource<Event, TextOf>(uint32_t(provider->argument));
}

// The counter and morale icons differ in their list, event, refresh and ping.
class GmValIcon : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GmEffectAgentIconRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->agent, "GmEffect.cpp: a value icon without its agent");
    agent_ = rec ? rec->agent : 0;
    const CtlPairRec cell{reinterpret_cast<uintptr_t>(List()), 0};
    const FrId image =
        FrCreate(frameId, kGmValImageStyle, kGmValImage, CtlImageListProc, reinterpret_cast<uintptr_t>(&cell), nullptr);
    FrSetLayer(image, 0);
    const FrId text = FrCreate(frameId, kGmValTextStyle, kGmValText, CtlTextProc, 0, nullptr);
    FrSetLayer(text, 1);
    FrSetTextStyle(text, FrTestStyle(frameId, GM_EFFECT_STYLE_FILL) ? kGmValTextStyleFill : kGmValTextStyleSmall);
    Refresh();
    Tip();
    FrListen(frameId, Event());
    FrListen(frameId, PR_MSG_BOOL_CHANGED);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t) {
    if (message == GM_EFFECT_ICON_APPEAR) {
      Appear();
    } else if (message == GM_EFFECT_ICON_PLACEMENT) {
      GmEffectIconTipPlacement(frameId, p1);
    } else if (message == PR_MSG_BOOL_CHANGED) {
      if (uint32_t(p1) == kGmValPrefNoTips) Tip();
    } else if (message == Event()) {
      const auto* rec = reinterpret_cast<const GameEvtCharAgentValueRec*>(p1);
      if (rec && rec->agent == agent_) Refresh();
    }
    return 0;
  }

  void OnChildNotify(uintptr_t p) override {
    if (GmEffectIconFloaterDone(frameId, kGmValFloater, p))
      if (const FrId image = FrGetChild(frameId, kGmValImage)) FrShow(image, 1);
  }

  void OnButtonDown(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (mouse->value == FrButtonLeft && GmAnnounceKeyHeld()) ChCliSendHudPing(PingKind(), agent_);
  }

 protected:
  virtual HFrameImageList List() const = 0;
  virtual uint32_t Event() const = 0;
  virtual uint32_t PingKind() const = 0;
  virtual UiTipFactory TipFactory() const = 0;
  // Shows the value; false when there is none to show.
  virtual bool Show(FrId image, FrId text) = 0;

  uint32_t agent_ = 0;

 private:
  void Refresh() {
    const bool shown = Show(FrGetChild(frameId, kGmValImage), FrGetChild(frameId, kGmValText));
    FrNotifyParent(frameId, shown ? 6 : 7, 0, 0);
  }

  void Tip() {
    if (PrGetBool(kGmValPrefNoTips)) {
      FrClearTooltip(frameId);
      return;
    }
    const UiTipProvider tip{TipFactory(), agent_};
    FrSetTooltip(frameId, kGmValTipStyle, UiTipDynamicProc, &tip, sizeof tip);
  }

  // The image-list picture of the cell shown, drawn as a model for the floater.
  void Appear() {
    const FrId image = FrGetChild(frameId, kGmValImage);
    if (FrGetChild(frameId, kGmValFloater) || !image) return;
    HFrameImageList list = nullptr;
    uint32_t cell = 0;
    CtlImageListGetImage(image, &list, &cell);
    if (!list) return;
    Vec2 texSize{0, 0}, texOrigin{0, 0};
    HGrMaterial material = FrImgListGetCell(list, cell, &texSize, &texOrigin);
    HandleClose(list);
    if (!material) return;
    const FrRect rect{0, 0, 1, 1};
    HGrModel picture = GmCtlSkImageDrawIcon(rect, material, texOrigin, texSize);
    HandleClose(material);
    if (!picture) return;
    FrShow(image, 0);
    GmEffectIconFloat(frameId, picture, rect, kGmValFloater, kGmValFloaterLayer);
    HandleClose(picture);
  }
};

class GmEffectCounterIcon : public GmValIcon {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    GmValClassList(msg, &g_gmValCounterList, 1, &kGmValCounterFile);
    return FrCallNextProc(msg, p1, p2);
  }

 protected:
  HFrameImageList List() const override { return g_gmValCounterList; }
  uint32_t Event() const override { return GameEvtCharEffectSource::kNumber; }
  uint32_t PingKind() const override { return kGmValPingCounter; }
  UiTipFactory TipFactory() const override {
    return GmValMakeTip<GameEvtCharEffectSource::kNumber, GmEffectCounterTipText>;
  }
  bool Show(FrId, FrId text) override {
    const uint32_t value = ChCliGetCounter(agent_);
    if (!value) return false;
    if (text) CtlTextSetText(text, GmValNumberText(value));
    return true;
  }
};

class GmEffectMoraleIcon : public GmValIcon {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    static constexpr uint32_t kFiles[2] = {kGmValMoraleUpFile, kGmValMoraleDownFile};
    GmValClassList(msg, &g_gmValMoraleList, 2, kFiles);
    return FrCallNextProc(msg, p1, p2);
  }

 protected:
  HFrameImageList List() const override { return g_gmValMoraleList; }
  uint32_t Event() const override { return GameEvtCharMorale::kNumber; }
  uint32_t PingKind() const override { return kGmValPingMorale; }
  UiTipFactory TipFactory() const override { return GmValMakeTip<GameEvtCharMorale::kNumber, GmEffectMoraleTipText>; }
  bool Show(FrId image, FrId text) override {
    const uint32_t morale = GmEffectMoraleOf(agent_);
    if (morale == kGmValMoraleEven) return false;
    if (image) FrSendMsg(image, 72, morale > kGmValMoraleEven ? 0 : 1, 0);
    // The distance from 100 in per cent, whole for any 32-bit value.
    wchar shown[16];
    StrPrintfW(shown, 16, u"%+i%%", int32_t(morale - kGmValMoraleEven));
    if (text) CtlTextSetTextLayout(text, shown);
    return true;
  }
};

}  // namespace

uint32_t GmEffectCounterIconProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmEffectCounterIcon>(msg, p1, p2);
}

uint32_t GmEffectMoraleIconProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmEffectMoraleIcon>(msg, p1, p2);
}
