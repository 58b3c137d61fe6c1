// The composites' poll: eight full-resolution player composites just made
// (a select screen), all pending, brought up by one CpsPollComposites, against
// the straight loop over the same eight calling each one's update. Beside the
// pair, the worst single poll against the mean of all (milliseconds).
#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Model/MdlApi.h"
#include "AgentView/CpsApi.h"
#include "AgentView/CpsBaseInternal.h"
#include "AgentView/CpsTexInternal.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"
#include "support/content/ContentCompositeCatalogue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr uint32_t kCpollPlayers = 8;
constexpr uint32_t kCpollProfession = 1;

// The catalogue's files in the scene's archive (models in both of the forms a
// download leaves), the composite data loaded, pixel work done at once.
struct CpollScene {
  BenchMapScene scene;
  std::vector<HCompositePlayer> players;

  CpollScene() {
    MsCliStartup();
    GrTextureSetUnpackBudget(0);
    const ContentCompositeCatalogue c = ContentCompositeCatalogueForProfession(kCpollProfession);
    for (const ContentArchiveStream& f : ContentCompositeCatalogueStreams(c)) scene.archive.Add(f.id, f.stream, f.bytes);
    CpsLoadData();
  }
  ~CpollScene() {
    Release();
    CpsShutdown();
    GrTextureSetUnpackBudget(1);
    MsCliShutdown();
  }
  // Eight new players, each pending (faces and hair colours differ).
  void Make() {
    Release();
    const float origin[3] = {0, 0, 0};
    for (uint32_t i = 0; i < kCpollPlayers; ++i) {
      const uint32_t word = ChCliPackField(3, kCpollProfession) | ChCliPackField(0, i % 2) | ChCliPackField(1, i % 4);
      players.push_back(CpsCreatePlayer(0, 0, word, origin, nullptr, nullptr));
    }
  }
  void Release() {
    for (HCompositePlayer p : players) HandleClose(p);
    players.clear();
  }
};

void CpollOurs(benchmark::State& state) {
  CpollScene s;
  // Every poll timed in this run (the first ones find the part files unread).
  static std::vector<double> times;
  for (auto _ : state) {
    state.PauseTiming();
    s.Make();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    CpsPollComposites();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  if (CpsPendingFirst()) state.SkipWithError("composites still pending after the poll");
  double sum = 0;
  for (double t : times) sum += t;
  // The first body that ran more than one poll reports (the first report stands).
  if (state.iterations() > 1)
    BenchCompareFigures("cps/poll/8/worst", *std::max_element(times.begin(), times.end()), sum / times.size(), 0,
                        false, "ms");
}

void CpollRef(benchmark::State& state) {
  CpollScene s;
  std::vector<CompositeBase*> pending;
  for (auto _ : state) {
    state.PauseTiming();
    s.Make();
    pending.clear();
    for (CompositeBase* c = CpsPendingFirst(); c; c = CpsPendingNext(c)) pending.push_back(c);
    state.ResumeTiming();
    for (CompositeBase* c : pending)
      if (c->Update()) ListLinkUnlink(&c->lists.pending);
  }
}

XQ_BENCH_PAIR("cps/poll/8", 0.9, CpollOurs, CpollRef, 3);

}  // namespace
