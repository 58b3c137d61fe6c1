/*
 * Sets up the catalogue and items before a test creates any player, then works backwards from the
 * results: a view's model leads to its composite through the live list, and its attachments give
 * their kinds.
 */
#include "support/agentview/AvLookKit.h"

#include "Client/Character/ChCliApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/CpsApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/content/ContentCompositeCatalogue.h"

namespace {
constexpr uint32_t kAvLookKitCharKind = 1;  // the agent world's kind of a character
}  // namespace

void AvLookKit::SetUp() {
  CpsKit::SetUp();
  GrTextureSetUnpackBudget(0);
  PutCatalogue(ContentCompositeCatalogueForProfession(1));
  ASSERT_EQ(CpsLoadData(), 1);
  Item(AV_LOOK_KIT_MAIN, CPS_KIT_ITEM_PLAIN_FILE, 2);
  Item(AV_LOOK_KIT_OFF, CPS_KIT_ITEM_PLAIN_FILE, 12);
  Item(AV_LOOK_KIT_ARMOUR, CPS_KIT_ITEM_MASKED_FILE, 0);
}

void AvLookKit::TearDown() {
  // The views go first, while the items and composites behind them still exist; the base kit's own
  // teardown comes last.
  AvManagerShutdown();
  for (uint32_t id : {AV_LOOK_KIT_MAIN, AV_LOOK_KIT_OFF, AV_LOOK_KIT_ARMOUR}) ItCliItemFree(id);
  CpsShutdown();
  CpsKit::TearDown();
}

// The agent is created before its view. Equipment should already be in the character client, as
// AvWornKit::Wearing arranges by filling the slot first.
AvCharView* AvLookKit::Player(uint32_t id) {
  AgCreateAgent(WsStandingAgent(id, kAvLookKitCharKind, CH_CLI_ID_PLAYER | 1, Flat().x, Flat().y));
  auto* v = new AvCharView(id, CH_CLI_ID_PLAYER | 1, 1, 7);
  return AvManagerAdd(v) ? v : nullptr;
}

// Compares the objects behind the handles, so a different handle to the same model still matches.
CompositeBase* AvLookKit::CompositeOf(HModel model) {
  for (CompositeBase* c = CpsLiveFirst(); c; c = CpsLiveNext(c))
    if (HandleGetObject(c->model, MODEL_HANDLE_KEY) == HandleGetObject(model, MODEL_HANDLE_KEY)) return c;
  return nullptr;
}

std::vector<uint32_t> AvLookKit::KindsOf(const AvCharView* v) {
  std::vector<uint32_t> kinds;
  for (const IAgentView::LinkObject* o : v->attachments) kinds.push_back(o->kind);
  return kinds;
}
