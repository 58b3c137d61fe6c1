#pragma once
// What the model view holds, for the controls' own tests and tools.
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrLightApi.h"
#include "Engine/Model/MdlApi.h"

struct CtlModelViewState {
  HModel model;
  HGrLight light;
  HGrLightZone zone;
  Vec3 eye, target;
};
// The state of the model view whose object is in a handler's user-data word
// (the word of a CtlModelViewProc entry, not 0).
CtlModelViewState CtlModelViewStateOf(uintptr_t object);
