// The creation step bar: six step buttons in a row over a strip, the current
// one wide with its label on a highlight, the done ones ticked. A click on
// any button jumps to its step; each step sets the pre-game scene's camera.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Os/OsMouseApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Windows/CharCreate/CrApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiArtDrawApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiPregameApi.h"

#include <algorithm>

namespace {

// Keeps the buttons, the context's step and the scene camera in agreement. A press stores the step
// in the context; Update then reads it back, tells each button which step is selected, asks for a
// layout and sends the camera mode. A button works out its own look by comparing its step with the
// selected one, and its width changes with it, so the buttons must be told before the bar measures
// them. The buttons share one image list, which the registered reset function closes.
constexpr uint32_t kCrStateSteps[CR_STEP_COUNT] = {0, 1, 2, 3, 4, 5};
// Indexed by step value, not by position in the row.
constexpr uint32_t kCrStateTexts[CR_STEP_COUNT] = {348, 349, 351, 346, 347, 350};
constexpr uint32_t kCrStateButtonStyle = 256, kCrStateLabelStyle = 0x20300;
constexpr uint32_t kCrStateButtonTextStyle = 8, kCrStateTextButtonStyle = 16, kCrStateLabelTextStyle = 7;
constexpr int32_t kCrStateLayer = 1, kCrStateLabelId = 1;
constexpr uint32_t kCrStateModeMax = 2;
constexpr float kCrStateCell = 32, kCrStateLabelRaise = 9, kCrStateCap = 16;
constexpr uint32_t kCrStateCellTodo = 2, kCrStateCellDone = 1;
constexpr uint32_t kCrStateImageFile = 144533, kCrStateHighlightFile = 164424;
constexpr uint32_t kCrStateHighlightOp = 7, kCrStateHighlightStage = 18, kCrStateHighlightMaterial = 992;
constexpr uint32_t kCrStatePressed = 5;
// The layer the UI art draws its strips on.
constexpr uint32_t kCrStateStripLayer = 7;

HFrameImageList s_crStateList = nullptr;
// Cleared after closing, so a second call does nothing and OnPaint skips the cells while there is
// no list.
void CrStateResetClass() {
  if (s_crStateList) HandleClose(s_crStateList);
  s_crStateList = nullptr;
}
// Registration happens as this variable is initialised at program start; its value is not needed.
[[maybe_unused]] const bool s_crStateReset = GmWinResetRegister("CrState", CrStateResetClass);

// A step button's creation data.
struct CrStateButtonData {
  uint32_t index, step, mode;
};

void CrStateClick() {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(CR_SOUND_CLICK, name);
  UiPlaySound(name, 0);
}

// The highlight under the current step's button: a left cap, a middle
// stretched at the texture's centre column and a mirrored right cap.
void CrStateDrawHighlight(FrId frame, float w, float h, float labelWidth) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(kCrStateHighlightFile, name);
  HGrTexture texture = GrTextureLoad(name, 0);
  // Without the texture nothing is drawn, and nothing has been made yet that would need closing.
  if (!texture) return;
  const uint32_t op = kCrStateHighlightOp, stage = kCrStateHighlightStage;
  HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, kCrStateHighlightMaterial, 0);
  CrStateHighlightVertex v[8];
  CrStateHighlightVertices(w, h, labelWidth, v);
  // Three quads of two triangles each, 18 indices in all. The vertices come in pairs along x, and
  // neighbouring quads share a pair: 2 and 3 join the left cap to the middle, 4 and 5 the middle
  // to the right cap.
  uint16_t indices[18] = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5};
  HGrGeoset geoset = GrGeosetCreate(8, GR_FVF_POSITION | GR_FVF_TEX0, v, 18, indices, 0);
  const HandleRec* geometry = geoset;
  HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  // The model is given an identity transform, and the pop restores whatever the object stack held
  // before.
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrModelSetTransform(model, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
  FrAddModels(frame, 1, &model, 0);
  // The handles made for this paint are closed in the reverse order of their making, once the
  // model has been added to the frame, so repeated paints do not pile them up.
  HandleClose(model);
  HandleClose(geoset);
  HandleCloseSafe(material);
  HandleClose(texture);
}

class CrStateButton : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    FrImgListForClass(msg, &s_crStateList,
                      {PixelFormat(17), 7, 0, 32, 32, 64, 64, kCrStateImageFile, 4});
    return FrCallNextProc(msg, p1, p2);
  }

  void OnAttach(uintptr_t p) override {
    const auto* data = reinterpret_cast<const CrStateButtonData*>(CtlCreationDatum(p));
    // The step indexes the label texts below, so it must be under CR_STEP_COUNT.
    EDASSERTMSG(data && data->step < CR_STEP_COUNT && data->mode <= kCrStateModeMax,
                "CrState.cpp: a step button of no step");
    step_ = data->step;
    const FrId label = FrCreate(frameId, kCrStateLabelStyle, kCrStateLabelId, CtlTextProc,
                                reinterpret_cast<uintptr_t>(TextFromId(kCrStateTexts[step_])), nullptr);
    FrSetTextStyle(label, kCrStateLabelTextStyle);
  }

  // Layer 0 holds the highlight or the step's ring, layer 1 the tick.
  void OnPaint(uintptr_t p) override {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p);
    // The current button shows its highlight and label only, with neither ring nor tick.
    if (step_ == selected_) {
      if (paint->mask & 1) CrStateDrawHighlight(frameId, paint->width, paint->height, LabelWidth());
      return;
    }
    if (!s_crStateList) return;
    // Centres the 32 by 32 cell in the button.
    const float x = (paint->width - kCrStateCell) / 2, y = (paint->height - kCrStateCell) / 2;
    const FrRect cell = {x, y, x + kCrStateCell, y + kCrStateCell};
    if (paint->mask & 1) FrAddImageListCell(frameId, &cell, s_crStateList, kCrStateCellTodo, 0, nullptr);
    // Before the first selection message selected_ is CR_STEP_COUNT, which is above every step, so
    // without the first test all the buttons would be ticked. With step 3 selected, 0 to 2 get a
    // tick and 4 and 5 only the ring.
    if ((paint->mask & 2) && selected_ != CR_STEP_COUNT && selected_ > step_)
      FrAddImageListCell(frameId, &cell, s_crStateList, kCrStateCellDone, 1, nullptr);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (const FrId label = FrGetChild(frameId, kCrStateLabelId)) {
      const Vec2 want = FrGetPreferredSize(label, Vec2{0, 0});
      // Centred across; down, it sits 9 below the top of the centred cell, so at y = 9 in a button
      // 32 high.
      FrSetRect(label, Vec2{(size[0] - want.x) / 2, (size[1] - kCrStateCell) / 2 + kCrStateLabelRaise}, want);
    }
    // The painted shapes depend on the button's size, so a new layout needs a new paint.
    FrInvalidate(frameId);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    (void)r;
    if (message != CR_STATE_MSG_SELECTED) return 0;
    selected_ = uint32_t(p);
    // Only the current step's button shows its label. The size changes too, but the layout is
    // requested by the bar, after all the buttons have been told.
    if (const FrId label = FrGetChild(frameId, kCrStateLabelId)) FrShow(label, selected_ == step_);
    FrInvalidate(frameId);
    return 0;
  }

  Vec2 Preferred() const {
    // A label 50 wide makes the current button 82 by 32; the others are 32 by 32. The 32 beyond
    // the label is exactly the highlight's two caps of 16.
    return Vec2{kCrStateCell + (selected_ == step_ ? LabelWidth() : 0), kCrStateCell};
  }

 private:
  // Used for both the preferred size and the highlight, so the stretched middle matches the room
  // the button asked for. Gives 0 if the label is missing.
  float LabelWidth() const {
    const FrId label = FrGetChild(frameId, kCrStateLabelId);
    return label ? FrGetPreferredSize(label, Vec2{0, 0}).x : 0;
  }

  uint32_t step_ = 0;
  // CR_STEP_COUNT stands for no selection yet.
  uint32_t selected_ = CR_STEP_COUNT;
};

class CrStateBar : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    ctx_ = reinterpret_cast<CrContext*>(CtlCreationDatum(p));
    EDASSERTMSG(ctx_, "CrState.cpp: a step bar without its context");
    for (uint32_t i = 0; i < CR_STEP_COUNT; ++i) {
      data_[i] = {i, kCrStateSteps[i], 1};
      const FrId button = FrCreate(frameId, kCrStateButtonStyle, int32_t(i), CrStateButtonProc,
                                   reinterpret_cast<uintptr_t>(&data_[i]), nullptr);
      FrSetTextStyle(button, kCrStateButtonTextStyle);
      CtlTextBtnSetTextStyle(button, kCrStateTextButtonStyle);
    }
    // Sets the first state directly, before any event is listened for; the buttons must exist by
    // now to receive it.
    Update();
    FrListen(frameId, CR_EVT_STEP);
    FrListen(frameId, CR_EVT_PROFESSION);
    FrSetLayer(frameId, kCrStateLayer);
  }

  void OnPaint(uintptr_t p) override {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p);
    // Bit n of the mask asks for layer n, so layer 7 is bit value 128.
    if (paint->mask & (1u << kCrStateStripLayer)) UiDrawBarBackground(frameId, paint->width, kCrStateStripLayer);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    // The id is signed, so negative ids are refused before the cast to unsigned.
    if (rec->childId < 0 || uint32_t(rec->childId) >= CR_STEP_COUNT || rec->code != kCrStatePressed) return;
    // The press's first word is the mouse button: the left one only.
    const auto* press = reinterpret_cast<const FrMouseMsgRec*>(rec->p1);
    if (!press || press->value != FrButtonLeft) return;
    // The row position is turned into a step through the table. Update then reads the step from
    // the context rather than from the press, so the bar shows what the context really holds.
    CrContextSetStep(ctx_, kCrStateSteps[rec->childId]);
    Update();
    CrStateClick();
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    // Two passes, because the row's start depends on the total width. With a label 50 wide the
    // total is 5 x 32 + 82 = 242, and in a bar 800 wide the first button starts at 279. A missing
    // button counts as zero wide.
    Vec2 want[CR_STEP_COUNT] = {};
    float total = 0;
    for (uint32_t i = 0; i < CR_STEP_COUNT; ++i)
      if (const FrId button = FrGetChild(frameId, int32_t(i))) total += (want[i] = FrGetPreferredSize(button, {})).x;
    float x = (size[0] - total) / 2;
    for (uint32_t i = 0; i < CR_STEP_COUNT; ++i) {
      if (const FrId button = FrGetChild(frameId, int32_t(i))) FrSetRect(button, Vec2{x, 0}, want[i]);
      x += want[i].x;
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    (void)p, (void)r;
    if (message == CR_EVT_STEP || message == CR_EVT_PROFESSION) Update();
    return 0;
  }

 private:
  void Update() {
    const uint32_t step = CrContextGetStep(ctx_);
    const uint32_t* at = std::find(std::begin(kCrStateSteps), std::end(kCrStateSteps), step);
    // A step that is not in the table leaves the buttons, the layout and the camera as they were.
    if (at == std::end(kCrStateSteps)) return;
    for (uint32_t i = 0; i < CR_STEP_COUNT; ++i)
      if (const FrId button = FrGetChild(frameId, int32_t(i))) FrSendMsg(button, CR_STATE_MSG_SELECTED, step, 0);
    FrRequestLayout(frameId);
    // Worked out even when there is no pre-game frame, so reached_ still records the visit.
    const uint32_t mode = CrStateCameraMode(step, &reached_);
    if (ctx_->pregameFrame) FrSendMsg(ctx_->pregameFrame, UI_PREGAME_MSG_CAMERA, mode, 0);
  }

  CrContext* ctx_ = nullptr;
  CrStateButtonData data_[CR_STEP_COUNT] = {};
  // Set by CrStateCameraMode and kept for the life of the bar.
  bool reached_ = false;
};

}  // namespace

// Even vertices lie at y = h and odd ones at y = 0. For w = 82 and a label of 50 the edges fall at
// x = 0, 16, 66 and 82. Across the texture, u rises to 0.5 over the left cap, stays there over the
// middle and falls again over the right cap.
void CrStateHighlightVertices(float w, float h, float labelWidth, CrStateHighlightVertex out[8]) {
  const float lo = 0.015625f, hi = 0.984375f, mid = 0.5f;
  const float x[8] = {0, 0, kCrStateCap, kCrStateCap, labelWidth + kCrStateCap, labelWidth + kCrStateCap, w, w};
  const float u[8] = {lo, lo, mid, mid, mid, mid, 0, 0};
  for (uint32_t i = 0; i < 8; ++i) out[i] = {x[i], (i & 1) ? 0 : h, 0, u[i], (i & 1) ? hi : lo};
}

// The chapter, profession and sex steps show the stage camera until some other step has been
// visited, and the select camera from then on. Going sex, appearance, sex gives stage, close,
// select. The flag belongs to the caller, must not be null, and is never set back to false here.
uint32_t CrStateCameraMode(uint32_t step, bool* reached) {
  switch (step) {
    case CR_STEP_APPEARANCE: *reached = true; return UI_PREGAME_CAMERA_CREATE_CLOSE;
    case CR_STEP_BODY: *reached = true; return UI_PREGAME_CAMERA_CREATE_WIDE;
    case CR_STEP_CHAPTER:
    case CR_STEP_PROFESSION:
    case CR_STEP_SEX: return *reached ? UI_PREGAME_CAMERA_SELECT : UI_PREGAME_CAMERA_STAGE;
    default: *reached = true; return UI_PREGAME_CAMERA_SELECT;
  }
}

uint32_t CrStateProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<CrStateBar>(msg, p1, p2);
}

// The size is answered here only once the frame has an instance to ask; before that the message
// takes the ordinary path. CrStateBar's layout relies on this answer to widen the current button.
uint32_t CrStateButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // The preferred size is the button's own answer, not its base's.
  if (msg->message == FR_MSG_PREFERRED_SIZE && msg->userData && *msg->userData) {
    *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer =
        static_cast<CrStateButton*>(UiCtlInstanceGet(msg))->Preferred();
    return 1;
  }
  return UiCtlInstanceProc<CrStateButton>(msg, p1, p2);
}
