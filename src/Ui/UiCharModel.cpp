// The shared lights of the character previews.
#include "Ui/UiCharModelApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Model/MdlApi.h"

namespace {
struct UiCharModelLightRow {
  uint32_t colour;  // 0xAARRGGBB
  float intensity;
  Vec3 direction;
  uint32_t second;
};
constexpr UiCharModelLightRow kUiCharModelLightRows[2] = {
    {0xFF86A4D1u, 0.347f, {0.219465f, -0.845841f, 0.484308f}, 0xFF706262u},
    {0xFFFFCD7Du, 0.323232f, {0.0f, -1.0f, 0.0f}, 0xFF000000u},
};
uint32_t g_uiCharModelRefs = 0;
UiCharModelLightSet g_uiCharModelSet = {};
}  // namespace

uint32_t UiCharModelAcquire() {
  if (g_uiCharModelRefs++ == 0) {
    // The newer model shaders light brighter: half the light keeps the look.
    const float scale = MdlTexGetShaderMode() ? 0.5f : 1.0f;
    g_uiCharModelSet.zone = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
    for (uint32_t i = 0; i < 2; ++i) {
      const UiCharModelLightRow& row = kUiCharModelLightRows[i];
      HGrLight light = GrLightCreateInZone(g_uiCharModelSet.zone, GR_LIGHT_DIRECTIONAL, &row.colour, row.intensity * scale);
      GrLightSetColor(light, &row.second, scale);
      GrLightSetDirection(light, row.direction, 0);
      g_uiCharModelSet.lights[i] = light;
    }
  }
  return g_uiCharModelRefs;
}

void UiCharModelApplyLights(uint32_t count, const HGrModel* models) {
  EDASSERTMSG(g_uiCharModelRefs, "UiCharModelApplyLights: no reference held");
  EDASSERTMSG(count && models, "UiCharModelApplyLights: no models");
  if (!g_uiCharModelRefs || !count || !models) return;
  GrModelSetLightZone(count, models, g_uiCharModelSet.zone);
}

void UiCharModelRelease() {
  EDASSERTMSG(g_uiCharModelRefs, "UiCharModelRelease: no reference held");
  if (!g_uiCharModelRefs || --g_uiCharModelRefs) return;
  for (HGrLight& light : g_uiCharModelSet.lights) HandleCloseSafe(light);
  HandleCloseSafe(g_uiCharModelSet.zone);
  g_uiCharModelSet = {};
}

UiCharModelLightSet UiCharModelLights() { return g_uiCharModelSet; }
