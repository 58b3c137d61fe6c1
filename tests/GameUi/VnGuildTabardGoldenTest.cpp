// The cape designer drawn through the whole chain into pixels, in the
// content set's art: three emblem entries in the strip's two rows, the
// middle one highlighted, each composed in the shared working list (ground,
// emblem, highlight, rim) and turned upright as it is drawn; the designer
// page with its doll, pickers and strip over a guild's stored cape.
#include "Client/Guild/GuCliApi.h"
#include "Client/Const/ConstApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentGameUi.h"
#include "support/gameui/GmVendorKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class VnGuildTabardGoldenTest : public GmWindowGoldenOn<GmVendorKit> {
 protected:
  void SetUp() override {
    GuCliInstallFactory();
    artStyle_ = ContentUiArtStyle::kPlain;  // as make run shows it
    GmWindowGoldenOn<GmVendorKit>::SetUp();
  }
};

// The demo content holds every picture a design can name: the cape's shapes
// and overlays, its emblems, and the strip's icons and frames. A missing one
// is waited for without end, and every copy that shares a picture with it
// (the strip's entries share their icons with the figure's cape) waits too:
// the strip stops repainting.
TEST(VnGuildTabardContentTest, TheDemoArtHoldsEveryPictureADesignNames) {
  std::set<uint32_t> have;
  for (const ContentUiFile& f : ContentGameUiHudArt()) have.insert(f.id);
  struct Set {
    const char* what;
    uint32_t count;
    uint32_t (*file)(uint32_t);
  } sets[] = {
      {"cape shape", ConstGetIconPairCount(), [](uint32_t n) { return ConstGetIconPair(n)[0]; }},
      {"cape overlay", ConstGetIconPairCount(), [](uint32_t n) { return ConstGetIconPair(n)[1]; }},
      {"cape emblem", ConstGetIcon32Count(), [](uint32_t n) { return *ConstGetIcon32(n); }},
      {"strip emblem", VN_TABARD_EMBLEMS, [](uint32_t n) { return *ConstGetIconFileId(n); }},
      {"frames and buttons", 2, [](uint32_t n) { return n ? VN_TABARD_FILE_BUTTONS : VN_TABARD_FILE_EMBLEM_FRAMES; }},
  };
  for (const Set& set : sets)
    for (uint32_t n = 0; n < set.count; ++n)
      if (const uint32_t file = set.file(n)) EXPECT_TRUE(have.count(file)) << set.what << " " << n << ": file " << file;
}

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

TEST_F(VnGuildTabardGoldenTest, TheDesignerOverAStoredCape) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const char key[] = "hex:11111111111111111111111111111111";
  Send(292, {{1, "1"}, {2, key}, {3, "\"Hearth Guard\""}, {4, "\"HG\""}, {5, "40"}, {6, "0"}, {7, "40"},
             {8, "107"}, {9, "239"}, {10, "2"}, {11, "5"}, {12, "7"}, {13, "3"}, {14, "1"}, {15, "10"}});
  Send(283, {{1, "1"}, {2, key}, {3, "5"}});
  Send(287);
  CarriedGold(1500);
  Begin(11);
  Notice196(VN_PAGE_GUILD_TABARD, 1000);
  const FrId window = Window();
  ASSERT_TRUE(window);
  FrShow(window, 1);
  FrSetRect(window, Vec2{4, 4}, Vec2{420, 470});
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/VnTabardDesigner.png", 432, 480, 2);
}

}  // namespace
