// The observer's HUD toggles: the observer camera mode, which the server is
// told of, and the interface's hide-when-idle box, both kept in preferences;
// the panel fades in while the pointer is over it.
#include "Client/Character/ChCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Observer/ObObserverApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

namespace {

// Sets two check boxes from their preferences when the panel is created and stores each later
// change under the same preference. A change of the camera box also goes to the character client
// and into the camera request. OnLayout() and OnPreferredSize() walk the children in the same
// order with the same placement, so the measured height matches what is laid out.
constexpr uint32_t kObHudCameraStyle = 0x8300, kObHudHideStyle = 0x300;
constexpr uint32_t kObHudPanelLook = 4, kObHudPlace = 0x114;

class ObGameSelectHud : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrAddHandler(frameId, UiCtlPanelBackgroundProc, kObHudPanelLook);
    FrAddHandler(frameId, UiCtlHoverFadeProc, 0);
    const FrId camera = FrCreate(frameId, kObHudCameraStyle, OB_HUD_CHILD_CAMERA, UiCtlBtnProc,
                                 reinterpret_cast<uintptr_t>(TextFromId(OB_HUD_TEXT_CAMERA)), nullptr);
    // The preference alone is not enough: the camera request must also hold a non-zero value for
    // the box to start checked.
    if (GmCamRequestValue(OB_HUD_CAMERA_REQUEST) && PrGetBool(OB_HUD_PREF_CAMERA)) CtlSendMsg71(camera, 1);
    const FrId hide = FrCreate(frameId, kObHudHideStyle, OB_HUD_CHILD_HIDE, UiCtlHideUi, 0, nullptr);
    if (PrGetBool(OB_HUD_PREF_HIDE)) CtlSendMsg71(hide, 1);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    // Other codes are dropped here, so past this line the state is either checked or unchecked and
    // one flag can carry it.
    if (!n || (n->code != CTL_NOTIFY_BTN_CHECKED && n->code != CTL_NOTIFY_BTN_UNCHECKED)) return;
    const uint32_t on = n->code == CTL_NOTIFY_BTN_CHECKED ? 1 : 0;
    if (n->childId == OB_HUD_CHILD_CAMERA) {
      ChCliSendMsg37(on);
      GmCamSetRequest(OB_HUD_CAMERA_REQUEST, on);
      PrSetBool(OB_HUD_PREF_CAMERA, on);
    } else if (n->childId == OB_HUD_CHILD_HIDE) {
      PrSetBool(OB_HUD_PREF_HIDE, on);
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    // Both boxes are placed in one rectangle that each placement reduces, so the order of the ids
    // is their order on the panel.
    for (int32_t id : {OB_HUD_CHILD_CAMERA, OB_HUD_CHILD_HIDE})
      if (const FrId c = FrGetChild(frameId, id)) FrPlaceInRect(c, kObHudPlace, &r, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    // The width is fixed and the height open. Only the measured height reaches the answer, so a
    // long label cannot widen the panel.
    FrRect r{0, 0, OB_HUD_WIDTH, CTL_LAYOUT_UNLIMITED};
    Vec2 used{0, 0};
    for (int32_t id : {OB_HUD_CHILD_CAMERA, OB_HUD_CHILD_HIDE})
      if (const FrId c = FrGetChild(frameId, id)) FrMeasureInRect(c, kObHudPlace, &r, &used, nullptr);
    *rec->answer = Vec2{OB_HUD_WIDTH, used.y};
  }
};

// Its initializer registers the HUD's procedure during static initialization.
const bool s_obWinObserverFilled = (GmWindowsFill({.ObGameSelectHudProc = ObGameSelectHudOwn}), true);

}  // namespace

uint32_t ObGameSelectHudOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<ObGameSelectHud>(msg, p1, p2);
}
