// The guild roster's member list with 1,000 members of five ranks, half of
// them absent with last-seen reports, on the renderer with a null back end
// and the language's string files:
//   guild/roster-fill-1000  the list filled (each member added without a
//                           retitle, then every category retitled) and one
//                           laid-out frame; against the same 1,000 row frames
//                           made in one frame list without a comparison, then
//                           the member records sorted once with std::sort and
//                           the rows' comparison. The sorted insertion must
//                           not turn quadratic.
//   guild/roster-tick-1000  one minute's tick over the filled list; against
//                           1,000 last-seen texts formatted and set directly
//                           on 1,000 text controls.
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Guild/GuCliInternal.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Game/Windows/Guild/GuildApi.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kGrbMembers = 1000;
constexpr double kGrbTarget = 0.5;
constexpr int kGrbRounds = 3;

[[noreturn]] void GrbFail(const char* what) {
  fprintf(stderr, "guild/roster: %s\n", what);
  abort();
}

uint32_t GrbCountFrames(FrId frame) {
  uint32_t n = 1;
  for (FrId c = FrGetRelative(frame, 1, 0); c; c = FrGetRelative(frame, 5, c)) n += GrbCountFrames(c);
  return n;
}

// The mission and guild clients are made with the context, before the scene.
struct GrbClients {
  GrbClients() {
    MsCliStartup();
    GuCliInstallFactory();
  }
  ~GrbClients() { MsCliShutdown(); }
};

struct GrbScene {
  GrbClients clients;
  BenchMapScene base;
  std::vector<const GuCliMember*> members;
  FrId list = 0, plain = 0, texts = 0;
  GrbScene() {
    base.LoadStrings();
    base.StartFramework();
    GuildContextCreateOwn();
    GuCliContext* guild = GuCliGetContext();
    if (!guild) GrbFail("no guild client");
    // Ranks 1 to 5 in turn; every other member absent, seen 1 to 999 minutes ago.
    for (uint32_t i = 0; i < kGrbMembers; ++i) {
      const std::string n = "Member " + std::to_string((i * 2654435761u) % 100000);
      const std::u16string name(n.begin(), n.end());
      const bool absent = i % 2 == 1;
      const uint32_t values[5] = {0, absent ? 1 + i % 999 : 0, 0x02D0B518, absent ? 0u : 1u, 1 + i % 5};
      guild->GuCliRecvMsg298(name.c_str(), u"", u"", u"", values);
    }
    uint32_t cursor = 0;
    while (const GuCliMember* m = GuCliNextMember(&cursor)) members.push_back(m);
    if (members.size() != kGrbMembers) GrbFail("the guild client did not keep every member");
  }
  ~GrbScene() {
    for (FrId f : {list, plain, texts})
      if (f) FrDestroy(f);
    GuildContextDestroyOwn();
    FrShutdown();
    FrReleaseIds();
    EvtGrTestRunExitHook();
  }

  [[gnu::noinline]] double Fill() {
    if (list) FrDestroy(list);
    FrReleaseIds();
    const auto start = std::chrono::steady_clock::now();
    list = FrCreate(0, 0, 1, GuildMemberListProc, 0, nullptr);
    FrSetRect(list, Vec2{0, 0}, Vec2{500, 400});
    for (const GuCliMember* m : members) FrSendMsg(list, GUILD_LIST_ADD_BULK, reinterpret_cast<uintptr_t>(m), 0);
    FrSendMsg(list, GUILD_LIST_RETITLE, 0, 0);
    BenchMapScene::FrameworkFrame(0);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
  }
  // The baseline: as many row frames in one unsorted list, then one sort of the records.
  [[gnu::noinline]] double Plain() {
    if (plain) FrDestroy(plain);
    FrReleaseIds();
    const auto start = std::chrono::steady_clock::now();
    plain = FrCreate(0, 0, 2, CtlFrameListProc, 0, nullptr);
    FrSetRect(plain, Vec2{0, 0}, Vec2{500, 400});
    for (const GuCliMember* m : members)
      CtlFrameListAddFrame(plain, 0, int32_t(m->id), GuildMemberProc, reinterpret_cast<uintptr_t>(m));
    std::vector<const GuCliMember*> sorted = members;
    const uint32_t now = TimeGetMs();
    std::sort(sorted.begin(), sorted.end(),
              [now](const GuCliMember* a, const GuCliMember* b) { return GuildMemberRowAfter(b, a, now); });
    benchmark::DoNotOptimize(sorted.data());
    BenchMapScene::FrameworkFrame(0);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
  }
  [[gnu::noinline]] double Tick() {
    const uint32_t frames = GrbCountFrames(list);
    TimeAdvanceFake(60000);
    const auto start = std::chrono::steady_clock::now();
    FrSendMsg(list, GUILD_LIST_TICK, 0, 0);
    BenchMapScene::FrameworkFrame(0);
    const auto end = std::chrono::steady_clock::now();
    if (GrbCountFrames(list) != frames) GrbFail("the tick made or destroyed frames");
    return std::chrono::duration<double, std::milli>(end - start).count();
  }
  // The baseline: each member's last-seen text formatted and set on a text control of its own.
  [[gnu::noinline]] double Texts() {
    if (!texts) {
      texts = FrCreate(0, 0, 3, CtlFrameListProc, 0, nullptr);
      FrSetRect(texts, Vec2{0, 0}, Vec2{100, 400});
      for (uint32_t i = 0; i < kGrbMembers; ++i) CtlFrameListAddFrame(texts, 0, int32_t(i + 1), CtlTextProc, 0);
    }
    TimeAdvanceFake(60000);
    const uint32_t now = TimeGetMs();
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < kGrbMembers; ++i) {
      uint32_t split[2] = {1, 0};
      TimeSplitDuration(GuildMemberSecondsSeen(*members[i], now), &split[0], &split[1]);
      CtlTextSetText(CtlFrameListGetItem(texts, int32_t(i + 1)), ConstFormatTimeAlias(split));
    }
    BenchMapScene::FrameworkFrame(0);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
  }
};

template <typename Ours, typename Ref>
void GrbCompare(benchmark::State& state, const char* row, Ours ours, Ref ref) {
  BenchCompareSceneRounds<GrbScene>(state, row, kGrbTarget, kGrbRounds, ours, ref);
}

void GrbFill(benchmark::State& state) {
  GrbCompare(state, "guild/roster-fill-1000", [](GrbScene& s) { return s.Fill(); },
             [](GrbScene& s) { return s.Plain(); });
}

void GrbTick(benchmark::State& state) {
  GrbCompare(state, "guild/roster-tick-1000",
             [](GrbScene& s) {
               if (!s.list) s.Fill();
               return s.Tick();
             },
             [](GrbScene& s) { return s.Texts(); });
}

BENCHMARK(GrbFill)->Name("guild/roster-fill-1000")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(GrbTick)->Name("guild/roster-tick-1000")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
