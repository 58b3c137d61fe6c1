// The stylist and the mercenary roster drawn through the whole chain into
// pixels, in the content set's art and texts, as the panels account's road
// shows them: the stylist on Hero's look with two credits and one extended
// credit; the roster with three slots, the middle one Sage's copy. The
// previews and swatches are character dolls; without figure content they
// draw the backdrop alone, with the content builders' person they show it.
#include "Client/Character/ChCliApi.h"
#include "support/chain/GrChain.h"
#include "support/gameui/GmFigureStandIn.h"
#include "support/gameui/GmStylistKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

namespace {

class GmStylistGoldenTest : public GmWindowGoldenOn<GmStylistKit> {
 protected:
  void SetUp() override {
    GmWindowGoldenOn<GmStylistKit>::SetUp();
    peers.appearance = GmStylistWord(0, 0, 0, 1, 0, 0, 0);
  }
};

TEST_F(GmStylistGoldenTest, StylistOnHerosLook) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  peers.features[GM_STYLIST_CREDIT] = 2;
  peers.features[GM_STYLIST_CREDIT_EXTENDED] = 1;
  OpenHair();
  Place(window, Vec2{512, 384}, 0x41);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmHairStyle.png", 512, 384, 2);
}

TEST_F(GmStylistGoldenTest, RosterWithSagesCopy) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  peers.itemValues[121] = 2;
  peers.itemValues[119] = 1;
  for (uint32_t s = 0; s < 3; ++s) peers.Hero(s, 0, u"");
  peers.Hero(1, GmStylistWord(0, 0, 0, 2, 0, 1, 0), u"Sage", {0x002A0101});
  OpenRoster();
  Place(window, Vec2{512, 384}, 0x41);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmMercenaryRoster.png", 512, 384, 2);
}

// In the run's plain art, the preview's rim lies over the doll and leaves
// its picture in its own colours: Hero's face at the eyes' close-up, as the
// swatches beside it show theirs.
class GmStylistPlainGoldenTest : public GmStylistGoldenTest {
 protected:
  GmStylistPlainGoldenTest() { artStyle_ = ContentUiArtStyle::kPlain; }
  void SetUp() override {
    GmStylistGoldenTest::SetUp();
    GmFigureStandIn(ArtArchive());
  }
  void TearDown() override {
    GmStylistGoldenTest::TearDown();
    GmFigureStandInForget();
  }
};

TEST_F(GmStylistPlainGoldenTest, PreviewOfHero) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  peers.features[GM_STYLIST_CREDIT] = 2;
  peers.features[GM_STYLIST_CREDIT_EXTENDED] = 1;
  OpenHair();
  Place(window, Vec2{512, 384}, 0x41);
  Run(1.5f);  // the swatches' turn
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmHairStylePreview.png", 512, 384, 2);
}

}  // namespace
