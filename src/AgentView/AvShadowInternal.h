#pragma once
// Agent shadows: a map overlay under each character. Casters near the focus
// agent get a texture of their own from a pool of render targets, into which
// their silhouette is drawn from the light each frame; the others share one
// round blob texture. A shadow that changes pool class fades out, moves and
// fades in again.
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Map/MapOverlayApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "AgentView/AvInternal.h"

#include <cstdint>
#include <vector>

using HShadow = HandleRec*;  // type "HShadow", access key 0; close with HandleClose

constexpr uint32_t AV_SHADOW_BLOB_TEXTURE = 9087;
constexpr uint32_t AV_SHADOW_BLOB_FLAGS = 0x20;
constexpr uint32_t AV_SHADOW_TARGET_BIT = 0x80000;  // device option 19: render targets
constexpr uint32_t AV_SHADOW_SCRATCH_SIZE = 256;
constexpr uint32_t AV_SHADOW_START_MODE = 3;
constexpr uint32_t AV_SHADOW_MODES = 5;
constexpr float AV_SHADOW_ELEVATION_MIN = 0.69813174f;  // 40 degrees
constexpr float AV_SHADOW_ELEVATION_MAX = 1.4835299f;   // 85 degrees
constexpr float AV_SHADOW_BLOB_RADIUS = 150;  // casters this wide, or
constexpr float AV_SHADOW_BLOB_HEIGHT = 200;  // this tall, are always blobs
constexpr float AV_SHADOW_MOVE_FADE = 0.25f;  // seconds of a class change's fades
constexpr float AV_SHADOW_GROW_MARGIN = 10;
constexpr uint32_t AV_SHADOW_SHRINK_FRAMES = 500;
constexpr uint32_t AV_SHADOW_DRAW_FLAGS = 6;

struct AvShadowClass {
  uint32_t count, width, height;
  bool operator==(const AvShadowClass&) const = default;
};

class AvShadowRec : public CHandleObject {
 public:
  ~AvShadowRec() override;

  float reach = 0, height = 0;
  float largestReach = 0, largestHeight = 0;
  uint32_t frames = 0;      // frames without growth
  float alpha = 1;
  float fadeRate = 0;       // per second; > 0 fades out, < 0 fades in
  HMapOverlay overlay = nullptr;
  Vec3 position{0, 0, 0};
  float key = 0;            // the distribution's sort key
  bool needsSetup = false;
  int32_t cls = -1, texture = -1;  // -1, -1: a blob
  int32_t target = -1;      // the class it waits to move to
  bool waiting = false;
  bool priority = false;
  bool distributable = false;
  bool restart = false;     // the next fit starts from nothing
};

struct AvShadowPool {
  std::vector<AvShadowClass> classes;
  std::vector<std::vector<uint32_t>> free;  // per class, indices into textures
  std::vector<uint32_t> reserved;           // per class, by the current distribution
  std::vector<HandleRec*> textures;         // every render target of the pool
};

struct AvShadowModule {
  float sine = 1, cosine = 0, cot = 0;  // of the light's elevation
  HandleRec* blob = nullptr;            // HGrTexture
  HandleRec* scratch = nullptr;         // HGrTexture, the silhouette's target
  HandleRec* quad = nullptr;            // HGrModel copying the scratch target
  bool targets = false;                 // the device has render targets
  uint32_t mode = AV_SHADOW_START_MODE;
  AvShadowPool pool;
  std::vector<AvShadowRec*> distributable;
  std::vector<AvShadowRec*> waiting;
  ModelDrawList drawables{32};
  bool initialised = false;
};

// Read by the tests.
const AvShadowModule& AvShadowState();
AvShadowRec* AvShadowOf(HShadow shadow);

void AvShadowInit();
void AvShadowShutdown();
// A mode outside 0-4 is logged and the current one kept.
void AvShadowSetMode(uint32_t mode);
uint32_t AvShadowGetMode();

HShadow AvShadowCreate(HModel model, const Vec3& position, bool priority);
// `direction` is the facing (cosine, sine), which turns a blob; `plane` the path plane under the agent.
bool AvShadowUpdate(HShadow shadow, HModel model, const Vec3& position, uint32_t plane, const Vec2& direction,
                    float elapsed, float timeFactor, float distance);
void AvShadowFade(HShadow shadow, float seconds);
void AvShadowDistribute(uint32_t focusAgent);
void AvShadowApplyPending();

// The steps, for the tests.
void AvShadowSetup(AvShadowRec* s, HModel model);
bool AvShadowTakeSlot(AvShadowRec* s);
void AvShadowBlobSize(AvShadowRec* s, HModel model);
void AvShadowFitBounds(AvShadowRec* s);
void AvShadowRenderTextured(AvShadowRec* s, HModel model, uint32_t plane, float time);
bool AvShadowColour(AvShadowRec* s, float elapsed, float distance);
void AvShadowSetClasses(const AvShadowClass* classes, uint32_t count);
// The far edge of visibility: 2,500 with the wide view preference, else 1,500.
float AvShadowFar();
