// The name step of character creation: a label over the name entry, whose
// verdict on every change of the typed text goes to the creation context
// (so Create follows it), and which hands the typed name to the window.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/CharCreate/CrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiArtDrawApi.h"
#include "Ui/UiGameWindowApi.h"

#include <algorithm>

namespace {

constexpr int32_t kCrNameLabel = 0, kCrNameEntry = 1;
constexpr uint32_t kCrNameChildStyle = 768, kCrNameLabelText = 359, kCrNameLabelTextStyle = 7,
                   kCrNameLabelColour = 0xFFFFEAB8;
constexpr uint32_t kCrNameMsgColour = 74, kCrNameMsgVerdict = 72;
constexpr uint32_t kCrNameSoundChanged = 175334;
constexpr uint32_t kCrNamePlaceLabel = 276, kCrNamePlaceEntry = 304, kCrNameInsetTop = FR_PLACE_MAX_Y;
constexpr float kCrNameGap = 4;

class CrNameStep : public UiCtlInstance {
 public:
  // The step is a pre-game panel, whatever style it was made with.
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message != FR_MSG_CLASS_QUERY) return FrCallNextProc(msg, p1, p2);
    const auto* query = reinterpret_cast<const FrClassQueryRec*>(p1);
    CtlClassSetBase(p1, UiPanelBackgroundProc);
    *query->style = 0;
    return 0;
  }

  void OnAttach(uintptr_t p) override {
    ctx_ = reinterpret_cast<CrContext*>(CtlCreationDatum(p));
    EDASSERTMSG(ctx_, "CrName.cpp: a name step without its context");
    FrAddHandler(frameId, CtlDefProc, 0);
    const FrId label = FrCreate(frameId, kCrNameChildStyle, kCrNameLabel, CtlTextProc,
                                reinterpret_cast<uintptr_t>(TextFromId(kCrNameLabelText)), nullptr);
    FrSetTextStyle(label, kCrNameLabelTextStyle);
    FrSendMsg(label, kCrNameMsgColour, kCrNameLabelColour, 0);
    const FrId entry = FrCreate(frameId, kCrNameChildStyle, kCrNameEntry, UiNameCreatorProc, 0, nullptr);
    FrSetFocus(entry);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (rec->childId != kCrNameEntry || rec->code != CR_NOTIFY_NEXT) return;
    wchar name[FILE_NAME_CHARS];
    FileIdToName(kCrNameSoundChanged, name);
    UiPlaySound(name, 0);
    uint32_t ok = 0;
    FrSendMsg(rec->frameId, kCrNameMsgVerdict, 0, reinterpret_cast<uintptr_t>(&ok));
    CrContextSetNameOk(ctx_, ok ? 1 : 0);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r = {0, 0, size[0], size[1]};
    if (const FrId label = FrGetChild(frameId, kCrNameLabel)) FrPlaceInRect(label, kCrNamePlaceLabel, &r, nullptr);
    FrInsetRectAccum(kCrNameInsetTop, &r, kCrNameGap, nullptr);
    if (const FrId entry = FrGetChild(frameId, kCrNameEntry)) FrPlaceInRect(entry, kCrNamePlaceEntry, &r, nullptr);
  }

  // The wider of the two, and both heights with the gap between.
  Vec2 Preferred(Vec2 available) const {
    const FrId label = FrGetChild(frameId, kCrNameLabel), entry = FrGetChild(frameId, kCrNameEntry);
    const Vec2 l = label ? FrGetPreferredSize(label, available) : Vec2{0, 0};
    const Vec2 e = entry ? FrGetPreferredSize(entry, available) : Vec2{0, 0};
    return Vec2{std::max(l.x, e.x), l.y + kCrNameGap + e.y};
  }

  // The window asks for the typed name: the entry copies it.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    if (message != CR_MSG_NAME_COPY) return 0;
    const FrId entry = FrGetChild(frameId, kCrNameEntry);
    return entry ? FrSendMsg(entry, CR_MSG_NAME_COPY, p, r) : 0;
  }

 private:
  CrContext* ctx_ = nullptr;
};

}  // namespace

uint32_t CrNameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PREFERRED_SIZE && msg->userData && *msg->userData) {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
    *rec->answer = static_cast<CrNameStep*>(UiCtlInstanceGet(msg))->Preferred(Vec2{rec->availWidth, rec->availHeight});
    return 1;
  }
  return UiCtlInstanceProc<CrNameStep>(msg, p1, p2);
}
