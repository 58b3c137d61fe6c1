// The offer panel's account as the sign-in answer of the loopback
// authentication server carries it: masks and upgrades read through the real
// connection layer choose the offer.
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

}  // namespace
