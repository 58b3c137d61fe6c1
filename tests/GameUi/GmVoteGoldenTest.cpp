// The vote dialog drawn through the whole chain into pixels, in the content
// set's art and texts ("[id]"): a vote whose last answer is unavailable,
// with the stored answer marked and explained.
#include "Client/Event/GameEventApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Dialogs/GmDialogsApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

class GmVoteGoldenTest : public GmWindowGoldenOn<GmUiKit> {
 protected:
  void SetUp() override {
    GmWindowGoldenOn<GmUiKit>::SetUp();
    prefs_.emplace();
  }
  void TearDown() override {
    prefs_.reset();
    GmWindowGoldenOn<GmUiKit>::TearDown();
  }
  std::optional<PrDefaultsScope> prefs_;
};

TEST_F(GmVoteGoldenTest, AVoteWithTheLastAnswerUnavailable) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  PrSetValue(GM_VOTE_PREF, 1);
  const GameEvtCharNotice254Rec rec{0, u"Rowan"};
  const FrId vote = view().Open(int32_t(GM_CHILD_WINDOW_FIRST) + 56, VoteProc, reinterpret_cast<uintptr_t>(&rec));
  Place(vote, Vec2{500, 360}, 0x20);
  // At its preferred size with the dialog frame's margins.
  FrSetRect(vote, Vec2{4, 4}, FrGetPreferredSize(vote, Vec2{0, 0}));
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmVote.png", 512, 384, 2);
}

}  // namespace
