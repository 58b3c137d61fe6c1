#pragma once
// The impostor tables and their inner steps, for the module and its tests.
// The drawing update's calls are declared in MdlInternal.h.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Image/ImgApi.h"
#include "Engine/Model/MdlApi.h"

constexpr uint32_t IMPOSTOR_VIEWS = 8;

struct ImpostorView {
  float eye[3] = {};
  int64_t requestClock = -1;
  uint32_t requests = 0;      // requests seen at requestClock
  int32_t largestFade = 0;    // the largest fade timer among them
  uint32_t width = 0, height = 0;
  HGrMaterial material = nullptr;
  HGrTexture texture = nullptr;  // the sheet rectangle
  bool rendered = false;
  float rect[4] = {};            // the rectangle in sheet coordinates
};

struct ImpostorGroup {
  ModelGeometryDef* geometry = nullptr;
  ModelAnimationDef* animation = nullptr;
  uint32_t octant = 0;
  uint32_t kind = 0;
  uint32_t references = 0;
  uint32_t index = 0;
  uint32_t viewCount = IMPOSTOR_VIEWS;
  bool singlePass = false;  // the geometry has no stage materials
  float position[3] = {};
  float forward[2] = {0.0f, 1.0f};
  GrRect4 rect{0, 0, 0, 0};
  float depth = 0.0f;
  ImpostorView views[IMPOSTOR_VIEWS];
};

struct ImpostorInstance {
  HGrModel billboard = nullptr;
  HGrMaterial shown = nullptr;
  uint32_t viewCount = IMPOSTOR_VIEWS;
  int32_t share = 255;  // the billboard part's alpha
  uint32_t group = 0;
  float position[3] = {};
  int64_t lastClock = -1;
  int32_t fade = -1;
  float tilt[2][4] = {};
  uint32_t index = 0;  // 0 while the record is free
};

struct ImpostorManager {
  ImpostorManager();
  ~ImpostorManager();
  std::vector<HGrTextureSheet> freeSheets, fullSheets;
  uint32_t sheetWidth = 256, sheetHeight = 256;
  bool enabled = false;
  bool dirty = false;
  std::vector<ImpostorInstance> instances;  // entry 0 reserved
  std::vector<uint32_t> freeInstances;
  std::vector<ImpostorGroup> groups;  // entry 0 reserved
  std::vector<uint32_t> freeGroups;
  std::unordered_multimap<uint32_t, uint32_t> hash;  // key hash -> live group
  uint32_t renderedViews = 0;
  HGrMaterial placeholder = nullptr;
  uint32_t lastResetCount = 0;
  int64_t lastPeriodic = 0;
};

ImpostorManager& ImpostorGetManager();

void ImpostorInit();
void ImpostorShutdown();

uint32_t ImpostorViewOctant(float x, float y);
const float* ImpostorEyeDirection(uint32_t view);
ImgSize ImpostorPictureSize(float radius, float top, float bottom);
// The two tilt quaternions of up vector `up` and horizontal forward `forward`.
void ImpostorTilt(const float up[3], const float forward[2], float first[4], float second[4]);
void ImpostorFrustum(float radius, float top, float bottom, float distance, GrRect4* rect, float* depth);
void ImpostorCreateSheets(uint32_t count, uint32_t width, uint32_t height);
uint32_t ImpostorAddInstance(ModelGeometryDef* g, ModelAnimationDef* a, const float* position, const float* forward,
                             const float* up, uint32_t views, uint32_t kind);
void ImpostorSetTilt(uint32_t index, const float up[3], const float forward[2]);
void ImpostorJoinGroup(uint32_t index, ModelGeometryDef* g, ModelAnimationDef* a, const float* position,
                       const float forward[2], uint32_t views, uint32_t kind);
uint32_t ImpostorGroupFind(const ModelGeometryDef* g, const ModelAnimationDef* a, uint32_t octant, uint32_t kind);
void ImpostorBuildBillboard(uint32_t index);
void ImpostorCanFit(uint32_t index, uint32_t col, bool* fits, bool* rendered);
bool ImpostorAllocView(uint32_t group, uint32_t col);
void ImpostorRenderView(uint32_t group, uint32_t col);
void ImpostorRenderPass(const ImpostorGroup& group, const ImpostorView& view, HModel model);
void ImpostorReleaseView(uint32_t group, uint32_t col);
void ImpostorReleaseGroup(uint32_t group);
void ImpostorRemoveInstance(uint32_t index);
void ImpostorOnDeviceReset();
void ImpostorPeriodic(int64_t clock);
void ImpostorRebalance(int64_t clock);
void ImpostorFileFullSheets();
void ImpostorFileFreeSheets();
void ImpostorReleaseAll();
