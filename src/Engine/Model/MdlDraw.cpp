// The global state models are drawn with (clock, view stack, wind, detail
// counters) and the placement setters of an instance.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Model/MdlAnimApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Main/ExeStartupApi.h"

#include <cmath>
#include <cstring>

const float MODEL_DEFAULT_FORWARD[3] = {0, 1, 0};
const float MODEL_DEFAULT_UP[3] = {0, 0, -1};

namespace {

constexpr int64_t kHousekeepingUnits = 999999;

int64_t g_clock = 0;
int64_t g_housekeeping = 0;

// The first entry is at the origin with identity billboards so drawing
// before the first camera is defined.
ModelView g_views[MODEL_VIEW_STACK_MAX] = {
    {{0, 0, 0}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}};
uint32_t g_viewDepth = 1;

float g_wind[3] = {};
uint32_t g_fadeOff = 0;
uint32_t g_fullDetail = 0;
bool g_debugFlag = false;

void PublishBillboards() {
  const ModelView& v = g_views[g_viewDepth - 1];
  ModelAnimSetBillboards(v.facing, v.vertical);
}

void Count(uint32_t* counter, int on) {
  if (on) {
    ++*counter;
  } else {
    EDASSERT(*counter > 0);  // every decrement pairs an increment
    --*counter;
  }
}

ModelInstance* Resolve(HModel model) {
  ModelInstance* m = ModelFromHandle(model);
  EDASSERT(m);
  return m;
}

float LengthSq(const float v[3]) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }
bool NearUnit(float lengthSq) { return std::fabs(lengthSq - 1.0f) < 0.01f; }

const bool s_driverEntries = [] {
  ExeDriverGetServices()->modelPushFadeOff = [](int on) { ModelPushFadeOff(on); };
  ExeDriverGetServices()->modelPushFullDetail = [](int on) { ModelPushFullDetail(on); };
  return true;
}();

}  // namespace

// ---- Clock ------------------------------------------------------------------------------------

int64_t ModelClock() { return g_clock; }
int64_t ModelHousekeepingUnits() { return g_housekeeping; }

int32_t ModelClockUnits(float seconds) { return int32_t(double(seconds) * double(MODEL_CLOCK_UNITS_PER_SECOND)); }

uint32_t ModelAdvanceTime(float seconds) {
  const int32_t units = ModelClockUnits(seconds);
  g_clock += units;
  g_housekeeping += units;
  if (g_housekeeping > kHousekeepingUnits) {
    g_housekeeping = 0;
    ModelDefFlushExpired();
  }
  // Released material sets are not kept yet, so there is nothing to flush.
  return 0;
}

// ---- View -------------------------------------------------------------------------------------

void ModelViewChanged(float px, float py, float pz, float dx, float dy, float dz) {
  ModelView& v = g_views[g_viewDepth - 1];
  v.position[0] = px;
  v.position[1] = py;
  v.position[2] = pz;
  const float bx0 = -dx, by0 = -dy, bz0 = -dz;
  if (bx0 == 0.0f && by0 == 0.0f) {
    LOG_AT(2, "ModelViewChanged: vertical camera keeps the billboards");
    return;
  }
  const float rl = std::sqrt(by0 * by0 + bx0 * bx0);
  const float rx = by0 / rl, ry = -bx0 / rl;
  const float bl = std::sqrt(bx0 * bx0 + by0 * by0 + bz0 * bz0);
  const float bx = bx0 / bl, by = by0 / bl, bz = bz0 / bl;
  const float facing[3][4] = {{rx, bx, bz * ry, 0}, {ry, by, -bz * rx, 0}, {0, bz, rx * by - ry * bx, 0}};
  const float vertical[3][4] = {{rx, -ry, 0, 0}, {ry, rx, 0, 0}, {0, 0, 1, 0}};
  std::memcpy(v.facing, facing, sizeof facing);
  std::memcpy(v.vertical, vertical, sizeof vertical);
  PublishBillboards();
}

void ModelViewPush() {
  EDASSERT(g_viewDepth < MODEL_VIEW_STACK_MAX);
  g_views[g_viewDepth] = g_views[g_viewDepth - 1];
  ++g_viewDepth;
}

void ModelViewPop() {
  EDASSERT(g_viewDepth > 1);
  --g_viewDepth;
  PublishBillboards();
}

const ModelView& ModelViewCurrent() { return g_views[g_viewDepth - 1]; }
uint32_t ModelViewDepth() { return g_viewDepth; }

// ---- Switches ---------------------------------------------------------------------------------

void ModelSetWind(const float wind[3]) { std::memcpy(g_wind, wind, sizeof g_wind); }
const float* ModelGetWind() { return g_wind; }
void ModelPushFadeOff(int on) { Count(&g_fadeOff, on); }
void ModelPushFullDetail(int on) { Count(&g_fullDetail, on); }
uint32_t ModelFadeOffCount() { return g_fadeOff; }
uint32_t ModelFullDetailCount() { return g_fullDetail; }
void ModelToggleDebugFlag() { g_debugFlag = !g_debugFlag; }
bool ModelDebugFlag() { return g_debugFlag; }

// ---- Placement --------------------------------------------------------------------------------

void ModelSetFrame(ModelInstance* m, const float position[3], const float forward[3], const float up[3],
                   uint32_t updateFlags) {
  EDASSERT(m);
  std::memcpy(m->position, position, sizeof m->position);
  std::memcpy(m->forward, forward, sizeof m->forward);
  std::memcpy(m->up, up, sizeof m->up);
  m->state = updateFlags | (m->state & ~MODEL_STATE_ORIENTED);
  // Impostors are not drawn yet, so there is none to move.
}

void ModelSetPosition(HModel model, const float position[3], const float forward[3]) {
  ModelInstance* m = Resolve(model);
  if (!NearUnit(LengthSq(forward)))
    LOG_AT(2, "ModelSetPosition: Invalid forward(%f,%f,%f)", double(forward[0]), double(forward[1]),
           double(forward[2]));
  ModelSetFrame(m, position, forward, MODEL_DEFAULT_UP, MODEL_PLACE_ORIENTED);
}

void ModelSetPositionFwdUp(HModel model, const float position[3], const float forward[3], const float up[3]) {
  ModelInstance* m = Resolve(model);
  const float fl = LengthSq(forward), ul = LengthSq(up);
  if (!NearUnit(fl) || !NearUnit(ul)) {
    LOG_AT(2, "ModelSetPosition: Invalid forward(%f,%f,%f) mag %f or up(%f,%f,%f) mag %f", double(forward[0]),
           double(forward[1]), double(forward[2]), double(fl), double(up[0]), double(up[1]), double(up[2]),
           double(ul));
    forward = MODEL_DEFAULT_FORWARD;
    up = MODEL_DEFAULT_UP;
  }
  ModelSetFrame(m, position, forward, up, MODEL_PLACE_ORIENTED);
}

void ModelPlaceAt(HModel model, const float position[3]) {
  ModelSetFrame(Resolve(model), position, MODEL_DEFAULT_FORWARD, MODEL_DEFAULT_UP, MODEL_PLACE_PLAIN);
}

void ModelSetScale(HModel model, float scale) {
  ModelInstance* m = Resolve(model);
  EDASSERT(scale > 0.0f && scale < 10000.0f);
  m->scale = scale;
  m->state |= MODEL_STATE_DIRTY;
}

float ModelGetScale(HModel model) { return Resolve(model)->scale; }

void MathBasisFromVectors(const float p[3], const float f[3], const float u[3], float s, float rows[3][4]) {
  const float c[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2], f[0] * u[1] - f[1] * u[0]};
  const float r[3][4] = {{-c[0] * s, c[1] * s, -c[2] * s, p[0]},
                         {-f[0] * s, f[1] * s, -f[2] * s, p[1]},
                         {-u[0] * s, u[1] * s, -u[2] * s, p[2]}};
  std::memcpy(rows, r, sizeof r);
}
