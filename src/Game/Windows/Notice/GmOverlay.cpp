// The screen flash: one colour over the whole frame, through a material
// made once at creation and released with the frame.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Game/Windows/Notice/GmNoticeApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

namespace {

// Turns the colour from the creation record into a material that lasts as long as the frame.
// OnAttach makes it, OnPaint stretches it over the frame's full size, and OnDetach releases it.
// Without a colour the material stays null and nothing is painted.
constexpr uint32_t kGmOverlayBlend = 7, kGmOverlayStage = 18, kGmOverlayMaterialFlags = 992;

class GmOverlay : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    FrSetMouseMask(frameId, 0, ~0u);
    const auto* colour = reinterpret_cast<const uint32_t*>(CtlCreationDatum(p));
    EDASSERTMSG(colour, "GmOverlay: a flash without its colour");
    if (!colour) return;
    HGrTexture texture = GrBuildSolidTexture(*colour);
    material_ = GrMaterialCreate(1, &texture, &kGmOverlayBlend, &kGmOverlayStage, nullptr, nullptr,
                                 kGmOverlayMaterialFlags, 0);
    // The texture was needed just to make the material, so the local handle is closed here; the
    // class keeps the material alone.
    HandleCloseSafe(texture);
  }

  void OnDetach() override { HandleCloseSafe(material_); }

  void OnPaint(uintptr_t p) override {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p);
    // Draws just when the paint pass includes layer 8 (mask bit 0x100); passes for other layers
    // add nothing.
    if (!paint || !(paint->mask & (1u << GM_OVERLAY_LAYER)) || !material_) return;
    const FrRect rect{0, 0, paint->width, paint->height};
    FrAddSolidRect(frameId, &rect, material_, Vec2{1, 1}, Vec2{0, 0}, GM_OVERLAY_LAYER, nullptr);
  }

 private:
  HGrMaterial material_ = nullptr;
};

}  // namespace

uint32_t GmOverlayProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmOverlay>(msg, p1, p2);
}
