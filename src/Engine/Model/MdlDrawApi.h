#pragma once
// The global model state of drawing: the model clock, the model view stack
// with the camera's billboard rows, the wind and the detail counters; and
// the placement of an instance. Game context only.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Model/MdlApi.h"

#include <cstdint>

struct ModelInstance;

// ---- Model clock ------------------------------------------------------------------------------
// Units of 10 microseconds. 64-bit so that it never wraps in a long session;
// what is taken from it is a difference or a modulus.
constexpr int64_t MODEL_CLOCK_UNITS_PER_SECOND = 100000;
int64_t ModelClock();
// Clock units of a step in seconds (truncated; saturated at the 32-bit range,
// 0 for a value that is not a number).
int32_t ModelClockUnits(float seconds);
// Advances the clock once per frame and runs the periodic upkeep: released
// definitions are destroyed once more than 999,999 units have gathered, and
// released material sets once they are ten seconds old (how many were is returned).
uint32_t ModelAdvanceTime(float seconds);
// The units gathered towards the next housekeeping.
int64_t ModelHousekeepingUnits();

// ---- Model view -------------------------------------------------------------------------------
struct ModelView {
  float position[3];
  float facing[3][4];    // camera-facing billboard rows
  float vertical[3][4];  // billboard rows turning about z only
};
constexpr uint32_t MODEL_VIEW_STACK_MAX = 9;
// The camera at `position` looking along `direction`. A vertical camera moves
// the position but keeps the billboard rows (there is no horizontal right).
void ModelViewChanged(float px, float py, float pz, float dx, float dy, float dz);
void ModelViewPush();  // a copy of the top; a tenth entry is fatal
void ModelViewPop();   // popping the only entry is fatal
const ModelView& ModelViewCurrent();
uint32_t ModelViewDepth();

// ---- Global switches --------------------------------------------------------------------------
void ModelSetWind(const float wind[3]);
const float* ModelGetWind();
// Paired counters: non-zero switches off distance fading / level of detail.
void ModelPushFadeOff(int on);
// Non-zero starts skipping the material wait, zero ends one such start.
void ModelPushSkipMaterialWait(int flag);
int32_t ModelSkipMaterialWaitDepth();  // the starts not ended
void ModelPushFullDetail(int on);
uint32_t ModelFadeOffCount();
uint32_t ModelFullDetailCount();
void ModelToggleDebugFlag();
bool ModelDebugFlag();

// ---- Placement --------------------------------------------------------------------------------
extern const float MODEL_DEFAULT_FORWARD[3];  // (0, 1, 0)
extern const float MODEL_DEFAULT_UP[3];       // (0, 0, -1); z is vertical, up is -z
// Update flags of an oriented placement: dirty and oriented.
constexpr uint32_t MODEL_PLACE_ORIENTED = 0x4020000;
constexpr uint32_t MODEL_PLACE_PLAIN = 0x4000000;

// `forward` should be of unit length; one that is not is logged and used.
void ModelSetPosition(HModel model, const float position[3], const float forward[3]);
// With a forward or up not of unit length, the default vectors are used instead.
void ModelSetPositionFwdUp(HModel model, const float position[3], const float forward[3], const float up[3]);
void ModelPlaceAt(HModel model, const float position[3]);
// Stores the vectors; the instance's state becomes `updateFlags` with the rest
// of its state but the orientation bit.
void ModelSetFrame(ModelInstance* model, const float position[3], const float forward[3], const float up[3],
                   uint32_t updateFlags);
// 0 < scale < 10000, else fatal.
void ModelSetScale(HModel model, float scale);
float ModelGetScale(HModel model);
// The oriented world rows of a placement, the rotation scaled by `scale`.
void MathBasisFromVectors(const float position[3], const float forward[3], const float up[3], float scale,
                          float rows[3][4]);

// ---- Drawing update ---------------------------------------------------------------------------
// Draw flags, passed on to links.
enum : uint32_t {
  MODEL_DRAW_BILLBOARD_ONLY = 0x1,
  MODEL_DRAW_NO_LOD = 0x2,
  MODEL_DRAW_HIDE_EMITTERS = 0x4,
  MODEL_DRAW_UPDATE_ONLY = 0x8,
  MODEL_DRAW_HIDE_ALL = 0x10,  // derived from a stopped model
};
// Level-of-detail state bits beyond the level.
enum : uint32_t {
  MODEL_DETAIL_EMITTERS_HIDDEN = 0x40,
  MODEL_DETAIL_ALL_HIDDEN = 0x80,
};
using ModelDrawList = Array<HGrModel>;

// The level of detail (1, 2 or 4) of a model whose bounds measure `size` at
// squared distance `distanceSq` from the view; a size of 0 keeps level 1.
uint32_t ModelLodLevel(float distanceSq, float size);
void ModelSelectLod(ModelInstance* model, uint32_t drawFlags);
// The per-frame entry of every drawn model: advances and poses it, fades it
// in once its materials are ready, recurses into its links and appends the
// renderer models to draw to `list` (null: update only). Returns the
// instance's state when the full update ran.
uint32_t ModelUpdateForDraw(HModel model, ModelDrawList* list, float seconds, uint32_t drawFlags);
uint32_t ModelUpdateInstance(ModelInstance* model, int32_t units, ModelDrawList* list, uint32_t drawFlags);
void ModelCollectDrawList(ModelInstance* model, ModelDrawList* list);
// A test may hold every model's materials not ready, whatever their sets say.
void ModelSetMaterialsReadyForTest(bool ready);
