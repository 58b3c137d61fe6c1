// The cape designer's emblem entries drawn through the whole chain into
// pixels, in the content set's art: three entries in the strip's two rows,
// the middle one highlighted, each composed in the shared working list
// (ground, emblem, highlight, rim) and turned upright as it is drawn.
#include "support/chain/GrChain.h"
#include "support/gameui/GmVendorKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

namespace {

class VnGuildTabardGoldenTest : public GmWindowGoldenOn<GmVendorKit> {};

TEST_F(VnGuildTabardGoldenTest, ThreeEntriesOneHighlighted) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const FrId host = FrCreate(view().frame(), 0, 900, CtlDefProc, 0, nullptr);
  FrShow(host, 1);
  FrSetRect(host, Vec2{4, 4}, Vec2{136, 136});
  // Two along the top row, one under the first.
  const struct {
    uint32_t emblem;
    Vec2 at;
  } entries[] = {{0, {4, 68}}, {7, {68, 68}}, {14, {4, 4}}};
  for (const auto& e : entries) {
    const FrId entry = FrCreate(host, 0, int32_t(e.emblem), VnGuildTabardEmblemEntryProc, e.emblem, nullptr);
    FrSetRect(entry, e.at, Vec2{64, 64});
    FrShow(entry, 1);
  }
  FrSendMsg(FrGetChild(host, 7), VN_TABARD_ENTRY_MSG_HIGHLIGHT, 1, 0);
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/VnTabardEntries.png", 144, 144, 2, 1);
}

}  // namespace
