// The attributes window drawn through the whole chain into pixels, in the
// content set's art and texts: the header with Hero's name and professions,
// the experience bar with its two statistics, and the factions and titles pages.
#include "support/gamedata/GameDataFixtures.h"
#include "support/gameui/GmAttribKit.h"
#include "support/gameui/GmWindowGolden.h"
#include "support/LogLines.h"

#include "Client/Mission/MsCliInternal.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Attrib/AttribApi.h"

#include <algorithm>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace {

class AttribGoldenTest : public GmWindowGoldenOn<GmAttribKit> {
 protected:
  AttribGoldenTest() { ownStrings = false; }
};

TEST_F(AttribGoldenTest, TheFactionsPage) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Counters({{0, 1500}, {1, 1200}, {2, 3400}, {3, 800}, {4, 2100}, {5, 450}, {6, 900}, {9, 3}, {11, 2500},
            {12, 7300}, {13, 12}, {14, 40}});
  for (uint32_t f = 0; f < ATTRIB_FACTIONS; ++f) FactionValue(f, f == 2 ? 10000 : 5000);
  Professions(1, 6);
  Open();
  FrSendMsg(FrGetChild(Pages(), ~ATTRIB_PAGE_FACTIONS), 70, 0, 0);
  Place(window, Vec2{380, 420}, 0x59);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/AttribFactions.png", 396, 436, 2);
}

// The header's name and professions and the rows' title are drawn in their
// text styles: sent as text effects they asked the glyph converter for bold
// and inverted letters together, which it has no way to draw.
TEST_F(AttribGoldenTest, TheHeaderTextsDrawInTheirStylesWithoutEffects) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Professions(1, 6);
  LogLines log;
  Open();
  Place(window, Vec2{380, 420}, 0x59);
  EXPECT_FALSE(log.Has("FontConvert")) << "a text asked for effects no converter draws";
  EXPECT_FALSE(log.Has("No converter"));
}

// The titles page with four rows: one at its top tier, two in progress (the
// displayed one checked), one without a tier.
TEST_F(AttribGoldenTest, TheTitlesPage) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Counters({{0, 1500}, {9, 3}, {13, 12}, {14, 40}});
  Professions(1, 6);
  Tier(0, 0, "");
  Tier(1, 1, "Novice");
  Tier(2, 2, "Adept");
  Tier(3, 3, "Master");
  Tier(4, 1, "Tipsy");
  Title(3, {0, 5000, 3, 4000, 3, ATTRIB_TITLE_TOP, 0, 0});
  Title(5, {0, 1500, 1, 1000, 2, 2500, 0, 0});
  Title(7, {ATTRIB_TITLE_GOAL_LABEL, 130, 1, 100, 2, 200, 0, 0});
  Title(9, {0, 40, 0, 0, 4, 100, 0, 0});
  Displayed(1);
  Open();
  FrSendMsg(FrGetChild(Pages(), ~ATTRIB_PAGE_TITLES), 70, 0, 0);
  Place(window, Vec2{380, 420}, 0x59);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/AttribTitles.png", 396, 436, 2);
}

// The attribute list of Hero's first profession: a rank never bought (no
// lower button), two plain ones, one lifted by a bonus (blue) and one pressed
// by a penalty (red), with 10 points to spend.
TEST_F(AttribGoldenTest, TheAttributeList) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  PrDefaultsScope prefs;
  const std::string agent = N(kGmAttribKitAgent);
  Send(56, {{1, agent}, {2, "10"}, {3, "0"}});
  Send(184, {{1, agent}, {2, "1"}, {3, "6"}, {4, "0"}});
  const uint32_t ranks[][3] = {{1, 0, 1}, {2, 5, 5}, {3, 3, 5}, {4, 4, 2}, {5, 2, 2}};
  for (const auto& r : ranks) Send(60, {{1, agent}, {2, N(r[0])}, {3, N(r[1])}, {4, N(r[2])}});
  Send(57, {{1, agent}, {2, "10"}});
  window = view().Open(kGmAttribKitChild, AttribListProc, 0, 0x20, u"Attributes");
  FrSendMsg(window, ATTRIB_LIST_MSG_AGENT, kGmAttribKitAgent, 0);
  Place(window, Vec2{280, 200}, 0x59);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/AttribList.png", 296, 216, 2);
}

// The list as the deck builder shows it in make run (the plain art): the
// Knight's five attributes and the Sorcerer's four that a secondary may
// raise, each named, the buttons small faces apart from their neighbours
// with their points centred on them.
class AttribPlainGoldenTest : public AttribGoldenTest {
 protected:
  AttribPlainGoldenTest() { artStyle_ = ContentUiArtStyle::kPlain; }
};

TEST_F(AttribPlainGoldenTest, TheAttributeListOfTwoProfessions) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  // Every chapter's professions allowed, as the run's account has them.
  MsCliGetContext()->maskW1 = ~0u;
  MsCliGetContext()->maskW3 = 0;
  const std::string agent = N(kGmAttribKitAgent);
  Send(56, {{1, agent}, {2, "10"}, {3, "41"}});
  Send(184, {{1, agent}, {2, "1"}, {3, "6"}, {4, "0"}});
  const uint32_t ranks[][3] = {{1, 0, 0}, {2, 5, 5}, {3, 3, 5}, {4, 4, 2}};
  for (const auto& r : ranks) Send(60, {{1, agent}, {2, N(r[0])}, {3, N(r[1])}, {4, N(r[2])}});
  window = view().Open(kGmAttribKitChild, AttribListProc, 0, 0x20, u"Attributes");
  FrSendMsg(window, ATTRIB_LIST_MSG_AGENT, kGmAttribKitAgent, 0);
  Place(window, Vec2{400, 320}, 0x59);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/AttribListPlain.png", 416, 336, 2);
}

// The factions page in make run's art: each standing's bar is filled as far
// as its value goes against its maximum, the rest of the bar an empty trough
// (the art once filled the whole strip, so "2,500 / 10,000" read full).
TEST_F(AttribPlainGoldenTest, EachFactionBarIsFilledAsFarAsItsValue) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  struct Case {
    uint32_t value, maximum;
  };
  const Case cases[] = {{2500, 10000}, {0, 5000}, {5000, 5000}, {3750, 5000}};
  // In an explorable area (kind 2) every faction has its row.
  OnMap(kGdMapOfKind[2], 1);
  // The factions' standings are counters 1, 3, 11 and 5.
  Counters({{1, cases[0].value}, {3, cases[1].value}, {11, cases[2].value}, {5, cases[3].value}, {9, 3}});
  for (uint32_t f = 0; f < ATTRIB_FACTIONS; ++f) FactionValue(f, cases[f].maximum);
  Professions(1, 6);
  Open();
  FrSendMsg(FrGetChild(Pages(), ~ATTRIB_PAGE_FACTIONS), 70, 0, 0);
  Place(window, Vec2{380, 420}, 0x59);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/AttribFactionsPlain.png", 396, 436, 2);
  const PngImage screen = GrChain::Screen(FrGetDevice());
  const Vec2 size = FrGetScreenSize();
  for (uint32_t f = 0; f < ATTRIB_FACTIONS; ++f) {
    SCOPED_TRACE(testing::Message() << cases[f].value << " / " << cases[f].maximum);
    const FrId bar = FrGetChild(CtlFrameListGetItem(FactionList(), int32_t(f)), ATTRIB_FROW_CHILD_BAR);
    ASSERT_NE(bar, 0u);
    Vec2 at{}, extent{};
    FrGetGeometry(bar, &at, &extent, nullptr, nullptr);
    const Vec2 origin = FrMapPoint(FrGetParent(bar), Vec2{0, 0}, 0);
    // A row a quarter down the bar, under its rim and above its label; the
    // frame's y runs up, the picture's rows down.
    const uint32_t row = uint32_t(size.y - (origin.y + at.y + extent.y * 0.75f));
    const uint32_t x0 = uint32_t(origin.x + at.x), width = uint32_t(extent.x);
    ASSERT_LT(row, screen.height);
    ASSERT_LE(x0 + width, screen.width);
    auto green = [&](uint32_t x) { return int(screen.rgb[(size_t(row) * screen.width + x) * 3 + 1]); };
    // Inside the rim, the fill is the bar's bright colour, the trough dark.
    const uint32_t inner0 = x0 + 6, inner1 = x0 + width - 6;
    uint32_t lit = 0;
    for (uint32_t x = inner0; x < inner1; ++x) lit += green(x) > 80 ? 1 : 0;
    const float shown = float(lit) / float(inner1 - inner0);
    const float wanted = float(cases[f].value) / float(cases[f].maximum);
    EXPECT_NEAR(shown, wanted, 0.06f);
  }
}

// While the button paints, asks its drawing handler to lay out a caption as
// the button hands it over, in a 48 x 40 frame, and keeps where it went.
struct AttribCaptionProbe {
  static inline uint32_t flags = 0;
  static inline float box[4] = {0, 0, 0, 0};
  static uint32_t Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_PAINT_LAYERS) {
      const float frame[4] = {0, 0, 48, 40};
      FrTextLayoutOut out{FR_TEXT_OUT_RECT, box, nullptr, nullptr, nullptr, 0};
      FrSendTextMsg(msg->frameId, 79, u"5", 1, frame, flags, 2, 0, &out, nullptr);
    }
    return FrCallNextProc(msg, p1, p2);
  }
};

// The caption (centred both ways, as a button hands it over, or without
// flags) lands centred in the 32 x 32 square, moved by the shift; a numeric
// sum of the flags would push it into the square's lower right corner.
TEST_F(AttribGoldenTest, TheButtonsCaptionIsCentredInItsSquare) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  struct Case {
    const char* what;
    int32_t child;
    uint32_t buttonFlags;
    Vec2 shift;
  };
  const Case cases[] = {
      {"lower", ATTRIB_LROW_CHILD_DEC, FR_TEXT_CENTRE | FR_TEXT_VCENTRE, {0, -1}},
      {"raise", ATTRIB_LROW_CHILD_INC, FR_TEXT_CENTRE | FR_TEXT_VCENTRE, {0, -2}},
      {"raise, a caption without flags", ATTRIB_LROW_CHILD_INC, 0, {0, -2}},
  };
  const std::string agent = N(kGmAttribKitAgent);
  Send(56, {{1, agent}, {2, "10"}, {3, "0"}});
  Send(184, {{1, agent}, {2, "1"}, {3, "0"}, {4, "0"}});
  Send(60, {{1, agent}, {2, "1"}, {3, "2"}, {4, "2"}});
  window = view().Open(kGmAttribKitChild, AttribListProc, 0, 0x20, u"Attributes");
  FrSendMsg(window, ATTRIB_LIST_MSG_AGENT, kGmAttribKitAgent, 0);
  Place(window, Vec2{280, 200}, 0x59);
  const FrId row = CtlFrameListGetItem(CtlViewGetContent(FrGetChild(window, 0)), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrId button = FrGetChild(FrGetChild(row, c.child), 0);
    ASSERT_TRUE(button);
    AttribCaptionProbe::flags = c.buttonFlags;
    std::fill(std::begin(AttribCaptionProbe::box), std::end(AttribCaptionProbe::box), 0.0f);
    FrAddHandler(button, AttribCaptionProbe::Proc, 0);
    FrInvalidate(button);
    Draw();
    const float* box = AttribCaptionProbe::box;
    ASSERT_GT(box[2], box[0]) << "the caption was laid out";
    EXPECT_NEAR((box[0] + box[2]) / 2, 24 + c.shift.x, 1.0f);
    EXPECT_NEAR((box[1] + box[3]) / 2, 20 + c.shift.y, 1.5f);
  }
}

}  // namespace
