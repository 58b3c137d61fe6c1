// The capture burst over a skill icon: three textured squares spin and shrink
// while the model fades in and out over three seconds; then the frame goes.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmCtlSkImageInternal.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <cmath>

// Plays one timed burst: attach builds a model of three quads, and each draw call adds its seconds
// to a running clock. Step turns that clock into a phase from 0 to 1 that drives fade, size and
// turn together, then invalidates the content layer so that the paint handler adds the changed
// model again. The function here maps the phase to opacity, rising over the first tenth and
// falling over the last: 0.05 gives 0.5, 0.5 gives 1, 0.95 gives about 0.5. It does not limit its
// result, so Step clamps it.
float GmCtlFadeEnvelope(float phase) {
  if (phase <= 0.1f) return 10 * phase;
  if (phase <= 0.9f) return 1;
  return 1 - (phase - 0.9f) * 10;
}

namespace {

constexpr uint32_t kGmSkCapVertexFormat = 259;  // position, part number, one coordinate set
constexpr uint32_t kGmSkCapModelLayer = 6;
constexpr uint32_t kGmSkCapContentLayer = 4;

struct GmSkCapVertex {
  float x, y, z;
  // The quad's index, 0-2, matching the transform number Step sets for it.
  uint32_t part;
  float u, v;
};

// Texture rectangles (left, top, right, bottom) of the three quads.
constexpr FrRect kGmSkCapRects[3] = {{-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
                                     {-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
                                     {0.390625f, 0.375f, 1.015625f, 1.0f}};

// The caller owns the returned model and must close it, as OnDetach does; the handles made on the
// way are closed here.
HGrModel GmSkCapBuildModel() {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(GM_SKIMG_FILE_CAPTURE, name);
  HGrTexture texture = GrTextureLoad(name, 0);
  GmSkCapVertex v[12];
  uint16_t indices[18];
  for (uint32_t q = 0; q < 3; ++q) {
    const FrRect& t = kGmSkCapRects[q];
    const float l = t.x0, top = t.y0, r = t.x1, b = t.y1;
    v[q * 4 + 0] = {-1, 1, 0, q, l, b};
    v[q * 4 + 1] = {1, 1, 0, q, r, b};
    v[q * 4 + 2] = {1, -1, 0, q, r, top};
    v[q * 4 + 3] = {-1, -1, 0, q, l, top};
    const uint16_t base = static_cast<uint16_t>(q * 4);
    const uint16_t tri[6] = {0, 2, 1, 0, 3, 2};
    // Each quad has four vertices of its own, so quad 1 gets indices 4, 6, 5, 4, 7, 6.
    for (uint32_t i = 0; i < 6; ++i) indices[q * 6 + i] = static_cast<uint16_t>(base + tri[i]);
  }
  const uint32_t counts[3] = {1, 1, 1}, slots[3] = {0, 1, 2};
  HGrGeoset geoset = GrGeosetCreateEx(12, kGmSkCapVertexFormat, v, 18, indices, 3, counts, 3, slots, 0);
  const uint32_t code = 4, stageFlags = 410;
  // Without a texture the model is still built, with a null material.
  HGrMaterial material = texture ? GrMaterialCreate(1, &texture, &code, &stageFlags, nullptr, nullptr, 992, 0)
                                 : nullptr;
  const HandleRec* geometry = geoset;
  HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  GrModelSetLayer(model, kGmSkCapModelLayer);
  HandleClose(geoset);
  if (material) HandleClose(material);
  if (texture) HandleClose(texture);
  return model;
}

class GmSkCapture : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrSetMouseMask(frameId, 0, ~0u);
    FrListen(frameId, FR_BCAST_LAID_OUT);
    model_ = GmSkCapBuildModel();
    Step(0);
  }
  void OnDetach() override {
    if (model_) HandleClose(model_);
    model_ = nullptr;
  }
  void OnPaint(uintptr_t p) override {
    if (model_ && (reinterpret_cast<const FrPaintRec*>(p)->mask & (1u << kGmSkCapContentLayer)))
      FrAddModels(frameId, 1, &model_, kGmSkCapContentLayer);
  }
  void OnDraw(uintptr_t p) override {
    // A late frame may overshoot the end; Step holds the final state, and the destroy comes last
    // so that nothing touches the object after it.
    Step(*reinterpret_cast<const float*>(p));
    if (elapsed_ > GM_SKCAPTURE_SECONDS) FrDestroy(frameId);
  }

 private:
  void Step(float seconds) {
    elapsed_ += seconds;
    // Reaches 1 after three seconds and stays there; 1.5 seconds give 0.5.
    const float c = std::min(elapsed_ * 0.33333334f, 1.0f);
    const float opacity = std::clamp(GmCtlFadeEnvelope(c), 0.0f, 1.0f);
    const uint32_t byte = static_cast<uint32_t>(std::floor(opacity * 255));
    // The same byte goes into all four channels, so colour fades along with alpha: opacity 0.5
    // gives 127 in each.
    GrModelSetColor(model_, byte << 24 | byte << 16 | byte << 8 | byte);
    Vec2 size{0, 0};
    FrGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
    const float k = 1 - 0.25f * c;
    // The first two quads shrink from 1 to 0.75 and the third from 1.5 to 0.75, so all three end
    // at one size.
    const float factors[3] = {k, k, (2 - c) * 0.5f * 1.5f};
    const float angles[3] = {c * 3.1415927f, c * -1.8849556f, c * 1.5707964f};
    for (uint32_t n = 0; n < 3; ++n) {
      const float s = (size.x + size.y) / 2 * factors[n] * 0.8f;
      // A turn about (0, 0, -1) is a turn about +z by the opposite angle.
      const float cs = std::cos(-angles[n]) * s, sn = std::sin(-angles[n]) * s;
      // The last column moves the quad to the frame's centre. Corners lie at -1 and 1, so s is
      // half a side: a 64 by 64 frame starts the first quad at 51.2.
      const float row0[4] = {cs, -sn, 0, size.x / 2}, row1[4] = {sn, cs, 0, size.y / 2}, row2[4] = {0, 0, s, 0};
      GrMatrix m;
      GrMatrixFromRows(&m, row0, row1, row2);
      GrModelSetTransformFrom(model_, n, m);
    }
    FrInvalidateLayers(frameId, 1u << kGmSkCapContentLayer);
  }

  HGrModel model_ = nullptr;
  float elapsed_ = 0;
};

}  // namespace

uint32_t GmCtlSkCaptureProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkCapture>(msg, p1, p2);
}
