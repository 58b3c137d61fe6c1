// The skill list filled as the deck builder fills it: the list cleared, the
// skills of the generated table added one by one in profession grouping with
// the row form, then every entry's decoded name delivered (each putting its
// entry back in name order); and the same list regrouped by attribute.
// Shown against their budgets of 60 ms and 40 ms for 3,400 skills; fills of
// 500 and 1,500 beside them for context.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"
#include "support/fakes/PrDefaultsScope.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kSklFillBudgetMs = 60, kSklRegroupBudgetMs = 40;
constexpr int kSklRounds = 3;

struct SklScene {
  BenchMapScene base;
  std::unique_ptr<PrDefaultsScope> prefs;
  FrId list = 0;
  std::vector<std::u16string> names;
  SklScene() {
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
  // Milliseconds of one fill of `count` skills with their names.
  double Fill(uint32_t count) {
    std::vector<FrId> entries;
    const auto start = std::chrono::steady_clock::now();
    FrSendMsg(list, GM_SKLIST_CLEAR, 0, 0);
    for (uint32_t skill = 1; skill <= count; ++skill) {
      const GmSkListRecord rec{skill, 0};
      FrSendMsg(list, GM_SKLIST_ADD, reinterpret_cast<uintptr_t>(&rec), 0);
    }
    const auto added = std::chrono::steady_clock::now();
    for (uint32_t skill = 1; skill <= count; ++skill) entries.push_back(Entry(skill));
    const auto found = std::chrono::steady_clock::now();
    for (uint32_t skill = 1; skill <= count; ++skill) {
      const FrDecodedTextRec rec{0, names[skill].c_str()};
      FrSendToTop(&FrGetRecord(entries[skill - 1])->handlers, FR_MSG_TEXT_READY, reinterpret_cast<uintptr_t>(&rec), 0);
    }
    const auto end = std::chrono::steady_clock::now();
    // The search for the entries is the benchmark's own, not the list's.
    return std::chrono::duration<double, std::milli>((added - start) + (end - found)).count();
  }
  double Regroup(uint32_t mode) {
    const auto start = std::chrono::steady_clock::now();
    PrSetValue(GM_SKLIST_PREF_GROUPING, mode);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
  }
};

void SklFill(benchmark::State& state, uint32_t count, double target) {
  const uint32_t n = BenchIsSmoke() ? std::min(count, 100u) : count;
  const std::string name = "sklist/fill/" + std::to_string(count);
  double fill = 1e9, regroup = 1e9;
  {
    SklScene scene;
    for (int r = 0; r < kSklRounds; ++r) {
      PrSetValue(GM_SKLIST_PREF_GROUPING, 4);
      fill = std::min(fill, scene.Fill(n));
      regroup = std::min(regroup, scene.Regroup(0));
    }
    for (auto _ : state) benchmark::DoNotOptimize(scene.Fill(n));
  }
  BenchSetBudget(name, kSklFillBudgetMs, "ms");
  BenchCompareFigures(name, fill, kSklFillBudgetMs, target, false, "ms");
  if (count == 3400) {
    BenchSetBudget(name + "/regroup", kSklRegroupBudgetMs, "ms");
    BenchCompareFigures(name + "/regroup", regroup, kSklRegroupBudgetMs, target, false, "ms");
  }
}

void SklFill3400(benchmark::State& s) { SklFill(s, 3400, 1.0); }
void SklFill1500(benchmark::State& s) { SklFill(s, 1500, 0); }
void SklFill500(benchmark::State& s) { SklFill(s, 500, 0); }
BENCHMARK(SklFill3400)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SklFill1500)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SklFill500)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
