// The model view: a model file lit by its own directional light and drawn
// with its own camera inside the frame, during the frame's custom render.
#include "Engine/Controls/Ctl3dModelInternal.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrLightApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"

namespace {

constexpr uint32_t kModelFlags = MODEL_STATE_NO_IMPOSTOR | MODEL_STATE_FULL_DETAIL | MODEL_STATE_NO_TEXTURE_WAIT;
constexpr float kFieldOfView = 0.5235988f;  // 30 degrees across the diagonal
constexpr float kPlaneDistance = 1000;
constexpr Vec3 kUp = {0, 0, -1};
constexpr uint32_t kDrawListStep = 64;

// The record a command points at; a command without one is the caller's error.
bool Record(uintptr_t p1) {
  EDASSERTMSG(p1, "Ctl3dModel: a command without its record");
  return p1 != 0;
}

class CModelView : public CtlWindow {
 public:
  ~CModelView() override {
    CloseLight();
    HandleReleaseIfSet(&m_model);
  }
  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
  CtlModelViewState State() const { return {m_model, m_light, m_zone, m_eye, m_target}; }

 private:
  void CloseLight() {
    HandleReleaseIfSet(&m_light);
    HandleReleaseIfSet(&m_zone);
  }
  void SetLight(const CtlModelViewLight& rec);
  void SetModel(const wchar* name);
  void Render(const FrCustomRenderRec& rec);

  Vec3 m_eye = {0, 0, 0};
  Vec3 m_target = {0, 0, 0};
  HGrLight m_light = nullptr;
  HGrLightZone m_zone = nullptr;
  HModel m_model = nullptr;
  ModelDrawList m_draw{kDrawListStep};
};

// A new light replaces the old one together with its zone, so replacing
// lights leaves nothing behind.
void CModelView::SetLight(const CtlModelViewLight& rec) {
  CloseLight();
  if (rec.intensity == 0 && rec.createIntensity == 0) return;
  // The view's model is lit by this light alone.
  m_zone = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
  m_light = GrLightCreateInZone(m_zone, GR_LIGHT_DIRECTIONAL, &rec.createColor, rec.createIntensity);
  GrLightSetDirection(m_light, rec.direction, 0);
  GrLightSetColor(m_light, &rec.color, rec.intensity);
  // Lit only while the view draws.
  GrLightDisable(m_light);
}

void CModelView::SetModel(const wchar* name) {
  EDASSERTMSG(name, "Ctl3dModel: no model file name");
  if (!name) return;
  HandleReleaseIfSet(&m_model);
  const float origin[3] = {0, 0, 0};
  m_model = ModelCreateFromFile(name, origin, kModelFlags, nullptr);
  GrTransIdentity(GR_STACK_OBJECT);
  m_draw.SetCount(0);
  ModelUpdateForDraw(m_model, &m_draw, 0, 0);
  // A file that does not load still gives the model layer's placeholder.
  EDASSERTMSG(m_draw.Count(), "Ctl3dModel: the model gave nothing to draw");
  if (!m_draw.Count()) return;
  GrModelSetTransform(m_draw[0], 0);
}

void CModelView::Render(const FrCustomRenderRec& rec) {
  // Windows set the model and the light one after the other, and a light of
  // intensity 0 is no light at all: until both are there the view is empty.
  if (!m_model || !m_light) return;
  m_draw.SetCount(0);
  ModelUpdateForDraw(m_model, &m_draw, rec.dt, 0);
  const uint32_t count = m_draw.Count();
  if (!count) return;
  GrTransPush(GR_STACK_PROJECTION);
  GrTransPush(GR_STACK_VIEW);
  GrTransIdentity(GR_STACK_PROJECTION);
  // The look-at multiplies onto the top, and a push leaves whatever the
  // frames drawn before put there.
  GrTransIdentity(GR_STACK_VIEW);
  GrTransLookAt(GR_STACK_VIEW, m_eye, m_target, kUp);
  FrSetPerspective(frameId, GR_FOV_DIAGONAL, kFieldOfView, kPlaneDistance);
  GrModelSetCameraMany(count, m_draw.Data());
  GrModelSetLightZone(count, m_draw.Data(), m_zone);
  GrDeviceClear(nullptr, 2, nullptr);
  GrLightEnable(m_light);
  GrDevicePushFog(nullptr);
  const uint32_t black = 0;
  GrDeviceSetFog(nullptr, &black, 0, 0);
  GrDeviceSetFadeRange(nullptr, 0, 0);
  GrDeviceRenderModels(nullptr, count, m_draw.Data(), 0);
  GrLightDisable(m_light);
  GrDevicePopFog(nullptr);
  GrTransPop(GR_STACK_PROJECTION, 1);
  GrTransPop(GR_STACK_VIEW, 1);
}

uint32_t CModelView::OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
  switch (msg->message) {
    case FR_MSG_CUSTOM_RENDER:
      Render(*reinterpret_cast<const FrCustomRenderRec*>(p1));
      break;
    case FR_MSG_SIZE_CHANGED: {
      const float* sized = reinterpret_cast<const float*>(p1);
      const FrRect client = {0, 0, sized[0], sized[1]};
      CtlLayoutApply(&layout, &client);
      break;
    }
    case FR_MSG_PREFERRED_SIZE:
      PtSizeFromLayout(this, reinterpret_cast<const FrPreferredSizeRec*>(p1));
      break;
    case 70:
      if (Record(p1)) m_eye = *reinterpret_cast<const Vec3*>(p1);
      break;
    case 71:
      if (Record(p1)) SetLight(*reinterpret_cast<const CtlModelViewLight*>(p1));
      break;
    case 73:
      SetModel(reinterpret_cast<const wchar*>(p1));
      break;
    case 74:
      if (Record(p1) && m_model) {
        const auto* seq = reinterpret_cast<const CtlModelViewSequence*>(p1);
        ModelPlaySequence(m_model, seq->id, seq->flags);
      }
      break;
    case 75:
      if (Record(p1)) m_target = *reinterpret_cast<const Vec3*>(p1);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

uint32_t CtlModelViewProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      // The render list sends message 49 only to frames of style 0x40.
      *reinterpret_cast<const FrClassQueryRec*>(p1)->style |= FR_STYLE_CLIP;
      break;
    case FR_MSG_ATTACH: {
      const uint32_t result = CtlInstance<CModelView>::Proc(msg, p1, p2);
      FrListen(msg->frameId, FR_MSG_CUSTOM_RENDER);
      return result;
    }
    default:
      break;
  }
  return CtlInstance<CModelView>::Proc(msg, p1, p2);
}

CtlModelViewState CtlModelViewStateOf(uintptr_t object) {
  EDASSERTMSG(object, "Ctl3dModel: no model view object");
  return reinterpret_cast<const CModelView*>(object)->State();
}

void CtlModelViewSetEye(FrId frame, const Vec3* eye) { CtlSendMsg(frame, 70, reinterpret_cast<uintptr_t>(eye)); }

void CtlModelViewSetLightMsg(FrId frame, const Vec3& direction, uint32_t createColor, float createIntensity,
                             uint32_t color, float intensity) {
  const CtlModelViewLight rec = {color, intensity, direction, createColor, createIntensity};
  CtlSendMsg(frame, 71, reinterpret_cast<uintptr_t>(&rec));
}

void CtlModelViewSetModelFile(FrId frame, const wchar* name) {
  CtlSendMsg(frame, 73, reinterpret_cast<uintptr_t>(name));
}

void CtlModelViewPlaySequence(FrId frame, uint32_t id, uint32_t flags) {
  const CtlModelViewSequence rec = {flags, id};
  CtlSendMsg(frame, 74, reinterpret_cast<uintptr_t>(&rec));
}
