// The observer match browser drawn through the whole chain into pixels, in
// the content set's art and texts: the heading, the automatic box, one open
// category of two event matches over two closed ones, and the selected
// match's card along the list's lower edge.
#include "Platform/Pr/PrApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmFigureStandIn.h"
#include "support/gameui/GmObserveKit.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

namespace {

class ObGameSelectGoldenTest : public GmWindowGoldenOn<GmObserveKitOn<GmUiKit>> {
 protected:
  ObGameSelectGoldenTest() { artStyle_ = ContentUiArtStyle::kPlain; }  // as make run shows it
  PrDefaultsScope prefs;

  void OneOpenCategoryAndTheCard() {
    PrSetBool(ObCategoryPref(1), 1);  // the guild battles closed
    PrSetBool(ObCategoryPref(8), 1);  // the team arena closed
    Open();
    List({{101, 33, 12, 0, 2, {{1, true, "Oaks"}, {2, true, "Ravens"}}},
        {102, 33, 4, 0, 3, {{3, false, "Foxes"}, {4, false, "Owls"}}},
        {103, 33, 25, 9, 0, {{5, false, "Ironclads"}, {6, false, "Wardens"}}},
        {105, 33, 8, 5, 0, {{1, false, "Bees"}, {2, false, "Wasps"}}}});
    Place(window, Vec2{440, 540}, 0x59);
  }
};

TEST_F(ObGameSelectGoldenTest, OneOpenCategoryAndTheCard) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  OneOpenCategoryAndTheCard();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/ObGameSelect.png", 456, 556, 2);
}

// In the run the browser lies over the map, whose 3-D drawing leaves its
// depth behind: the card's map picture is screen art and shows all the same.
// A figure drawn under the window (a doll clears depth for itself and leaves
// the figure's) stands for the map; the window's opaque body hides it, and
// the picture shows whole over it.
TEST_F(ObGameSelectGoldenTest, TheCardsPictureShowsOverA3DDrawingUnderTheWindow) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const FrId doll = GmFigureUnder(ArtArchive(), view().frame(), Vec2{40, 40}, Vec2{160, 110});  // under the card's picture
  for (int i = 0; i < 4; ++i) Frame();
  OneOpenCategoryAndTheCard();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/ObGameSelect.png", 456, 556, 2);
  FrDestroy(doll);
  GmFigureStandInForget();
}

}  // namespace
