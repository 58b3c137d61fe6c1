// The select screen's offer panel: the offer an account gets, the lines and
// the picture by offer and by the server's flags, and its notifications.
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiChPurchaseApi.h"
#include "support/ui/UiKit.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Puts a made-up account into the connection layer's account state, creates the panel under the
// kit's host and compares what it reports with tables of expected values. The panel picks its
// offer from that state when it is created, so MakePanel signs in first and TearDown puts an empty
// account back. The look is a second step: a flags message combines the current offer, the flags
// and the feature mask into lines, picture and layout. The line and flag tables call the functions
// for that step directly, and the later tests send messages to a live panel and watch its
// children, models and notifications.
struct PurchaseTestAccount {
  uint64_t content, feature;
  std::vector<GcUpgradeEntry> upgrades;
};

// The account as the authentication connection keeps it after sign-in.
void PurchaseTestSignIn(const PurchaseTestAccount& a) {
  // The account functions take the masks as eight raw bytes, so the 64-bit values are copied in
  // memory order. On a little-endian machine content 0x5 arrives as 05 followed by seven zero
  // bytes.
  uint8_t content[8], feature[8];
  std::memcpy(content, &a.content, 8);
  std::memcpy(feature, &a.feature, 8);
  // The size is in bytes, not entries. An account without upgrades passes size 0, and data() of an
  // empty vector may then be null.
  GcAccountSetMasks(content, feature, uint32_t(a.upgrades.size() * sizeof(GcUpgradeEntry)),
                    reinterpret_cast<const uint8_t*>(a.upgrades.data()));
}

// The source text a text control was given.
std::u16string PurchaseTestSource(FrId text) {
  // Message 70 writes its answer into the array whose address travels as the last parameter, so
  // the array has to outlive the call.
  Array<wchar> out(64);
  FrSendMsg(text, 70, 0, reinterpret_cast<uintptr_t>(&out));
  // An array without elements has no terminator to stop at, so it becomes an empty string instead
  // of being read.
  return out.Count() ? std::u16string(out.Data()) : std::u16string();
}

class UiChPurchaseTest : public UiKit {
 protected:
  // The masks live outside the fixture and would leak into the next test's panel, so they are
  // emptied here.
  void TearDown() override {
    PurchaseTestSignIn({});
    UiKit::TearDown();
  }
  // The sign-in must come before FrCreate: the offer and its lines are there as soon as the panel
  // exists, before any flags are sent.
  FrId MakePanel(const PurchaseTestAccount& a) {
    PurchaseTestSignIn(a);
    const FrId panel = FrCreate(host, 0, 9, UiChPurchaseProc, 0, u"Purchase");
    FrSetRect(panel, {100, 100}, {300, 420});
    return panel;
  }
  // The result is dropped because it stays false until the first flags message, while the offer is
  // already filled in by then. The offer table depends on this, as it sends no flags.
  static UiChPurchaseLook LookOf(FrId panel) {
    UiChPurchaseLook look{};
    UiChPurchaseGetLook(panel, &look);
    return look;
  }
};

constexpr uint64_t kPurchaseAllContent = ~0ull, kPurchaseAllFeature = ~0ull;

// Walks the offer rows by closing them one at a time. Content 0x7 with feature 0x20000 gives 87
// while upgrade 91 is held once, 61 when it is held twice, and 62 once upgrade 90 is held twice as
// well.
TEST_F(UiChPurchaseTest, TheFirstPassingRowGivesTheOffer) {
  // The upgrades that close rows 7 to 21 one after the other.
  const std::vector<GcUpgradeEntry> past19 = {{91, 2}, {90, 2}, {93, 1}, {1, 5}};
  // Adds one each of upgrades 28 to 32, which together with full masks leaves no row open and
  // gives 100.
  std::vector<GcUpgradeEntry> all = past19;
  for (uint16_t u : {28, 29, 30, 31, 32}) all.push_back({u, 1});
  // Both lists come in by value, so past19 stays unchanged for the following cases.
  auto with = [](std::vector<GcUpgradeEntry> v, std::vector<GcUpgradeEntry> more) {
    v.insert(v.end(), more.begin(), more.end());
    return v;
  };
  // The two features close different rows: the first gets an account past offer 17, the second
  // past offer 56.
  const uint64_t newFeature = 0x20000, past56 = 0x20000 | 0x200000000ull;
  // A mask condition needs every bit it names. Content 0x2 with feature 0x3F80 gives 14, but with
  // 0x3F00 bit 0x80 is missing and the offer falls back to 31.
  const struct {
    const char* what;
    PurchaseTestAccount account;
    uint32_t offer;
  } cases[] = {
      {"lacks content 0x1", {0x6, 0, {}}, 31},
      {"lacks 0x1 but holds every feature of 0x3F80", {0x2, 0x3F80, {}}, 14},
      {"lacks 0x1, only part of 0x3F80", {0x2, 0x3F00, {}}, 31},
      {"lacks 0x4", {0x3, 0, {}}, 14},
      {"lacks 0x2", {0x5, 0, {}}, 7},
      {"all three, feature 0x20000 missing", {0x7, 0, {}}, 17},
      {"upgrade 91 once: below its minimum", {0x7, newFeature, {{91, 1}}}, 87},
      {"upgrade 91 twice", {0x7, newFeature, {{91, 2}}}, 61},
      {"91 and 90 twice", {0x7, newFeature, {{91, 2}, {90, 2}}}, 62},
      {"93 once more", {0x7, newFeature, {{91, 2}, {90, 2}, {93, 1}}}, 19},
      {"upgrade 1 four times", {0x7, newFeature, {{91, 2}, {90, 2}, {93, 1}, {1, 4}}}, 19},
      {"upgrade 1 five times", {0x7, newFeature, past19}, 56},
      {"feature 0x200000000 too", {0x7, past56, past19}, 49},
      {"upgrade 28", {0x7, past56, with(past19, {{28, 1}})}, 50},
      {"upgrade 15 closes 49 and 50", {0x7, past56, with(past19, {{15, 1}})}, 51},
      {"28 and 29", {0x7, past56, with(past19, {{28, 1}, {29, 1}})}, 51},
      {"28 to 30", {0x7, past56, with(past19, {{28, 1}, {29, 1}, {30, 1}})}, 52},
      {"28 to 31", {0x7, past56, with(past19, {{28, 1}, {29, 1}, {30, 1}, {31, 1}})}, 53},
      {"without content 0x1, upgrade 27 opens row 29", {0x6, past56 | 0x3F80, with(past19, {{28, 1}, {27, 1}})}, 50},
      {"without content 0x1 or upgrade 27", {0x6, past56 | 0x3F80, with(past19, {{28, 1}})}, 51},
      {"owns everything and the excluding upgrades", {kPurchaseAllContent, kPurchaseAllFeature, all}, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The offer belongs to the panel, so each account needs a new one. It is destroyed at the end
    // of the round because the next panel takes the same child id 9.
    const FrId panel = MakePanel(c.account);
    EXPECT_EQ(LookOf(panel).offer, c.offer);
    FrDestroy(panel);
  }
}

TEST_F(UiChPurchaseTest, LinesAndTextStylesByOffer) {
  const struct {
    uint32_t offer, line1, line2;
  } cases[] = {{17, 82399, 0},     {19, 82394, 82397}, {31, 82398, 0},     {49, 82393, 82396}, {53, 82393, 82396},
               {56, 82392, 82395}, {58, 87710, 82396}, {61, 87712, 82396}, {62, 87711, 82396}, {87, 82397, 94065},
               {100, 33141, 0},    {68, 33141, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offer);
    // The 7 is a marker: several offers expect 0 as their second line, and that passes only if the
    // function really writes it.
    uint32_t line1 = 0, line2 = 7;
    UiChPurchaseOfferLines(c.offer, &line1, &line2);
    EXPECT_EQ(line1, c.line1);
    EXPECT_EQ(line2, c.line2);
  }
  // Through the panel: the store item's name in the line of offers 7 and 14,
  // and the swapped styles of offer 87.
  const struct {
    PurchaseTestAccount account;
    uint32_t offer;
  } panels[] = {{{0x5, 0, {}}, 7}, {{0x3, 0, {}}, 14}};
  for (const auto& p : panels) {
    SCOPED_TRACE(p.offer);
    const FrId panel = MakePanel(p.account);
    // The offer number is also the store item's key. The item's name is inserted into text 81805,
    // so the expected line follows the item table and not a fixed string.
    const std::u16string expected = TextFormatId(81805, 10, TextFromId(ConstGetStoreItem(p.offer)->nameId), 0);
    EXPECT_EQ(PurchaseTestSource(FrGetChild(panel, UI_CH_PURCHASE_LINE1)), expected);
    EXPECT_EQ(PurchaseTestSource(FrGetChild(panel, UI_CH_PURCHASE_LINE2)), u"");
    FrDestroy(panel);
  }
  // These need no panel. With flags and feature at 0, the styles depend on the offer alone.
  EXPECT_EQ(UiChPurchaseLookFor(87, 0, 0).style1, 7u);
  EXPECT_EQ(UiChPurchaseLookFor(87, 0, 0).style2, 9u);
  EXPECT_EQ(UiChPurchaseLookFor(19, 0, 0).style1, 9u);
  EXPECT_EQ(UiChPurchaseLookFor(19, 0, 0).style2, 7u);
}

TEST_F(UiChPurchaseTest, FlagsChooseLinesPictureSizeAndLayout) {
  constexpr uint32_t kTop = 274, kBottom = 259;
  // Where several bits are set, one rule wins. Flags 0x180 take the 0x100 picture without feature
  // 0x20000 and the 0x80 picture with it. With every bit set, 0x4 wins and the offer stays 19,
  // although 0x800, 0x1000 or 0x2000 alone would switch it. The 0x20000 in the flags column is a
  // different bit from feature 0x20000.
  const struct {
    const char* what;
    uint32_t offer;
    uint32_t flags;
    uint64_t feature;
    uint32_t line1, line2, file, texSize, originX, extentW, extentH;
    float prefW, prefH, left, right, top;
    uint32_t textFlags;
    bool line1First;
    uint32_t offerAfter;
  } cases[] = {
      {"0x4 over every bit", 19, 0xFFFFFFFF, 0, 78771, 78769, UI_ART_PURCHASE_FLAG_0004, 512, 249, 263, 392, 263, 392, 20, 15, 110, kTop, true, 19},
      {"0x20 before 0x8", 19, 0x28, 0, 90032, 1, UI_ART_PURCHASE_FLAG_0020, 256, 6, 244, 256, 244, 256, 15, 0, 0, kBottom, true, 19},
      {"0x8", 19, 0x8, 0, 88095, 1, UI_ART_PURCHASE_OFFER_61, 256, 6, 244, 256, 244, 256, 15, 0, 0, kBottom, true, 19},
      {"0x40000", 19, 0x40000, 0, 97696, 1, UI_ART_PURCHASE_FLAG_40000, 256, 6, 244, 256, 244, 256, 15, 0, 0, kBottom, true, 19},
      {"0x100 without feature 0x20000 before 0x80", 19, 0x180, 0, 92305, 1, UI_ART_PURCHASE_FLAG_0100, 256, 6, 244, 256, 244, 256, 15, 0, 15, kBottom, true, 19},
      {"0x100 with feature 0x20000 after 0x80", 19, 0x180, 0x20000, 92301, 1, UI_ART_PURCHASE_FLAG_0080, 256, 6, 244, 256, 244, 256, 15, 0, 0, kBottom, true, 19},
      {"0x100 with feature 0x20000 alone", 19, 0x100, 0x20000, 92305, 1, UI_ART_PURCHASE_FLAG_0100, 256, 6, 244, 256, 244, 256, 15, 0, 15, kBottom, true, 19},
      {"0x200", 19, 0x200, 0, 93070, 1, UI_ART_PURCHASE_FLAG_0200, 256, 6, 244, 256, 244, 256, 15, 0, 0, kBottom, true, 19},
      {"0x800 turns the offer to 87", 19, 0x800, 0, 94065, 88094, UI_ART_PURCHASE_OFFER_87, 256, 6, 244, 256, 244, 256, 15, 0, 0, kBottom, true, 87},
      {"0x1000 to 68", 19, 0x1000, 0, 1, 88094, UI_ART_PURCHASE_OFFER_68, 256, 6, 244, 256, 244, 256, 15, 0, 0, kBottom, true, 68},
      {"0x2000 to 61", 19, 0x2000, 0, 88093, 88094, UI_ART_PURCHASE_OFFER_61, 256, 48, 160, 256, 160, 256, 15, 0, 0, kBottom, true, 61},
      {"0x800 before 0x4000 in the pictures", 19, 0x4800, 0, 94065, 88094, UI_ART_PURCHASE_OFFER_87, 256, 6, 244, 256, 244, 256, 15, 0, 0, kBottom, true, 87},
      {"0x8000", 19, 0x8000, 0, 94707, 94706, UI_ART_PURCHASE_FLAG_8000, 256, 6, 244, 256, 160, 256, 0, 0, 0, kTop, false, 19},
      {"0x20000", 19, 0x20000, 0, 96311, 1, UI_ART_PURCHASE_FLAG_20000, 256, 6, 244, 256, 244, 256, 15, 0, 0, kBottom, true, 19},
      {"no bit, offer 19", 19, 0, 0, 0, 0, UI_ART_PURCHASE_OFFER_19, 256, 48, 160, 256, 160, 256, 0, 0, 0, kTop, false, 19},
      {"no bit, offer 50", 50, 0, 0, 0, 0, UI_ART_PURCHASE_OFFER_49, 256, 48, 160, 256, 160, 256, 0, 0, 0, kTop, true, 50},
      {"no bit, offer 87", 87, 0x1, 0, 0, 0, UI_ART_PURCHASE_OFFER_87, 256, 6, 244, 256, 244, 256, 15, 0, 0, kBottom, true, 87},
      {"no bit, offer 100", 100, 0, 0, 0, 0, UI_ART_PURCHASE_OFFER_100, 256, 20, 216, 256, 216, 256, 15, 0, 0, kBottom, true, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const UiChPurchaseLook l = UiChPurchaseLookFor(c.offer, c.flags, c.feature);
    // Rows without a matching flag expect 0 for both lines. A panel then keeps the texts it
    // already shows.
    EXPECT_EQ(l.line1, c.line1);
    EXPECT_EQ(l.line2, c.line2);
    EXPECT_EQ(l.pictureFile, c.file);
    EXPECT_EQ(l.texSize[0], c.texSize);
    EXPECT_EQ(l.texSize[1], c.texSize);
    // Origin and extent cut the picture out of its square texture: 48 + 160 = 208 leaves a margin
    // of 48 on both sides of 256, and 249 + 263 reaches exactly 512.
    EXPECT_EQ(l.origin[0], c.originX);
    EXPECT_EQ(l.origin[1], 0u);
    EXPECT_EQ(l.extent[0], c.extentW);
    EXPECT_EQ(l.extent[1], c.extentH);
    // The preferred size is checked apart from the extent because flag 0x8000 separates them: 244
    // texels are cut out, but the preferred width is 160.
    EXPECT_EQ(l.preferred.x, c.prefW);
    EXPECT_EQ(l.preferred.y, c.prefH);
    EXPECT_EQ(l.insetLeft, c.left);
    EXPECT_EQ(l.insetRight, c.right);
    EXPECT_EQ(l.insetTop, c.top);
    EXPECT_EQ(l.textFlags, c.textFlags);
    EXPECT_EQ(l.line1First, c.line1First);
    EXPECT_EQ(l.offer, c.offerAfter);
  }
}

TEST_F(UiChPurchaseTest, NothingBeforeTheFlagsThenThePicture) {
  // Every content bit: offer 100 and its line.
  const FrId panel = MakePanel({kPurchaseAllContent, kPurchaseAllFeature, {{91, 2}, {90, 2}, {93, 1}, {1, 5}, {28, 1}, {29, 1}, {30, 1}, {31, 1}, {32, 1}}});
  EXPECT_EQ(PurchaseTestSource(FrGetChild(panel, UI_CH_PURCHASE_LINE1)), std::u16string(TextFromId(33141)));
  // A frame runs first, so the missing picture is not just a frame that has yet to be drawn.
  Frame();
  UiChPurchaseLook look{};
  EXPECT_FALSE(UiChPurchaseGetLook(panel, &look));
  EXPECT_TRUE(LayerModels(panel, 1).empty());
  // The size the handlers below answer, not the picture's.
  const Vec2 before = FrGetPreferredSize(panel, {500, 500});
  EXPECT_NE(before.x, 216.0f);

  // The value 0 sets no flag, yet the message itself is what releases the picture.
  FrSendMsg(panel, UI_CH_PURCHASE_MSG_FLAGS, 0, 0);
  Frame();
  EXPECT_TRUE(UiChPurchaseGetLook(panel, &look));
  const Vec2 after = FrGetPreferredSize(panel, {500, 500});
  EXPECT_EQ(after.x, 216.0f);
  EXPECT_EQ(after.y, 256.0f);
  const std::vector<HGrModel> models = LayerModels(panel, 1);
  ASSERT_EQ(models.size(), 1u);
  uint32_t w = 0, h = 0;
  // The first texel identifies the picture, since it is compared with the colour the kit gives
  // that art file.
  const std::vector<uint32_t> texels = ModelTexels(models[0], &w, &h);
  ASSERT_FALSE(texels.empty());
  EXPECT_EQ(texels[0], ArtColour(UI_ART_PURCHASE_OFFER_100));
  // The margin of 20 texels on either side of the 256 (sampled at texel centres).
  float u0 = 1, u1 = 0;
  // Starting from the opposite ends, 1 and 0, lets the first vertex replace both limits.
  for (const FrKitVertex& v : ModelVertices(models[0])) u0 = std::min(u0, v.u), u1 = std::max(u1, v.u);
  // Offer 100 starts at texel 20 and is 216 wide, so u runs from 20/256 to 236/256. The tolerance
  // of one texel covers the half-texel shift of the sampling.
  EXPECT_NEAR(u0, 20.0f / 256, 1.0f / 256);
  EXPECT_NEAR(u1, 236.0f / 256, 1.0f / 256);
}

TEST_F(UiChPurchaseTest, TheSwitchedOfferStaysForTheNextFlags) {
  const FrId panel = MakePanel({0x7, 0, {}});
  ASSERT_EQ(LookOf(panel).offer, 17u);
  // Flag 0x1000 turns offer 17 into 68 and the panel stores the result, so the flags of 0 that
  // follow start from 68 and not from the account's 17.
  FrSendMsg(panel, UI_CH_PURCHASE_MSG_FLAGS, 0x1000, 0);
  FrSendMsg(panel, UI_CH_PURCHASE_MSG_FLAGS, 0, 0);
  const UiChPurchaseLook look = LookOf(panel);
  EXPECT_EQ(look.offer, 68u);
  EXPECT_EQ(look.pictureFile, uint32_t(UI_ART_PURCHASE_OFFER_68));
  // The lines of 0x1000 stay: flags without a rule change none.
  EXPECT_EQ(PurchaseTestSource(FrGetChild(panel, UI_CH_PURCHASE_LINE1)), std::u16string(TextFromId(1)));
  EXPECT_EQ(PurchaseTestSource(FrGetChild(panel, UI_CH_PURCHASE_LINE2)), std::u16string(TextFromId(88094)));
}

TEST_F(UiChPurchaseTest, PressOrButtonClickNotifiesOpen) {
  const FrId panel = MakePanel({0x7, 0, {}});
  Frame();
  // The panel can be opened in two ways, by a press on its own area and by its button, and both
  // have to send the same code.
  MouseClick(panel);
  Click(FrGetChild(panel, UI_CH_PURCHASE_BUTTON));
  std::vector<uint32_t> codes;
  // Codes below the program range are left out, so other notes to the host do not disturb the
  // count.
  for (uint32_t code : UiKitNoteCodes(host, FR_MSG_CHILD_NOTIFY))
    if (code >= FR_NOTIFY_FIRST_PROGRAM) codes.push_back(code);
  // Exactly two entries also show that the button click is not reported a second time as a press
  // on the panel.
  EXPECT_EQ(codes, (std::vector<uint32_t>{UI_CH_PURCHASE_NOTIFY_OPEN, UI_CH_PURCHASE_NOTIFY_OPEN}));
}

}  // namespace
