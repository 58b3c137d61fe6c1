#pragma once
// The renderer's side of lights and light zones: the light choice of a model
// part, the 32-entry light-slot cache, zone cloning and the device hooks.
#include "Base/rtl/ListApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrLightApi.h"
#include "Engine/Services/PartitionApi.h"

constexpr uint32_t GR_LIGHT_SLOTS = 32;
constexpr uint32_t GR_LIGHT_NO_SLOT = 32;

struct CIGrLightZone;

struct CIGrLight : CIGrObject {
  ~CIGrLight() override;
  uint32_t type = GR_LIGHT_DIRECTIONAL;
  float diffuse[3] = {};  // blue, green, red
  float ambient[3] = {};
  Vec3 position{};  // or the unit direction of a directional light
  float range;      // +infinity at creation
  float radius;     // +infinity at creation
  uint32_t enabled = 1;
  uint32_t slot = 0;  // the slot it was last given
  CIGrLightZone* zone = nullptr;
  bool ownedByZone = false;  // a clone: the zone holds the light, not the reverse
  ListLink listLink;    // in the zone's light list while listed there
  ListLink memberLink;  // in the zone's member list for its whole life
  PartitionLink index;  // in the zone's spatial index
  CIGrLight();
};

struct CIGrLightZone : CIGrObject {
  ~CIGrLightZone() override;
  uint32_t flags = 0;
  List<CIGrLight> lights;   // enabled lights not in the index, directional first
  List<CIGrLight> members;  // every light of the zone
  Partition* index = nullptr;
  float area[4] = {};
  uint32_t factor = 0;
  CIGrLightZone();
};

// The process-wide zones; null while none exists.
CIGrLightZone* GrLightZoneGetCurrent();
CIGrLightZone* GrLightZoneGetDefault();

// Chooses the lights of a model part: from `extra` when given, from `zone`
// (null: the current zone), then from the default zone unless that zone is
// the default zone or exclusive. Every chosen slot goes into `partMask` and
// `batchMask`. 0 when the batch ran out of slots.
int GrLightChoose(CIGrDevice* device, CIGrLightZone* zone, CIGrLightZone* extra, const GrBound& bound,
                  int pointLights, uint32_t* partMask, uint32_t* batchMask);
// The light's slot for this batch, recording command 29 when the back end
// does not hold the light there; GR_LIGHT_NO_SLOT when none is free.
uint32_t GrLightRecordSlot(CIGrDevice* device, CIGrLight* light, uint32_t batchMask);

// A zone with the flags, area and lights of `zone` (one reference).
CIGrLightZone* GrLightZoneClone(CIGrLightZone* zone);

// Device hooks: every slot released at the end of a scene; the frame's
// largest light count into counter 5 at the end of a frame.
void GrLightSlotsReleaseHook(uint32_t deviceId);
void GrLightStatisticHook(uint32_t deviceId);

// Test seams: the frame's largest light count so far, the owner of a slot,
// and the start state (no zones, an empty cache).
uint32_t GrLightFrameMaximum();
CIGrLight* GrLightSlotOwner(uint32_t slot);
void GrLightTestReset();
