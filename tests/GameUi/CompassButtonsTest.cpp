// The compass's flag buttons: the band and its buttons by angle, which slots
// are available, the cells by state, the clear button and the tips.
#include "Client/Character/ChCliInternal.h"
#include "Client/Party/PyCliInternal.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Text/TextApi.h"
#include "Game/Compass/CompassCanvasInternal.h"
#include "support/gameui/CompassKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Fixture for the flag button tests. Each test builds its party and heroes, usually before
// `Open()`, then queries the control directly with points made by `OnRing`. Heroes, waypoint and
// party live in global client contexts, so they must be put back after each test.
class CompassButtonsTest : public CompassKit {
 protected:
  void SetUp() override {
    CompassKit::SetUp();
    // Instance type 1 is needed for the slots to be available; the henchmen test switches to type
    // 0 and loses them.
    OnMap(kGmViewKitMap, 1);
    if (ChCliContext* c = ChCliGetContext()) c->waypoint = AgPosUnset();
  }
  void TearDown() override {
    if (ChCliContext* c = ChCliGetContext()) c->waypoint = AgPosUnset();
    if (PyCliContext* c = PyCliGetContext()) c->Reset();
    if (ChCliContext* c = ChCliGetContext()) c->slots.SetCount(0);
    CompassKit::TearDown();
  }
  // Call only once the compass is open: the cast result is dereferenced unchecked.
  static CompassAIControl& Buttons() { return *dynamic_cast<CompassAIControl*>(State().buttons); }
  // The frame point on the band at k = c / r and radius r (shares of the side);
  // the frame is 200 x 220, the ring's square its top 200 x 200.
  static Vec2 OnRing(float k, float r, bool upper = true) {
    // `c` and `a` are offsets across and along the ring's square, so c² + a² = r² and |k| must not
    // exceed 1. Frame y grows upward, hence the subtraction from 220: k = 0, r = 0.42 gives a =
    // -0.42 and the point (100, 204).
    const float c = k * r, a = std::sqrt(r * r - c * c) * (upper ? -1.0f : 1.0f);
    return Vec2{200 * (c + 0.5f), 220 - 200 * (a + 0.5f)};
  }
  // An own party with one henchman and the leader flag: buttons without heroes.
  static void Henchmen() {
    PyCliContext* c = PyCliGetContext();
    // The party list is indexed by party id, so it is padded with nulls until index 2 exists.
    PyCliParty* p = c->NewParty(2);
    while (c->parties.Count() <= 2) c->parties.Add(nullptr);
    c->parties[2] = p;
    c->ownParty = p;
    p->followers.Add(PyCliFollower{900, 1, 0, 0, 0, 0});
    // Kept in step by hand, since the follower is added straight to the array.
    c->entryCount += 1;
    c->partyFlags |= PY_FLAG_LEADER;
  }
  // The compass's selected flag becomes `slot` (the flag key, then its timer).
  void Select(uint32_t slot) {
    Send(COMPASS_MSG_FLAG_KEY, slot);
    Later(300);
  }
};

TEST_F(CompassButtonsTest, TheBandsButtonsLieByTheirAngle) {
  Hero(1, 501, Vec2{INFINITY, INFINITY});
  Open();
  constexpr uint32_t kNone = 8;
  // Neighbouring rows straddle an edge: slot 0 begins between k = -0.53 and -0.51, slot 1 between
  // -0.26 and -0.24. The k = 0 rows do the same for the band's inner and outer radius.
  const struct {
    float k, r;
    bool upper;
    uint32_t slot;
    bool clear, band;
  } cases[] = {
      {-0.53f, 0.42f, true, kNone, false, true},  {-0.51f, 0.42f, true, 0, false, true},
      {-0.26f, 0.42f, true, 0, false, true},      {-0.24f, 0.42f, true, 1, false, true},
      {0.05f, 0.42f, true, 1, false, true},       {0.056f, 0.42f, true, 2, false, true},
      {0.33f, 0.42f, true, 2, false, true},       {0.345f, 0.42f, true, 3, false, true},
      {0.61f, 0.42f, true, 3, false, true},       {0.63f, 0.42f, true, kNone, true, true},
      {0.88f, 0.42f, true, kNone, true, true},    {0.89f, 0.42f, true, kNone, false, true},
      {0.0f, 0.3595f, true, 1, false, true},      {0.0f, 0.3593f, true, kNone, false, false},
      {0.0f, 0.4843f, true, 1, false, true},      {0.0f, 0.4845f, true, kNone, false, false},
      {0.0f, 0.42f, false, kNone, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "k " << c.k << " r " << c.r << (c.upper ? "" : " lower"));
    // `HitAt` is geometry only: slots 2 and 3 are reported although only hero 1 exists. `At`,
    // checked below, also weighs availability.
    const CompassAIControl::Hit hit = Buttons().HitAt(OnRing(c.k, c.r, c.upper));
    EXPECT_EQ(hit.slot, c.slot);
    EXPECT_EQ(hit.clear, c.clear);
    EXPECT_EQ(hit.band, c.band);
  }
  // What the compass is told: unavailable slots and a clear button with no flag are disabled.
  EXPECT_EQ(Buttons().At(OnRing(-0.4f, 0.42f)), 0u);
  EXPECT_EQ(Buttons().At(OnRing(-0.1f, 0.42f)), 1u);
  EXPECT_EQ(Buttons().At(OnRing(0.2f, 0.42f)), uint32_t(COMPASS_BUTTON_DISABLED));
  EXPECT_EQ(Buttons().At(OnRing(0.7f, 0.42f)), uint32_t(COMPASS_BUTTON_DISABLED));
  EXPECT_EQ(Buttons().At(OnRing(0.95f, 0.42f)), uint32_t(COMPASS_BUTTON_MISS));
  // The band claims the point even where it has no button.
  EXPECT_TRUE(Buttons().Claims(OnRing(0.95f, 0.42f)));
  // This point is only 0.1 from the ring's centre, well inside the band.
  EXPECT_FALSE(Buttons().Claims(Vec2{100, 100}));
}

TEST_F(CompassButtonsTest, HenchmenWithoutHeroesOfferOnlyThePartyFlag) {
  Henchmen();
  Open();
  ASSERT_NE(State().buttons, nullptr);
  EXPECT_TRUE(Buttons().Available(0));
  for (uint32_t i = 1; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(Buttons().Available(i));
    // Unavailable buttons use cells from 20 up, so slots 1 to 3 give 21 to 23.
    EXPECT_EQ(Buttons().CellOf(i), 20 + i);
  }
  EXPECT_EQ(Buttons().CellOf(0), 0u);
  // The party flag's tip says so when the party has henchmen.
  Buttons().Hover(OnRing(-0.4f, 0.42f), true);
  Frame();
  EXPECT_EQ(Buttons().TipKind(), 3u);
  // No slot in an instance of type 0.
  OnMap(kGmViewKitMap, 0);
  EXPECT_FALSE(Buttons().Available(0));
}

TEST_F(CompassButtonsTest, ButtonsDrawTheirCellByState) {
  Hero(1, 501, Vec2{30, 30});  // placed
  Hero(2, 502, Vec2{INFINITY, INFINITY});
  Hero(3, 503, Vec2{INFINITY, INFINITY});
  Open();
  Select(2);
  ASSERT_EQ(Send(COMPASS_MSG_SELECTED), 2u);
  const float ks[4] = {-0.4f, -0.1f, 0.2f, 0.5f};
  // A cell is a row base plus the slot: 0 plain, 4 hovered, 8 placed, 16 selected, and 12 for a
  // hovered button that is placed or selected. Hero 1 placed is 8 + 1 = 9, hovered 12 + 1 = 13;
  // selected slot 2 goes from 18 to 14.
  const struct {
    int hovered;  // -1 none
    uint32_t cells[4];
  } cases[] = {
      {-1, {0, 9, 18, 3}},
      {1, {0, 13, 18, 3}},
      {2, {0, 9, 14, 3}},
      {3, {0, 9, 18, 7}},
      {0, {4, 9, 18, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hovered);
    if (c.hovered < 0) Buttons().Hover(Vec2{INFINITY, INFINITY}, false);
    else Buttons().Hover(OnRing(ks[c.hovered], 0.42f), true);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Buttons().CellOf(i), c.cells[i]) << "button " << i;
  }
}

TEST_F(CompassButtonsTest, TheClearButtonWorksOnlyWithAFlagPlaced) {
  Hero(1, 501, Vec2{INFINITY, INFINITY});
  Open();
  const Vec2 clear = OnRing(0.75f, 0.42f);
  // Index 4 is the clear button: 24 plain, 25 hovered, 26 disabled.
  EXPECT_EQ(Buttons().CellOf(4), 26u);
  Buttons().Hover(clear, true);
  EXPECT_FALSE(Buttons().ClearHovered());
  EXPECT_EQ(Buttons().CellOf(4), 26u);
  ChCliGetContext()->waypoint = AgPos{10, 10, 0, 0};
  // The hover made while disabled was not kept, so the cell is 24, not 25, until the pointer is
  // reported again.
  EXPECT_EQ(Buttons().CellOf(4), 24u);
  Buttons().Hover(clear, true);
  EXPECT_TRUE(Buttons().ClearHovered());
  EXPECT_EQ(Buttons().CellOf(4), 25u);
  EXPECT_EQ(Buttons().At(clear), uint32_t(COMPASS_BUTTON_CLEAR));
  Buttons().Hover(Vec2{INFINITY, INFINITY}, false);
  EXPECT_FALSE(Buttons().ClearHovered());
}

TEST_F(CompassButtonsTest, TipsNameTheHoveredButtonBesideTheRing) {
  Hero(1, 501, Vec2{INFINITY, INFINITY});
  Hero(2, 502, Vec2{50, 50});  // placed
  Hero(3, 503, Vec2{INFINITY, INFINITY});
  ChCliGetContext()->waypoint = AgPos{10, 10, 0, 0};
  Open();
  const struct {
    float k;
    // Kind 0 is the clear button, 1 a slot whose flag is placed, 3 + slot an unplaced hero (slot 1
    // gives 4), and 7 no tip.
    uint32_t kind;
  } cases[] = {{0.75f, 0}, {0.2f, 1}, {-0.4f, 1}, {-0.1f, 4}, {0.5f, 6}, {0.95f, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k);
    Buttons().Hover(OnRing(c.k, 0.42f), true);
    Frame();
    EXPECT_EQ(Buttons().TipKind(), c.kind);
    EXPECT_EQ(FrHasTooltip(compass()) != 0, c.kind != 7);
  }
  ChCliGetContext()->waypoint = AgPosUnset();
  Buttons().Hover(OnRing(-0.4f, 0.42f), true);
  Frame();
  // With the waypoint unset the party button changes from kind 1 to 2; kind 3 needs henchmen.
  EXPECT_EQ(Buttons().TipKind(), 2u);
  // Near the screen's left edge the tip opens to the left of the ring's end.
  EXPECT_EQ(Buttons().TipPlacement().tipAlign, 10u);
  EXPECT_FLOAT_EQ(Buttons().TipPlacement().offset.x, -50);
  // Moved right, the compass gets the mirrored placement: the x offset turns from -50 to 50.
  FrSetRect(compass(), Vec2{600, 10}, Vec2{200, 220});
  Buttons().Hover(OnRing(-0.1f, 0.42f), true);
  Frame();
  EXPECT_EQ(Buttons().TipKind(), 4u);
  EXPECT_EQ(Buttons().TipPlacement().frameAlign, 3u);
  EXPECT_EQ(Buttons().TipPlacement().tipAlign, 12u);
  EXPECT_FLOAT_EQ(Buttons().TipPlacement().offset.x, 50);
  EXPECT_FLOAT_EQ(Buttons().TipPlacement().offset.y, 20);
}

// A hero's button names that hero in its tip, whichever hero it is.
TEST_F(CompassButtonsTest, AHerosTipNamesItsHero) {
  const std::u16string names[] = {u"Berrin Hollowmere", u"Odalie Fenwick", u"Tamsk Ardovane"};
  ChCliContext* ch = ChCliGetContext();
  // Slots are indexed by agent id, so 504 entries make 501 to 503 valid.
  ch->slots.GrowToCount(504);
  for (uint32_t n = 1; n <= 3; ++n) {
    // Hero ids 5 to 7 differ from button slots 1 to 3, so confusing the two would not pass
    // unnoticed.
    Hero(n + 4, 500 + n, Vec2{INFINITY, INFINITY});
    ch->slots[500 + n].name.Set(TextFormatId(TextIdLiteral, 7, names[n - 1].c_str(), 0));
  }
  ChCliGetContext()->waypoint = AgPos{10, 10, 0, 0};
  Open();
  const struct {
    float k;
    uint32_t kind, agent;
  } cases[] = {{-0.1f, 4, 501}, {0.2f, 5, 502}, {0.5f, 6, 503}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Real pointer input is used here instead of `Hover`, so the point is first mapped out of the
    // compass's own coordinates.
    input().Move(FrMapPoint(compass(), OnRing(c.k, 0.42f), 0));
    Frame();
    ASSERT_EQ(Buttons().TipKind(), c.kind);
    const FrId tip = FrGetChild(0, FR_CHILD_TOOLTIP);
    ASSERT_NE(tip, 0u) << "no tool tip open";
    Array<wchar> text;
    CtlTextMlGetSourceText(FrGetChild(tip, 0), &text);
    // An empty array may have no data to point at, so an empty literal stands in.
    const std::u16string shown(text.IsEmpty() ? u"" : text.Data());
    // A substring search, because the tip may hold more than the name.
    EXPECT_NE(shown.find(names[c.agent - 501]), std::u16string::npos);
  }
}

}  // namespace
