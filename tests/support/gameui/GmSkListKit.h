#pragma once
// The skill list suites' fixture: the skill icon kit with the mission
// client on a map, the player as number 1 on agent kOwn, heroes and
// attribute records made on demand, default preferences, and the skill list
// contexts emptied after each test.
#include "Client/Character/ChCliInternal.h"
#include "Client/Mission/MsCliInternal.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmSkIconKit.h"

#include <memory>

class GmSkListKit : public GmSkIconKit {
 protected:
  static constexpr uint32_t kOwn = 30;

  void SetUp() override {
    MsCliStartup();  // the context's mission client is made with the context
    GmSkIconKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    MsCliContext* ms = MsCliGetContext();
    ms->mapId = 1;
    ms->playerNumber = 1;
    ChCliContext* c = ChCliGetContext();
    c->ownPlayerNumber = 1;
    c->players.GrowToCount(2);
    c->players[1].agentId = kOwn;
    GmCtlSkListContextClearAll();
  }
  void TearDown() override {
    GmCtlSkListContextClearAll();
    if (ChCliContext* c = ChCliGetContext()) c->heroes.active.SetCount(0);
    prefs_.reset();
    GmSkIconKit::TearDown();
  }
  // An activated hero on `agent`, after those already there.
  static void Hero(uint32_t hero, uint32_t agent) {
    ChCliActiveHero h{};
    h.heroId = hero;
    h.agentId = agent;
    ChCliGetContext()->heroes.active.Add(h);
  }
  // The agent's attribute at `rank` (0: listed without it); makes its record first.
  static void Attribute(uint32_t agent, uint32_t attribute, uint32_t rank) {
    ChCliContext* c = ChCliGetContext();
    if (!ChCliHasAttributeRecord(agent)) c->ChCliAttribCreate(agent, 0, 0);
    c->ChCliAttribMsg60(agent, attribute, rank, rank);
  }

 private:
  std::unique_ptr<PrDefaultsScope> prefs_;
};
