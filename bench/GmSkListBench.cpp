// The skill list filled as the deck builder fills it: the list cleared, the
// skills of the generated table added one by one in profession grouping with
// the row form, then every entry's decoded name delivered (each putting its
// entry back in name order); and the same list regrouped by attribute.
// Each against a plain baseline of the same work in the same run: as many
// frames made (and the last round's destroyed) with the same frame layer
// calls in a straight loop, and the names ordered with std::stable_sort, the
// least any list must do. The budgets of 60 ms and 40 ms for 3,400 skills
// become the targets: 60 and 40 ms over the plain fill's 36.4 ms on the
// machine they were set on, a fill at least 0.6 of the plain fill's speed and
// a regroup 0.9; the budgets are printed beside. Fills of 500 and 1,500 do
// the same work and carry the fill's target. The name comparisons of the
// groups' sort are shown beside those of std::stable_sort: a count, not a
// time, and the groups' sort orders each group alone.
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "Game/Controls/GmCtlSkListInternal.h"
#include "Platform/Pr/PrApi.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"
#include "support/content/ContentUi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/fakes/TextStringFiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kSklFillBudgetMs = 60, kSklRegroupBudgetMs = 40;
constexpr int kSklRounds = 3;

uint32_t SklQuiet(const FrMsgRec*, uintptr_t, uintptr_t) { return 0; }

// Frames in the tree below `frame`, itself included.
uint32_t SklCountFrames(FrId frame) {
  uint32_t n = 1;
  for (FrId c = FrGetRelative(frame, 1, 0); c; c = FrGetRelative(frame, 5, c)) n += SklCountFrames(c);
  return n;
}

// The mission client is made with the context, so it starts before the scene.
struct SklMissionClient {
  SklMissionClient() { MsCliStartup(); }
  ~SklMissionClient() { MsCliShutdown(); }
};

struct SklScene {
  SklMissionClient mission;
  BenchMapScene base;
  std::unique_ptr<PrDefaultsScope> prefs;
  FrId list = 0;
  FrId plain = 0;  // the baseline's frames
  uint32_t framesPerEntry = 0;
  uint64_t plainCompares = 0;
  std::vector<std::u16string> names;
  SklScene() {
    // What the game has when a window fills its list: the string files of the
    // language and a mission client on a map. Without them every text and
    // every skill's availability logs its lack, which the game never pays.
    base.LoadStrings();
    MsCliGetContext()->mapId = 1;
    prefs = std::make_unique<PrDefaultsScope>();
    PrSetValue(GM_SKLIST_PREF_GROUPING, 4);
    PrSetValue(GM_SKLIST_PREF_FORM, 2);
    base.StartFramework();
    list = FrCreate(0, 0, 1, GmCtlSkListProc, 0, nullptr);
    FrSetRect(list, Vec2{0, 0}, Vec2{400, 600});
    // Names in an order unrelated to the ids, so entries move when named.
    for (uint32_t i = 0; i <= GM_SKIMG_SKILL_MAX; ++i) {
      const uint32_t k = (i * 2654435761u) % 100000;
      const std::string s = "Skill " + std::to_string(k);
      names.emplace_back(s.begin(), s.end());
    }
  }
  ~SklScene() {
    if (plain) FrDestroy(plain);
    FrDestroy(list);
    FrShutdown();
    FrReleaseIds();
    EvtGrTestRunExitHook();
  }
  FrId Entry(uint32_t skill) const {
    const FrId groups = CtlViewGetContent(FrGetChild(list, GM_SKLIST_CHILD_VIEW));
    for (FrId g = CtlFrameListStep(groups, CTL_FLIST_FIRST, 0, nullptr); g;
         g = CtlFrameListStep(groups, CTL_FLIST_NEXT, FrGetChildId(g), nullptr))
      if (const FrId e = CtlFrameListGetItem(FrGetChild(g, GM_SKGROUP_CHILD_ENTRIES), int32_t(skill))) return e;
    return 0;
  }
  // Milliseconds of one fill of `count` skills with their names. Fill, Plain
  // and Regroup stay functions of their own, so callgrind counts each apart.
  [[gnu::noinline]] double Fill(uint32_t count) {
    std::vector<FrId> entries;
    // Frames freed by the last round give their ids back at a tick, as in the
    // game; without it every round took fresh ids and grew the tables.
    FrReleaseIds();
    const auto start = std::chrono::steady_clock::now();
    FrSendMsg(list, GM_SKLIST_CLEAR, 0, 0);
    for (uint32_t skill = 1; skill <= count; ++skill) {
      const GmSkListRecord rec{skill, 0};
      FrSendMsg(list, GM_SKLIST_ADD, reinterpret_cast<uintptr_t>(&rec), 0);
    }
    const auto added = std::chrono::steady_clock::now();
    for (uint32_t skill = 1; skill <= count; ++skill) entries.push_back(Entry(skill));
    if (!framesPerEntry && !entries.empty()) framesPerEntry = SklCountFrames(entries[0]);
    const auto found = std::chrono::steady_clock::now();
    for (uint32_t skill = 1; skill <= count; ++skill) {
      const FrDecodedTextRec rec{0, names[skill].c_str()};
      FrSendToTop(&FrGetRecord(entries[skill - 1])->handlers, FR_MSG_TEXT_READY, reinterpret_cast<uintptr_t>(&rec), 0);
    }
    const auto end = std::chrono::steady_clock::now();
    // The search for the entries is the benchmark's own, not the list's.
    return std::chrono::duration<double, std::milli>((added - start) + (end - found)).count();
  }
  // The baseline: the last round's frames destroyed, an entry frame with
  // framesPerEntry - 1 children made for each skill, the names ordered.
  [[gnu::noinline]] double Plain(uint32_t count) {
    FrReleaseIds();
    std::vector<std::pair<const std::u16string*, uint32_t>> order;
    order.reserve(count);
    const auto start = std::chrono::steady_clock::now();
    if (plain) FrDestroy(plain);
    plain = FrCreate(0, 0, 2, SklQuiet, 0, nullptr);
    for (uint32_t skill = 1; skill <= count; ++skill) {
      const FrId entry = FrCreate(plain, 0, int32_t(skill), SklQuiet, 0, nullptr);
      for (uint32_t k = 1; k < framesPerEntry; ++k) FrCreate(entry, 0, int32_t(k), SklQuiet, 0, nullptr);
      order.emplace_back(&names[skill], skill);
    }
    uint64_t compares = 0;
    std::stable_sort(order.begin(), order.end(), [&compares](const auto& a, const auto& b) {
      ++compares;
      return *a.first < *b.first;
    });
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(order.data());
    plainCompares = compares;
    return std::chrono::duration<double, std::milli>(end - start).count();
  }
  [[gnu::noinline]] double Regroup(uint32_t mode) {
    FrReleaseIds();
    const auto start = std::chrono::steady_clock::now();
    PrSetValue(GM_SKLIST_PREF_GROUPING, mode);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
  }
};

constexpr double kSklFillTarget = 0.6, kSklRegroupTarget = 0.9;

void SklFill(benchmark::State& state, uint32_t count) {
  const uint32_t n = BenchIsSmoke() ? std::min(count, 100u) : count;
  const std::string name = "sklist/fill/" + std::to_string(count);
  double fill = 1e9, regroup = 1e9, base = 1e9;
  uint64_t compares = 0, baseCompares = 0;
  {
    SklScene scene;
    for (int r = 0; r < kSklRounds; ++r) {
      PrSetValue(GM_SKLIST_PREF_GROUPING, 4);
      const uint64_t before = g_gmSkListNameCompares;
      fill = std::min(fill, scene.Fill(n));
      compares = g_gmSkListNameCompares - before;
      regroup = std::min(regroup, scene.Regroup(0));
      base = std::min(base, scene.Plain(n));
      baseCompares = scene.plainCompares;
    }
    for (auto _ : state) benchmark::DoNotOptimize(scene.Fill(n));
  }
  // The budgets are the for 3,400 skills.
  if (count == 3400) BenchSetBudget(name, kSklFillBudgetMs, "ms");
  BenchCompareFigures(name, fill, base, kSklFillTarget, false, "ms");
  BenchCompareFigures(name + "/compares", double(compares), double(baseCompares), 0, false, "");
  if (count == 3400) {
    // A regroup destroys and makes the list's frames again, as the fill does.
    BenchSetBudget(name + "/regroup", kSklRegroupBudgetMs, "ms");
    BenchCompareFigures(name + "/regroup", regroup, base, kSklRegroupTarget, false, "ms");
  }
}

// Registered under the rows' own names, so a filter on "sklist" runs them.
void SklFill3400(benchmark::State& s) { SklFill(s, 3400); }
void SklFill1500(benchmark::State& s) { SklFill(s, 1500); }
void SklFill500(benchmark::State& s) { SklFill(s, 500); }
BENCHMARK(SklFill3400)->Name("sklist/fill/3400")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SklFill1500)->Name("sklist/fill/1500")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SklFill500)->Name("sklist/fill/500")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
