// The deck builder's refill: the window's skill list cleared and filled
// again, for a hero holding every unlocked skill of the generated table (the
// window keeps those of its professions without a title or hiding flags) and
// for the player's character with a sealed-deck pool count of 1,500 and the
// show-all flag (the window keeps those of its professions). Against the
// reference of the same list, the window's own, cleared and given the same
// final ids directly, one message 71 per id in the window's order, in the
// same run: the ratio shows what the window's own choosing adds to the
// list's cost. The agent switches between the timed parts are untimed.
#include "Client/Account/AcctCliApi.h"
#include "Client/Account/AcctCliInternal.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Character/ChCliPetInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Frame/FrInternal.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "Game/View/GmContextApi.h"
#include "Game/Windows/Panels/GmDeckBuilderApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"
#include "support/fakes/PrDefaultsScope.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kDeckbOwn = 30, kDeckbHero = 41, kDeckbHeroId = 5;
constexpr uint32_t kDeckbSkills = 3422;  // the generated table's ids
constexpr uint32_t kDeckbSeed = 0x5EA1;
// The pool count the sealed-deck choice carries. The window clamps it to what
// the draw accepts; the generated table then deals about 1,200 skills, above
// the 1,000 that lift the profession filter.
constexpr uint32_t kDeckbPool = 1500;
constexpr double kDeckbTarget = 0.8;
constexpr int kDeckbRounds = 3;

[[noreturn]] void DeckbFail(const char* what) {
  fprintf(stderr, "deck/refill: %s\n", what);
  abort();
}

// The mission and account clients are made with the context, before the scene.
struct DeckbClients {
  DeckbClients() {
    MsCliStartup();
    AcctCliInstallFactory();
  }
  ~DeckbClients() { MsCliShutdown(); }
};

// The ids the window gives its list, in order, while a recording lasts.
std::vector<uint32_t>* s_deckbRecording = nullptr;
uint32_t DeckbRecord(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (s_deckbRecording && msg->message == GM_SKLIST_ADD)
    s_deckbRecording->push_back(reinterpret_cast<const GmSkListRecord*>(p1)->skill);
  return FrCallNextProc(msg, p1, p2);
}

struct DeckbScene {
  DeckbClients clients;
  BenchMapScene base;
  std::unique_ptr<PrDefaultsScope> prefs;
  FrId window = 0;
  std::vector<uint32_t> heroIds, playerIds;

  DeckbScene() {
    // The string files and a mission client on an ordinary map of instance
    // type 0: what the game has when the window fills its list.
    base.LoadStrings();
    MsCliContext* mission = MsCliGetContext();
    mission->mapId = 1;
    mission->instanceType = 0;
    mission->playerNumber = 1;
    prefs = std::make_unique<PrDefaultsScope>();
    PrSetBool(GM_DECK_PREF_LIST_MODE, 1);  // the list shown, not the bar's details
    base.StartFramework();
    // The game-UI context the UI shell makes before any game window: the
    // window keeps its list's scroll positions there.
    GmContextConstructOwn();
    ChCliContext* ch = ChCliGetContext();
    AcctCliContext* acct = AcctCliGetContext();
    if (!ch || !acct) DeckbFail("no character or account client");
    ch->players.GrowToCount(2);
    ch->players[1].agentId = kDeckbOwn;
    const uint32_t values[5] = {1, 2, 3, 4, 5};
    HeroDataAdd(&ch->heroes, kDeckbHeroId, 20, values, 0, nullptr);
    HeroActivate(&ch->heroes, kDeckbHeroId, kDeckbHero, 8, 1);
    ch->ChCliAttribMsg184(kDeckbOwn, 1, 2, 0);
    ch->ChCliAttribMsg184(kDeckbHero, 3, 4, 0);
    // Every skill of the table unlocked on the account.
    std::vector<uint32_t> words((kDeckbSkills + 31) / 32, ~0u);
    acct->AcctCliRecvMsg30(uint32_t(words.size()), words.data());
    window = FrCreate(0, 0, 1, GmDeckBuilderProcOwn, kDeckbHero, nullptr);
    FrSetRect(window, Vec2{0, 0}, Vec2{460, 700});
    FrShow(window, 1);
    BenchMapScene::FrameworkFrame();
    FrLayoutPass();
    const FrId list = List();

    // One refill of each recorded: the ids the reference is given.
    const uint32_t spy = FrAddHandler(list, DeckbRecord, 0);
    s_deckbRecording = &heroIds;
    HeroRefill();
    Show(kDeckbOwn);
    s_deckbRecording = &playerIds;
    PlayerRefill();
    s_deckbRecording = nullptr;
    FrPopHandler(list, spy);
    Show(kDeckbHero);
    if (heroIds.size() < 500 || playerIds.size() < 100) DeckbFail("the window's list is nearly empty");
  }
  ~DeckbScene() {
    FrDestroy(window);
    GmContextDestroyOwn();
    FrShutdown();
    FrReleaseIds();
    EvtGrTestRunExitHook();
  }
  DeckbScene(const DeckbScene&) = delete;
  DeckbScene& operator=(const DeckbScene&) = delete;

  FrId Panel() const { return FrGetChild(window, GM_DECK_CHILD_PANEL); }
  FrId List() const { return FrGetChild(Panel(), GM_DECK_PANEL_LIST); }
  // The panel's agent, as the window hands it on a roster choice (a refill, untimed).
  void Show(uint32_t agent) { FrSendMsg(Panel(), GM_DECK_MSG_AGENT, agent, 0); }
  // The account's unlocks replaced: the hero's list refilled.
  static void HeroRefill() { GameEvtSend<GameEvtAcctSkillsReplaced>(); }
  // The sealed-deck choice with the show-all flag (a pool above 1,000 keeps the filter).
  void PlayerRefill() const {
    GameEvtGmSealedDeckRec rec{kDeckbSeed, kDeckbPool, 1, 1, 1, 1, 1, 1};
    GameEvtSend<GameEvtGmSealedDeck>(&rec);
  }

  static double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

  // Milliseconds of the two refills; the agent switches between them are
  // untimed. Each timed part is a function of its own, so callgrind counts
  // ours and the reference apart.
  double Ours() {
    FrReleaseIds();
    const double hero = Timed(HeroRefill);
    Show(kDeckbOwn);
    FrReleaseIds();
    const double player = Timed([this] { PlayerRefill(); });
    Show(kDeckbHero);
    return hero + player;
  }
  double Ref() {
    FrReleaseIds();
    const double hero = Fill(heroIds);
    Show(kDeckbOwn);
    FrReleaseIds();
    const double player = Fill(playerIds);
    Show(kDeckbHero);
    return hero + player;
  }
  template <typename Work>
  [[gnu::noinline]] static double Timed(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return Ms(std::chrono::steady_clock::now() - start);
  }
  [[gnu::noinline]] double Fill(const std::vector<uint32_t>& ids) {
    const auto start = std::chrono::steady_clock::now();
    const FrId list = List();
    FrSendMsg(list, GM_SKLIST_CLEAR, 0, 0);
    for (uint32_t id : ids) {
      const GmSkListRecord rec{id, 0};
      FrSendMsg(list, GM_SKLIST_ADD, reinterpret_cast<uintptr_t>(&rec), 0);
    }
    return Ms(std::chrono::steady_clock::now() - start);
  }
};

void DeckbRefill(benchmark::State& state) {
  BenchCompareSceneRounds<DeckbScene>(
      state, "deck/refill", kDeckbTarget, kDeckbRounds, [](DeckbScene& s) { return s.Ours(); },
      [](DeckbScene& s) { return s.Ref(); });
}
BENCHMARK(DeckbRefill)->Name("deck/refill")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
