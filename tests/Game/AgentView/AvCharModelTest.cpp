#include "Client/Character/ChCliApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Game/AgentView/AvCharLookInternal.h"
#include "Game/AgentView/CpsApi.h"
#include "Game/AgentView/CpsBaseInternal.h"
#include "support/agentview/CpsKit.h"
#include "support/content/ContentCompositeCatalogue.h"

namespace {

uint32_t AvCharModelLive() {
  uint32_t n = 0;
  for (CompositeBase* c = CpsLiveFirst(); c; c = CpsLiveNext(c)) ++n;
  return n;
}

class AvCharModelTest : public CpsKit {
 protected:
  void SetUp() override {
    CpsKit::SetUp();
    GrTextureSetUnpackBudget(0);
    PutCatalogue(ContentCompositeCatalogueForProfession(1));
    ASSERT_EQ(CpsLoadData(), 1);
  }
  void TearDown() override {
    AvManagerShutdown();
    CpsShutdown();
    CpsKit::TearDown();
  }
};

// The view's model is its composite's; the composite goes with the view.
TEST_F(AvCharModelTest, APlayerCharactersModelIsItsCompositesAndGoesWithTheView) {
  Agent(50, Flat().x, Flat().y);
  auto* v = new AvCharView(50, 0, 1, 7);
  ASSERT_TRUE(AvManagerAdd(v));
  v->charEntry = CH_CLI_ID_PLAYER | 1;
  AvCharBuildModel(v, ChCliPackField(3, 1));  // profession 1
  ASSERT_NE(v->composite, nullptr);
  ASSERT_NE(v->model, nullptr);
  HModel fromComposite = CpsGetModel(v->composite);
  EXPECT_EQ(HandleGetObject(fromComposite, MODEL_HANDLE_KEY), HandleGetObject(v->model, MODEL_HANDLE_KEY));
  HandleClose(fromComposite);
  EXPECT_EQ(AvCharModelLive(), 1u);
  AvManagerRemove(v);
  AvManagerUpdate(0);  // the deferred model release
  EXPECT_EQ(AvCharModelLive(), 0u);
}

// A player's entry the client does not hold reads as appearance 0, whose
// profession the composite's tables do not know.
TEST_F(AvCharModelTest, APlayerWithoutAKnownProfessionHasNoModel) {
  Agent(51, Flat().x, Flat().y);
  AvCharView v(51, CH_CLI_ID_PLAYER | 2, 1, 8);
  EXPECT_EQ(v.composite, nullptr);
  EXPECT_EQ(v.model, nullptr);
  EXPECT_EQ(log.Count("no model"), 1u);
  AvCharView none(52, 0, 1, 0);
  EXPECT_EQ(none.composite, nullptr);
}

// The world's catalogue (the one `make run` serves) gives a player of every
// profession a model of its own parts: none is missing and none substituted.
class AvCharWorldModelTest : public CpsKit {
 protected:
  void SetUp() override {
    CpsKit::SetUp();
    GrTextureSetUnpackBudget(0);
    PutCatalogue(ContentCompositeCatalogueForWorld());
    ASSERT_EQ(CpsLoadData(), 1);
  }
  void TearDown() override {
    AvManagerShutdown();
    CpsShutdown();
    CpsKit::TearDown();
  }
};

TEST_F(AvCharWorldModelTest, EveryProfessionIsBuiltFromItsOwnParts) {
  for (uint32_t profession : {1u, 5u, 10u}) {
    SCOPED_TRACE(profession);
    const uint32_t agent = 60 + profession;
    Agent(agent, Flat().x, Flat().y);
    auto* v = new AvCharView(agent, 0, 1, 7);
    ASSERT_TRUE(AvManagerAdd(v));
    v->charEntry = CH_CLI_ID_PLAYER | profession;
    AvCharBuildModel(v, ChCliPackField(3, profession));
    EXPECT_NE(v->composite, nullptr);
    EXPECT_NE(v->model, nullptr);
    AvManagerRemove(v);
  }
  EXPECT_EQ(log.Count("Composite:"), 0u);
  EXPECT_EQ(log.Count("could not be opened"), 0u);
  EXPECT_EQ(log.Count("missing"), 0u);
}

}  // namespace
