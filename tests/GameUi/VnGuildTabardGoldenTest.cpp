// The cape designer drawn through the whole chain into pixels, in the
// content set's art: three emblem entries in the strip's two rows, the
// middle one highlighted, each composed in the shared working list (ground,
// emblem, highlight, rim) and turned upright as it is drawn; the designer
// page with its doll, pickers and strip over a guild's stored cape.
#include "Client/Guild/GuCliApi.h"
#include "Client/Const/ConstApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentGameUi.h"
#include "support/content/ContentPartTexture.h"
#include "support/fakes/MemArchive.h"
#include "support/gameui/GmVendorKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

// An entry composes its cell each time it paints: the ground (frame cell 2)
// with the emblem over it, the glow (cell 1) only while highlighted with the
// rim (cell 0) over it, and draws the cell turned upright. Art whose layers
// differ in colour tells the order from the pixels.
TEST_F(VnGuildTabardGoldenTest, AnEntryComposesGroundEmblemGlowAndRimInOrder) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  static constexpr uint32_t kRim = 0xFFFFFF00u, kGlow = 0xFF00FF00u, kGround = 0xFF0000FFu, kMark = 0xFFFFFFFFu;
  // The white mark as the entry shows it, adjusted to colour {15, 15}: white.
  constexpr uint32_t kMarkShown = 0xFFFFFF;
  // The rim 8 wide, the glow 16 wide (under the rim at the edge), the ground whole.
  ArtArchive().Add(VN_TABARD_FILE_EMBLEM_FRAMES, 0,
                   ContentPartTexture(PIXEL_ARGB8888, 256, 64, 1, [](uint32_t x, uint32_t y, uint32_t) {
                     const uint32_t cell = x / 64, u = x % 64, edge = std::min({u, y, 63 - u, 63 - y});
                     if (cell == 0) return edge < 8 ? kRim : 0u;
                     if (cell == 1) return edge < 16 ? kGlow : 0u;
                     return cell == 2 ? kGround : 0u;
                   }));
  // Two emblems marked in one quarter (the first texel row's and column's), rim included.
  for (uint32_t emblem : {5u, 11u})
    ArtArchive().Add(*ConstGetIconFileId(emblem), 0,
                     ContentPartTexture(PIXEL_ARGB8888, 128, 128, 2, [](uint32_t x, uint32_t y, uint32_t level) {
                       const uint32_t half = 64u >> level;
                       return x < half && y < half ? kMark : 0u;
                     }));
  const FrId host = FrCreate(view().frame(), 0, 900, CtlDefProc, 0, nullptr);
  FrShow(host, 1);
  FrSetRect(host, Vec2{0, 0}, Vec2{140, 68});
  for (uint32_t emblem : {5u, 11u}) {
    const FrId entry = FrCreate(host, 0, int32_t(emblem), VnGuildTabardEmblemEntryProc, emblem, nullptr);
    FrSetRect(entry, Vec2{emblem == 5 ? 4.0f : 72.0f, 4}, Vec2{64, 64});
    FrShow(entry, 1);
  }
  FrSendMsg(FrGetChild(host, 11), VN_TABARD_ENTRY_MSG_HIGHLIGHT, 1, 0);
  Draw();
  const PngImage got = GrChain::Screen(FrGetDevice());
  ASSERT_GT(got.height, 80u);
  // The colour at (u, v) of the entry whose left edge is at x (v up from its bottom).
  auto at = [&](uint32_t x, uint32_t u, uint32_t v) {
    const size_t i = (size_t(got.height - 1 - (4 + v)) * got.width + (x + u)) * 3;
    return uint32_t(got.rgb[i]) << 16 | uint32_t(got.rgb[i + 1]) << 8 | got.rgb[i + 2];
  };
  auto near = [](uint32_t got, uint32_t want) {
    for (int shift : {16, 8, 0})
      if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > 24) return false;
    return true;
  };
  for (uint32_t x : {4u, 72u}) {
    SCOPED_TRACE(x == 4 ? "plain" : "highlighted");
    const bool lit = x == 72;
    // The rim over everything at every edge, the emblem's quarter included.
    for (auto [u, v] : {std::pair{2u, 2u}, {2u, 61u}, {61u, 2u}, {61u, 61u}, {32u, 2u}, {2u, 32u}})
      EXPECT_TRUE(near(at(x, u, v), kRim & 0xFFFFFF)) << u << "," << v << ": " << std::hex << at(x, u, v);
    // The glow inside the rim only while highlighted, over the emblem too: the ground else.
    EXPECT_TRUE(near(at(x, 12, 40), (lit ? kGlow : kGround) & 0xFFFFFF)) << std::hex << at(x, 12, 40);
    // The emblem over the ground in one quarter, the cell turned a quarter: the
    // quarter of the picture's first texel rows and columns shows at the bottom left.
    EXPECT_TRUE(near(at(x, 24, 24), kMarkShown)) << std::hex << at(x, 24, 24);
    EXPECT_TRUE(near(at(x, 24, 40), kGround & 0xFFFFFF)) << std::hex << at(x, 24, 40);
    EXPECT_TRUE(near(at(x, 40, 24), kGround & 0xFFFFFF)) << std::hex << at(x, 40, 24);
    EXPECT_TRUE(near(at(x, 40, 40), kGround & 0xFFFFFF)) << std::hex << at(x, 40, 40);
  }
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
