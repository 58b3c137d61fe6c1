// Impostors of distant models. None is drawn yet: no model gets an entry,
// and the drawing update's questions get the answers of a model without one.
#include "Engine/Model/MdlInternal.h"

namespace {
bool g_enabledForTest = false;
}  // namespace

uint32_t ImpostorRegister(ModelGeometryDef*, ModelAnimationDef*, const float*, const float*, const float*, uint32_t,
                          uint32_t) {
  return 0;
}

void ImpostorUnregister(uint32_t) {}

bool ImpostorsEnabled() { return g_enabledForTest; }
void ImpostorSetEnabledForTest(bool enabled) { g_enabledForTest = enabled; }
void ImpostorMove(uint32_t, const float*, const float*, const float*) {}
void ImpostorUpkeep(int64_t) {}

bool ImpostorDecide(uint32_t, const ModelView&, float, int64_t, uint32_t, bool* tookPart) {
  *tookPart = false;
  return false;
}

int32_t ImpostorGetFade(uint32_t) { return -1; }
HGrModel ImpostorGetBillboard(uint32_t) { return nullptr; }
void ImpostorPlaceBillboard(uint32_t, const ModelView&, const float*, float) {}

bool ImpostorSplitOpacity(uint32_t, uint32_t* modelOpacity, uint32_t requested) {
  *modelOpacity = requested;
  return false;
}
