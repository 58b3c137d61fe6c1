// The score history graph drawn through the whole chain into pixels: two
// teams' bands, one with a sharp bend, over the grid and the time labels.
#include "Game/Windows/Party/ScoreChartApi.h"
#include "support/chain/GrChain.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/GmWindowGolden.h"
#include "support/loopback/LoopbackScript.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class ScoreChartGoldenTest : public GmWindowGoldenOn<GmUiKit> {};

TEST_F(ScoreChartGoldenTest, TwoBandsWithASharpBend) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  // Team 1 level, then a jump (the sharp bend); team 2 a slow climb below
  // it: two see-through bands of one depth never cross, so no draw order
  // decides a pixel.
  std::vector<uint32_t> words;
  for (uint32_t k = 0; k < 60; ++k) words.insert(words.end(), {k < 30 ? 60u : 200u, 0u, 0u});
  for (uint32_t k = 0; k < 60; ++k) words.insert(words.end(), {k / 2, 0u, 0u});
  for (size_t at = 0; at < words.size(); at += 48)
    Send(192, {{2, LoopbackHexWords(std::vector<uint32_t>(words.begin() + long(at),
                                                          words.begin() + long(std::min(words.size(), at + 48))))}});
  Send(194, {{1, "60"}, {2, "6"}});
  const FrId graph = FrCreate(FrGetRoot(), 0, 905, ScoreHistoryProc, 0, nullptr);
  FrSetRect(graph, Vec2{4, 4}, Vec2{128, 64});
  Draw();
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/ScoreHistory.png", 136, 72, 1);
  FrDestroy(graph);
}

}  // namespace
