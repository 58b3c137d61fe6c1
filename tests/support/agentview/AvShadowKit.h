#pragma once
// The shadows' fixture: the agent view kit with the preferences at their
// defaults; Start makes the shadow module afresh in a mode, with or without
// render targets, and the module is shut down (back in its start mode) at
// the end. Helpers make test casters and shadows and read their overlays.
#include "Engine/Map/MapOverlayInternal.h"
#include "AgentView/AvShadowInternal.h"
#include "support/agentview/AvKit.h"
#include "support/fakes/PrDefaultsScope.h"

#include <optional>
#include <vector>

class AvShadowKit : public AvKit {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The module started afresh in `mode`, the device with or without render targets.
  void Start(uint32_t mode, bool targets = true);
  // The test character (point 0: radius 10, 40 tall) at (x, y) on the flat, scaled; closed at the end.
  HModel Caster(float x, float y, float scale = 1);
  // A shadow of a new caster at (x, y); closed at the end unless Close closes it first.
  AvShadowRec* Make(float x, float y, bool priority = false, float scale = 1);
  void Close(AvShadowRec* s);
  // Runs the fades of every shadow by `seconds`.
  void Fade(float seconds);

  static const MapOverlay* Overlay(const AvShadowRec* s) {
    return s->overlay ? MapOverlayFromHandle(s->overlay) : nullptr;
  }
  // The object of the overlay's texture (the overlay holds a handle of its own).
  static CHandleObject* Layer(const AvShadowRec* s) {
    return Overlay(s) ? Overlay(s)->layers.at(0).texture->object : nullptr;
  }
  static CHandleObject* Blob() { return AvShadowState().blob->object; }
  static CHandleObject* PoolTexture(uint32_t i) { return AvShadowState().pool.textures.at(i)->object; }
  static bool Textured(const AvShadowRec* s) { return s->cls >= 0; }

  std::vector<HShadow> shadows_;
  std::vector<HModel> models_;

 private:
  std::optional<PrDefaultsScope> prefs_;
};
