/*
 * Replaces the game view's table of world calls with functions that write text lines and answer
 * from fields a test sets. The functions capture nothing, so they reach the live recorder through
 * one file-level pointer, which the constructor sets before it installs the table. The destructor
 * goes the other way round, so the table is never installed without a recorder behind it. Calls
 * and Names then read the collected lines and leave them in place. The agentKind, charStance and
 * cinematicActive entries only answer and add no line.
 */
#include "support/gameui/GmViewWorldRecorder.h"

#include "Base/rtl/AssertApi.h"

#include <cstdio>

namespace {

GmViewWorldRecorder* g_gmWorldRec = nullptr;

template <typename... A>
void GmWorldRecLine(const char* format, A... args) {
  // snprintf cuts a longer line to 159 characters and its terminator, so an expected text beyond
  // that length cannot match.
  char line[160];
  if constexpr (sizeof...(A) == 0)
    std::snprintf(line, sizeof line, "%s", format);  // a line without fields is its text
  else
    std::snprintf(line, sizeof line, format, args...);
  g_gmWorldRec->lines.emplace_back(line);
}

// Makes distinct non-null handles with no model behind them: n = 0 gives 0x1000, n = 1 gives
// 0x1010. They may be counted and compared but must not be dereferenced.
HandleRec* GmWorldRecModel(uint32_t n) { return reinterpret_cast<HandleRec*>(uintptr_t(0x1000 + 16 * n)); }

// The text of a line is what tests match, and it is not always the entry's own name: camFrame
// writes "GmCamFrame", mapEnvSelectLight "MapEnvGetLight", archiveStep "DnArchiveStep" and
// flushOutput "GcFlushOutput".
const GmViewWorld kGmWorldRecTable{
    .camFrame =
        [](Vec3* eye, Vec3* target, float seconds, float* fov) {
          // The line is written before the hasView check, so the call shows up even when the
          // caller's eye, target and fov are left untouched.
          GmWorldRecLine("GmCamFrame %.3f", double(seconds));
          if (!g_gmWorldRec->hasView) return;
          *eye = g_gmWorldRec->eye, *target = g_gmWorldRec->target, *fov = g_gmWorldRec->fov;
        },
    .mapUpdate =
        [](const Vec3& eye, const Vec3& target, float, const Vec3& up, Vec3* direction) {
          GmWorldRecLine("MapUpdate (%g, %g, %g) (%g, %g, %g) up (%g, %g, %g)", double(eye.x), double(eye.y),
                         double(eye.z), double(target.x), double(target.y), double(target.z), double(up.x),
                         double(up.y), double(up.z));
          *direction = Vec3{0, 1, 0};
          return 1;
        },
    .mapDrawReflection = [](uint32_t count, HandleRec* const*, float) { GmWorldRecLine("MapDrawReflection %u", count); },
    .mapDraw =
        [](Array<HandleRec*>* list, Array<HandleRec*>* extra, float, uint32_t* fog, uint32_t* colour) {
          // Both counts are taken at the moment of the call, so models added to the lists later do
          // not show. A null extra list counts as 0, while list itself must not be null.
          GmWorldRecLine("MapDraw %u %u", list->Count(), extra ? extra->Count() : 0u);
          *fog = g_gmWorldRec->fog, *colour = g_gmWorldRec->fogColour;
        },
    .mapEnvSelectLight = [](uint32_t kind) { GmWorldRecLine("MapEnvGetLight %u", kind); },
    .modelAdvanceTime =
        [](float) {
          GmWorldRecLine("ModelAdvanceTime");
          return 0u;
        },
    .modelViewChanged = [](float px, float py, float pz, float dx, float dy, float dz) {
      GmWorldRecLine("ModelViewChanged (%g, %g, %g) (%g, %g, %g)", double(px), double(py), double(pz), double(dx),
                     double(dy), double(dz));
    },
    .modelViewPush = [] { GmWorldRecLine("ModelViewPush"); },
    .modelViewPop = [] { GmWorldRecLine("ModelViewPop"); },
    .avRenderCollect =
        [](Array<HandleRec*>* models, uint32_t* first, float, uint32_t* count) {
          *first = models->Count();
          // Appends to whatever the caller has already collected, and first marks where the new
          // models start. With 2 models in the list and agentModels at 3, first is 2, count is 3
          // and the list ends with 5.
          for (uint32_t i = 0; i < g_gmWorldRec->agentModels; ++i) models->Add(GmWorldRecModel(i));
          *count = g_gmWorldRec->agentModels;
          GmWorldRecLine("AvRenderCollect %u", *count);
          return *count;
        },
    .useDefaultLightZone = [](uint32_t count, HandleRec* const*) { GmWorldRecLine("UseDefaultLightZone %u", count); },
    .endScene = [] { GmWorldRecLine("EndScene"); },
    .postProcApply = [](uint32_t sceneCount, HandleRec* const*, uint32_t extraCount, HandleRec* const*, int clearAll,
                        uint32_t colour) {
      GmWorldRecLine("PostProcApply %u %u %d 0x%X", sceneCount, extraCount, clearAll, colour);
    },
    .avPickAgentAt =
        [](uint32_t filter, float x, float y) {
          // The answer is the pick field whatever the point or filter, so a test that cares where
          // the view looked must check the line.
          GmWorldRecLine("AvPickAgentAt 0x%X (%g, %g)", filter, double(x), double(y));
          return g_gmWorldRec->pick;
        },
    .avSetHoverAgent = [](uint32_t agent) { GmWorldRecLine("AvSetHoverAgent %u", agent); },
    .avSetCamera = [](const Vec3& eye, const Vec3&) { GmWorldRecLine("AvSetCamera (%g, %g, %g)", double(eye.x), double(eye.y), double(eye.z)); },
    .avUpdate = [](float) { GmWorldRecLine("AvUpdate"); },
    .archiveStep = [] { GmWorldRecLine("DnArchiveStep"); },
    .textCacheUpdate = [](uint32_t ms) { GmWorldRecLine("TextCacheUpdate %u", ms); },
    .textFlushBuffers = [] { GmWorldRecLine("TextFlushBuffers"); },
    .flushOutput = [](uint32_t ms) { GmWorldRecLine("GcFlushOutput %u", ms); },
    .mapClientTick = [](float) { GmWorldRecLine("MapClientTick"); },
    .agentKind = [](uint32_t) { return g_gmWorldRec->kind; },
    .charStance = [](uint32_t) { return g_gmWorldRec->stance; },
    .setCursor = [](FrId, uint32_t file) { GmWorldRecLine("SetCursor %u", file); },
    .cinematicActive = [] { return g_gmWorldRec->cinematic; },
};

}  // namespace

GmViewWorldRecorder::GmViewWorldRecorder() {
  // A second recorder would take over the pointer, and the first one to be destroyed would
  // uninstall the table for both.
  EDASSERTMSG(!g_gmWorldRec, "GmViewWorldRecorder: a second recorder");
  g_gmWorldRec = this;
  GmViewTestSetWorld(&kGmWorldRecTable);
}

GmViewWorldRecorder::~GmViewWorldRecorder() {
  // The table comes off before the pointer is cleared, because its functions use the pointer
  // without a null check.
  GmViewTestSetWorld(nullptr);
  g_gmWorldRec = nullptr;
}

std::vector<std::string> GmViewWorldRecorder::Calls(const std::string& prefix) const {
  std::vector<std::string> out;
  // A plain prefix match: "MapDraw" also finds the "MapDrawReflection" lines, while "MapDraw "
  // with its space finds the former alone.
  for (const std::string& l : lines)
    if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
  return out;
}

std::vector<std::string> GmViewWorldRecorder::Names() const {
  std::vector<std::string> out;
  // A line without a space, such as "EndScene", is kept whole: find gives npos, which substr takes
  // as up to the end.
  for (const std::string& l : lines) out.push_back(l.substr(0, l.find(' ')));
  return out;
}
