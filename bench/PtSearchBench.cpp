// The party search page with 2,000 advertised parties in five categories and
// four languages, on the renderer with a null back end and the language's
// string files:
//   ptsearch/fill-2000       the 2,000 entries announced one by one through
//                            the party client into an open party list, and one
//                            laid-out frame; against the same 2,000 row frames
//                            made in the same sorted order in one frame list
//                            (no categories, counts or filter).
//   ptsearch/refilter-2000   one re-filter of the filled list after the
//                            player's language changed (territory 2); against a
//                            straight loop showing or hiding the same rows.
#include "Client/Mission/MsCliInternal.h"
#include "Client/Party/PyCliInternal.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Game/Windows/Party/PtPartyApi.h"
#include "Game/Windows/Party/PtSearchInternal.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"
#include "support/fakes/PrDefaultsScope.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPsbEntries = 2000, kPsbLanguages = 4;

[[noreturn]] void PsbFail(const char* what) {
  fprintf(stderr, "ptsearch: %s\n", what);
  abort();
}

struct PsbPeers : PtPartyPeers {
  uint32_t MapKind() override { return 0; }
  uint32_t MapFlags() override { return 0; }
  int32_t Territory() override { return 2; }
};

// The party and mission clients are made with the context, before the scene.
struct PsbClients {
  PsbClients() {
    PyCliInstallFactory();
    MsCliStartup();
  }
  ~PsbClients() { MsCliShutdown(); }
};

struct PsbEntry {
  uint32_t id, category, language, key;
  std::u16string text;
};

struct PsbScene {
  PsbClients clients;
  BenchMapScene base;
  PrDefaultsScope prefs;
  PsbPeers peers;
  std::vector<PsbEntry> entries;
  FrId host = 0, page = 0, plain = 0;

  PsbScene() {
    base.LoadStrings();
    base.StartFramework();
    PtPartyPeersSet(&peers);
    if (!PyCliGetContext()) PsbFail("no party client");
    for (uint32_t i = 0; i < kPsbEntries; ++i) {
      const std::string t = "Party " + std::to_string(i) + " looks for more";
      entries.push_back({i + 1, i % PT_SEARCH_CATEGORIES, i % kPsbLanguages, (i * 2654435761u) % 100000,
                         std::u16string(t.begin(), t.end())});
    }
    MsCliContext* ms = MsCliGetContext();
    ms->mapId = 1;  // a map of the demo's mission table, where parties form
    ms->district = 1;
    ms->language = 0;
  }
  ~PsbScene() {
    for (FrId f : {host, plain})
      if (f) FrDestroy(f);
    PyCliReset();
    PtPartyPeersSet(nullptr);
    FrShutdown();
    FrReleaseIds();
    EvtGrTestRunExitHook();
  }

  // An open, empty party list and an empty party client.
  void FreshList() {
    if (host) FrDestroy(host);
    FrReleaseIds();
    PyCliReset();
    host = FrCreate(0, 0, 1, nullptr, 0, nullptr);
    FrSetRect(host, Vec2{0, 0}, Vec2{700, 500});
    page = FrCreate(host, 0, 0, PtSearchPartyListProc, 0, nullptr);
    FrSetRect(page, Vec2{0, 0}, Vec2{700, 500});
  }
  // Message 482 for every entry, as the server announces them.
  void Announce() {
    PyCliContext* party = PyCliGetContext();
    for (const PsbEntry& e : entries) {
      const uint32_t pair[2] = {1 + e.id % 10, e.id % 3};
      party->PyCliSearchAdd(e.id, 1, e.language, 1 + e.id % 8, 0, e.category, 0, e.text.c_str(), u"Leader", pair,
                            1 + e.id % 20, e.key);
    }
  }
  void CheckFilled() const {
    uint32_t total = 0;
    const FrId list = CtlViewGetContent(FrGetChild(page, PT_SLIST_CHILD_VIEW));
    for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c) {
      uint32_t n = 0;
      FrSendMsg(CtlFrameListGetItem(list, int32_t(c)), PT_SCAT_MSG_TOTAL, 0, reinterpret_cast<uintptr_t>(&n));
      total += n;
    }
    if (total != kPsbEntries) PsbFail("the party list did not list every entry");
  }

  // The baseline's rows: the entries (already in the party client) in
  // category and key order, one row frame each in a single list.
  void PlainRows() {
    if (plain) FrDestroy(plain);
    std::vector<const PsbEntry*> sorted;
    for (const PsbEntry& e : entries) sorted.push_back(&e);
    std::sort(sorted.begin(), sorted.end(), [](const PsbEntry* a, const PsbEntry* b) {
      const int32_t pa = PtCategoryPosition(a->category), pb = PtCategoryPosition(b->category);
      return pa != pb ? pa < pb : a->key < b->key;
    });
    plain = FrCreate(0, 0, 2, CtlFrameListProc, 0, nullptr);
    FrSetRect(plain, Vec2{0, 0}, Vec2{700, 500});
    for (const PsbEntry* e : sorted) {
      const uint32_t record[1] = {e->id};
      CtlFrameListAddFrame(plain, 0, int32_t(e->id), PtSearchPartyProc, reinterpret_cast<uintptr_t>(record));
    }
  }
  void PlainRefilter() {
    const uint32_t block = uint32_t(MsCliGetMissionBlock());
    for (const PsbEntry& e : entries) FrShow(CtlFrameListGetItem(plain, int32_t(e.id)), e.language == block ? 1 : 0);
  }
};

void PsbFillOurs(benchmark::State& state) {
  BenchSetBudget("ptsearch/fill-2000", 40, "ms");
  PsbScene s;
  for (auto _ : state) {
    state.PauseTiming();
    s.FreshList();
    state.ResumeTiming();
    s.Announce();
    BenchMapScene::FrameworkFrame(0);
  }
  s.CheckFilled();
}

void PsbFillPlain(benchmark::State& state) {
  PsbScene s;
  s.FreshList();
  s.Announce();  // the records the rows read
  for (auto _ : state) {
    s.PlainRows();
    BenchMapScene::FrameworkFrame(0);
  }
}

// Each re-filter follows a change of the player's language, so that rows do
// change state.
void PsbFlipLanguage() {
  MsCliContext* ms = MsCliGetContext();
  ms->language = ms->language == 0 ? 1 : 0;
}

void PsbRefilterOurs(benchmark::State& state) {
  BenchSetBudget("ptsearch/refilter-2000", 5, "ms");
  PsbScene s;
  s.FreshList();
  s.Announce();
  for (auto _ : state) {
    state.PauseTiming();
    PsbFlipLanguage();
    state.ResumeTiming();
    FrSendMsg(s.page, PT_SLIST_MSG_REFILTER, 0, 0);
  }
}

void PsbRefilterPlain(benchmark::State& state) {
  PsbScene s;
  s.FreshList();
  s.Announce();
  s.PlainRows();
  for (auto _ : state) {
    state.PauseTiming();
    PsbFlipLanguage();
    state.ResumeTiming();
    s.PlainRefilter();
  }
}

XQ_BENCH_PAIR("ptsearch/fill-2000", 0.5, PsbFillOurs, PsbFillPlain);
XQ_BENCH_PAIR("ptsearch/refilter-2000", 0.5, PsbRefilterOurs, PsbRefilterPlain);

}  // namespace
