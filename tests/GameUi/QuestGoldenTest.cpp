// The quest log drawn through the whole chain into pixels, in the content
// set's plain art and words: three groups with the active quest chosen, its
// location line, its tasks (the first done: grey and struck through) and its
// description under them.
#include "support/gameui/GmQuestModel.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

namespace {

class QuestGoldenTest : public GmWindowGoldenOn<GmQuestKit> {
 protected:
  void SetUp() override {
    artStyle_ = ContentUiArtStyle::kPlain;
    ownWords = false;
    GmWindowGoldenOn<GmQuestKit>::SetUp();
  }
};

TEST_F(QuestGoldenTest, TheActiveQuestAndItsTasks) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Quest(2, 0x20, "Vale", "Bell");
  Quest(3, 0x40, "Hill", "Wolf");
  QuestMarked(1, 0x10, "Vale", "Seer", "Peak", 33);
  Details(1, GmQuestLiteral("The seer waits on the peak north of the camp."),
          GmQuestLiteral("{sc}Speak with Mira{s}Climb the north path{s}Find the seer"));
  Objective(1, 3, "Reach the camp");
  Open();
  Place(logWin, Vec2{400, 480}, 0x59);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/QuestLog.png", 416, 496, 2);
}

}  // namespace
