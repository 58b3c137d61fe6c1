/*
 * Keeps two lists, the shadows and the models made for them, so that a test can close a shadow
 * early and TearDown can close what is left. TearDown undoes the set-up in reverse: handles first,
 * then the shadow module, then the preferences, then the base kit.
 */
#include "support/agentview/AvShadowKit.h"

#include "Engine/Model/MdlDrawApi.h"

void AvShadowKit::SetUp() {
  AvKit::SetUp();
  prefs_.emplace();
}

void AvShadowKit::TearDown() {
  for (HShadow h : shadows_) HandleClose(h);
  for (HModel m : models_) HandleClose(m);
  shadows_.clear();
  models_.clear();
  AvShadowShutdown();
  AvShadowSetMode(AV_SHADOW_START_MODE);
  prefs_.reset();
  AvKit::TearDown();
}

// Mode and device option are set between shutdown and init, so the module starts with both in
// place; the assertion confirms that it took up the target setting.
void AvShadowKit::Start(uint32_t mode, bool targets) {
  AvShadowShutdown();
  AvShadowSetMode(mode);
  GrDeviceSetOption(device, 2, 19, targets ? AV_SHADOW_TARGET_BIT : 0);
  AvShadowInit();
  ASSERT_EQ(AvShadowState().targets, targets);
}

HModel AvShadowKit::Caster(float x, float y, float scale) {
  HModel m = AvKitModel(AV_KIT_CHARACTER_FILE, Vec3{x, y, AV_KIT_GROUND});
  ModelSetScale(m, scale);
  models_.push_back(m);
  return m;
}

AvShadowRec* AvShadowKit::Make(float x, float y, bool priority, float scale) {
  HShadow h = AvShadowCreate(Caster(x, y, scale), Vec3{x, y, AV_KIT_GROUND}, priority);
  shadows_.push_back(h);
  return AvShadowOf(h);
}

// A shadow that is not in the list is left alone. Its caster stays open until TearDown.
void AvShadowKit::Close(AvShadowRec* s) {
  for (size_t i = 0; i < shadows_.size(); ++i)
    if (AvShadowOf(shadows_[i]) == s) {
      HandleClose(shadows_[i]);
      shadows_.erase(shadows_.begin() + long(i));
      return;
    }
}

void AvShadowKit::Fade(float seconds) {
  for (HShadow h : shadows_) AvShadowColour(AvShadowOf(h), seconds, 0);
}
