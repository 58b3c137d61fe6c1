// The offer panel's and the play-type choice's account as the sign-in answer of the loopback
// authentication server carries it: masks and upgrades read through the real
// connection layer choose the offer and enable the choice's cards.
#include "Client/Mission/MsCliApi.h"
#include "Ui/UiChPurchaseApi.h"
#include "support/loopback/LoopbackAccount.h"
#include "support/ui/UiLoopbackKit.h"

#include <utility>
#include <vector>

namespace {

class UiChPurchaseLoopbackTest : public UiLoopbackKit {
 protected:
  uint32_t OfferAfterSignIn(uint64_t content, uint64_t feature, std::vector<std::pair<uint16_t, uint16_t>> upgrades) {
    EditAccount([&](LoopbackAccount& a) {
      a.contentMask = content;
      a.featureMask = feature;
      a.upgrades = upgrades;
    });
    SignIn();
    EXPECT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN));
    uint32_t offer = 0;
    InContext([&offer] { offer = UiChPurchaseChooseOfferNow(); });
    return offer;
  }
};

// Content bits 0x1 and 0x4 owned, 0x2 missing: that content's offer (an
// account whose masks did not arrive would get 31).
TEST_F(UiChPurchaseLoopbackTest, AnAccountWithoutOneContentGetsItsOffer) {
  EXPECT_EQ(OfferAfterSignIn(0x5, 0, {}), 7u);
}

// Every content and feature bit and the upgrades that close every row: nothing to offer.
TEST_F(UiChPurchaseLoopbackTest, AnAccountThatOwnsEverythingGetsNoOffer) {
  EXPECT_EQ(OfferAfterSignIn(~0ull, ~0ull,
                             {{91, 2}, {90, 2}, {93, 1}, {1, 5}, {28, 1}, {29, 1}, {30, 1}, {31, 1}, {32, 1}}),
            UI_CH_PURCHASE_OFFER_NONE);
}


// The play-type choice's two masks as the sign-in answer gives them: the
// campaign card needs mask A, the player-versus-player card mask B.
struct PlayTypeMaskCase {
  uint64_t content;
  bool a, b;
};

class UiPlayTypeLoopbackTest : public UiLoopbackKit, public testing::WithParamInterface<PlayTypeMaskCase> {};

TEST_P(UiPlayTypeLoopbackTest, TheSignInAnswerGivesTheChoiceItsMasks) {
  const PlayTypeMaskCase c = GetParam();
  EditAccount([&c](LoopbackAccount& a) { a.contentMask = c.content; });
  SignIn();
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN));
  InContext([&c] {
    MsCliResetDerivedMasks();
    EXPECT_EQ(MsCliGetDerivedMaskA() != 0, c.a);
    EXPECT_EQ(MsCliGetDerivedMaskB() != 0, c.b);
  });
}

INSTANTIATE_TEST_SUITE_P(Masks, UiPlayTypeLoopbackTest,
                         testing::Values(PlayTypeMaskCase{0x1, true, true}, PlayTypeMaskCase{0x100000, true, false},
                                         PlayTypeMaskCase{0x8, false, true}, PlayTypeMaskCase{0, false, false}));

}  // namespace
