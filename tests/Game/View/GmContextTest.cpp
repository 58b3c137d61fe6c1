// The game-UI context (its defaults, the reset and destroy chains through the
// windows seam, the named fields) and the entry points that need no client
// state: type pairs, upgrade texts, display seconds and the skill text.
#include "Game/Controls/GmTextDisplayApi.h"
#include "AgentView/AvApi.h"
#include "Game/View/GmContextApi.h"
#include "Ui/UiNeighbourApi.h"
#include "support/TestAssert.h"
#include "support/gameui/GmSeamRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The stored count includes the closing zero, so an empty text has Count() 1 and "Camp" has 5. The
// returned string leaves that zero out, which lets the tests compare with plain literals and take
// size() as the number of characters.
std::u16string GmCtxTestText(const Array<wchar>& text) {
  EXPECT_GE(text.Count(), 1u);
  EXPECT_EQ(text.Data()[text.Count() - 1], 0) << "zero-terminated";
  return std::u16string(text.Data(), text.Count() - 1);
}

// Replaces the whole text and puts back the closing zero that GmCtxTestText looks for; without it,
// that helper would drop the last character. A text of 300 characters ends at Count() 301.
void GmCtxTestSetText(Array<wchar>& text, const std::u16string& s) {
  text.SetCount(0);
  for (char16_t c : s) text.Add(c);
  text.Add(0);
}

// Holds for a new record, for one that was filled and then reset, and for one made after a
// destroy, so the three tests share a single list of defaults.
void GmCtxTestExpectDefaults() {
  const GmContext* c = GmContextGet();
  EXPECT_EQ(GmContextDeckWordPlayer(), 0u);
  for (uint32_t i = 0; i < GM_CONTEXT_HEROES; ++i) {
    EXPECT_EQ(GmContextDeckWordHero(i), 0u) << i;
    EXPECT_EQ(GmContextCommanderSlot(i), 0u) << i;
  }
  // The table starts with no entries but with room already set aside for one per hero, so the
  // count and the capacity are checked apart.
  EXPECT_EQ(GmContextHeroCmdTable().Count(), 0u);
  EXPECT_GE(c->heroCmd.Capacity(), GM_CONTEXT_HEROES);
  EXPECT_EQ(c->heroCmd.Step(), GM_CONTEXT_HERO_CMD_GROWTH);
  EXPECT_EQ(GmContextMapZoom(), 1.0f);
  EXPECT_EQ(GmContextBattleGuideType(), 11u);
  // The default text is a lone terminator, not an array without elements: the helper expects at
  // least one element.
  EXPECT_EQ(GmCtxTestText(GmContextBattleGuideTextA()), u"");
  EXPECT_EQ(GmCtxTestText(GmContextBattleGuideTextB()), u"");
  EXPECT_EQ(c->battleGuideTextA.Step(), GM_CONTEXT_TEXT_GROWTH);
  EXPECT_EQ(GmContextPartySearchTab(), 0u);
}

// Every field away from its default.
void GmCtxTestFill() {
  // The accessors return references, so these assignments write straight into the record. Index 6
  // is the last hero, since 7 asserts.
  GmContextDeckWordPlayer() = 5;
  GmContextDeckWordHero(6) = 9;
  GmContextHeroCmdTable().Add(GmHeroCmdEntry{-1, 2, 300});
  GmContextCommanderSlot(2) = 300;
  GmContextMapZoom() = 3.5f;
  GmContextBattleGuideType() = 4;
  GmCtxTestSetText(GmContextBattleGuideTextA(), u"Camp");
  GmCtxTestSetText(GmContextBattleGuideTextB(), std::u16string(300, u'b'));  // past one growth step
  GmContextPartySearchTab() = 2;
}

// Each test must end with a live context for TearDown to destroy. A context left over would make
// the next test's GmContextConstruct assert that one exists already.
class GmContextTest : public ::testing::Test {
 protected:
  void TearDown() override { GmContextDestroy(); }
};

TEST_F(GmContextTest, ConstructionGivesTheDefaultsAndTheFieldsKeepWhatIsWritten) {
  GmContextConstruct();
  GmCtxTestExpectDefaults();
  GmCtxTestFill();
  // Written through the accessors and read back from the record itself, which shows that each
  // accessor leads to its own field.
  const GmContext* c = GmContextGet();
  EXPECT_EQ(c->deckWordPlayer, 5u);
  EXPECT_EQ(c->deckWordHeroes[6], 9u);
  ASSERT_EQ(c->heroCmd.Count(), 1u);
  EXPECT_EQ(c->heroCmd[0].hero, 300u);
  EXPECT_EQ(c->commanderSlots[2], 300u);
  EXPECT_EQ(c->mapZoom, 3.5f);
  EXPECT_EQ(c->battleGuideType, 4u);
  EXPECT_EQ(GmCtxTestText(c->battleGuideTextA), u"Camp");
  EXPECT_EQ(GmCtxTestText(c->battleGuideTextB).size(), 300u);
  EXPECT_EQ(c->partySearchTab, 2u);
  // One past the last valid index: the hero and slot accessors assert instead of reaching into the
  // neighbouring field.
  EXPECT_XQ_ASSERT(GmContextDeckWordHero(7), "no such hero");
  EXPECT_XQ_ASSERT(GmContextCommanderSlot(7), "no such slot");
}

TEST_F(GmContextTest, ResetRunsTheWindowsContextResetsInOrderThenRestoresEveryDefault) {
  GmContextConstruct();
  GmCtxTestFill();
  {
    // AtnContextDestroy is no part of a reset. It is listed so that a call to it would be recorded
    // and break the comparison, which takes in both the order and the number of calls.
    GmSeamRecorder seam({"AtnContextReset", "GuildContextReset", "GmHelpClearContext", "ObContextReset",
                         "GmPersonClear", "AtnContextDestroy"});
    GmContextReset();
    EXPECT_EQ(seam.calls, (std::vector<std::string>{"AtnContextReset()", "GuildContextReset()",
                                                     "GmHelpClearContext()", "ObContextReset()",
                                                     "GmPersonClear()"}));
  }
  GmCtxTestExpectDefaults();
}

// ASan checks that the record and its arrays go; a new record starts afresh.
TEST_F(GmContextTest, DestroyRunsTheWindowsContextDestroysThenFreesTheRecord) {
  GmContextConstruct();
  GmCtxTestFill();
  {
    // The mirror of the reset test: AtnContextReset is listed only to show that a destroy does not
    // reset first.
    GmSeamRecorder seam({"AtnContextDestroy", "GuildContextDestroy", "GmHelpDestroyContext", "ObContextDestroy",
                         "GmPersonDestroy", "AtnContextReset"});
    GmContextDestroy();
    EXPECT_EQ(seam.calls, (std::vector<std::string>{"AtnContextDestroy()", "GuildContextDestroy()",
                                                     "GmHelpDestroyContext()", "ObContextDestroy()",
                                                     "GmPersonDestroy()"}));
  }
  // The recorder stood in for the person list's destroy; the record made it.
  GmPersonDestroy();
  // Once destroyed, the context is gone for the getter and the reset alike: both assert, and
  // neither makes a new record on demand.
  EXPECT_XQ_ASSERT(GmContextGet(), "no game-UI context");
  EXPECT_XQ_ASSERT(GmContextReset(), "no game-UI context");
  // Besides proving the fresh start, this gives TearDown a context to destroy.
  GmContextConstruct();
  GmCtxTestExpectDefaults();
  EXPECT_XQ_ASSERT(GmContextConstruct(), "the game-UI context exists");
}

// ---- Entry points without client state ---------------------------------------------------------

TEST(GmContextEntryTest, TypePairsOfEachListType) {
  using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
  // Each pair is {position, value}, and the order of the rows counts too. Type 17 puts value 7 at
  // position 3 and moves values 3 to 6 one place on, to positions 4 to 7; type 0 swaps its two.
  const std::pair<uint32_t, Pairs> cases[] = {
      {0, {{1, 0}, {0, 1}}},
      {16, {{2, 2}, {0, 0}, {1, 1}}},
      {18, {{2, 2}, {0, 0}, {1, 1}}},
      {17, {{0, 0}, {1, 1}, {2, 2}, {3, 7}, {4, 3}, {5, 4}, {6, 5}, {7, 6}}},
      {1, {}},
      {19, {}},
  };
  for (const auto& [type, want] : cases) {
    // Both outputs start with values no case expects, so a call that leaves them untouched fails.
    // Types 1 and 19 must set the count to 0 and the table to null.
    const GmTypePair* table = reinterpret_cast<const GmTypePair*>(1);
    uint32_t count = 99;
    GmApiTypePairs(type, &table, &count);
    Pairs got;
    for (uint32_t i = 0; i < count; ++i) got.emplace_back(table[i].position, table[i].value);
    EXPECT_EQ(got, want) << type;
    if (want.empty()) EXPECT_EQ(table, nullptr) << type;
  }
}

// Every row with none, 0x10000, 0x100000 and both; 0x4000000 wins over all.
TEST(GmContextEntryTest, UpgradeTextsOverTheWholeTable) {
  // The id returned when a type has no text for the given flags; it is not 0.
  constexpr uint32_t kNone = 100298;
  struct Row {
    std::vector<uint32_t> types;
    uint32_t neither, main, second, both;
  };
  // With both flags the 0x10000 text wins where there is one: type 2 gives 8624, not 8636. Types
  // 12, 22 and 24 have only a 0x100000 text, so both flags give that. The first row alone has a
  // text without flags, and 0x100000 does not change it. The last row holds types without any
  // text, 37 being just past the highest that has one.
  const Row rows[] = {
      {{0, 4, 7, 13, 16, 19}, 8629, 53717, 8629, 53717},
      {{2}, kNone, 8624, 8636, 8624},
      {{5}, kNone, 8625, 8637, 8625},
      {{12}, kNone, kNone, 39659, 39659},
      {{15}, kNone, 8626, 8638, 8626},
      {{22}, kNone, kNone, 39660, 39660},
      {{24}, kNone, kNone, 39661, 39661},
      {{26}, kNone, 8627, 8639, 8627},
      {{27}, kNone, 8628, 8640, 8628},
      {{32}, kNone, 21694, 21697, 21694},
      {{35}, kNone, 39535, 39539, 39535},
      {{36}, kNone, 39536, 39540, 39536},
      {{1, 3, 25, 37, 1000}, kNone, kNone, kNone, kNone},
  };
  for (const Row& row : rows)
    for (uint32_t type : row.types) {
      SCOPED_TRACE(type);
      EXPECT_EQ(GmItemUpgradeText(type, 0), row.neither);
      EXPECT_EQ(GmItemUpgradeText(type, 0x10000), row.main);
      EXPECT_EQ(GmItemUpgradeText(type, 0x100000), row.second);
      EXPECT_EQ(GmItemUpgradeText(type, 0x110000), row.both);
      // 0x4110000 is 0x4000000 with both other flags, and gives 39906 even for types without a
      // text of their own.
      EXPECT_EQ(GmItemUpgradeText(type, 0x4110000), 39906u);
      // For this flag the type's name id is the same as the upgrade text.
      EXPECT_EQ(GmItemTypeNameId(type, 0x100000), row.second);
    }
}

TEST(GmContextEntryTest, TextDisplaySecondsGrowWithTheText) {
  EXPECT_EQ(GmTextDisplaySeconds(u""), 1.0f);
  // The 20 characters add 1.5 seconds to the one second that an empty text gets.
  EXPECT_FLOAT_EQ(GmTextDisplaySeconds(u"twenty words of text"), 2.5f);
  EXPECT_XQ_ASSERT(GmTextDisplaySeconds(nullptr), "no text");
}

// The screen controller's first view of a map: the camera's view of the
// start point at yaw 0, 400 units off and pitched 0.224 rad, over flat
// ground without a map.
TEST(GmContextEntryTest, CameraViewOfAPointLooksAlongX) {
  // The height of 55 does not show in the expected target, which keeps x and y but lies at -80. Up
  // is negative z, as in the look-at call below.
  const Vec3 point{100, 200, 55};
  GmCamView view{};
  GmApiCamViewOfPoint(&point, &view);
  EXPECT_FLOAT_EQ(view.target.x, 100);
  EXPECT_FLOAT_EQ(view.target.y, 200);
  EXPECT_FLOAT_EQ(view.target.z, -80);
  // The 400 units split by the pitch: about 390 back along x and 89 up, so the eye is near (-290,
  // 200, -169).
  EXPECT_FLOAT_EQ(view.eye.x, 100 - std::cos(0.224f) * 400);
  EXPECT_FLOAT_EQ(view.eye.y, 200);
  EXPECT_FLOAT_EQ(view.eye.z, -80 - std::sin(0.224f) * 400);
  GrMatrix want;
  // Built from the returned eye and target, not from the constants above, so that the inputs are
  // the same and the matrices can be compared byte for byte.
  GrMatrixLookAt(&want, view.eye, view.target, Vec3{0, 0, -1});
  EXPECT_EQ(std::memcmp(&want, &view.view, sizeof want), 0);
}

// This binary links the program's game UI: each of the shell's slots holds
// the program's function, not the stand-in that lets the pre-game screens
// run alone (the options' shadow quality and "hide all" reach the agents).
TEST(GmContextEntryTest, TheProgramsLibrariesFillEveryShellSlot) {
  const UiNeighbourTable& t = UiNeighbours();
  const UiNeighbourTable& stand = UiNeighbourNullTable();
  std::vector<std::string> left;
// Collects the names of unfilled slots instead of stopping at the first, so one failure lists them
// all. Each use expands to a whole statement, hence no semicolons between them.
#define GM_CTX_TEST_SLOT(m) \
  if (t.m == stand.m) left.push_back(#m);
  GM_CTX_TEST_SLOT(ldFrameProc) GM_CTX_TEST_SLOT(ldStatusIndicatorProc) GM_CTX_TEST_SLOT(ldStatusIndicatorEnable)
  GM_CTX_TEST_SLOT(gmViewProc) GM_CTX_TEST_SLOT(gmApiSetCameraFov) GM_CTX_TEST_SLOT(gmApiSetCameraRate)
  GM_CTX_TEST_SLOT(gmApiCamViewOfPoint) GM_CTX_TEST_SLOT(gmApiTextureCacheAcquire)
  GM_CTX_TEST_SLOT(gmApiTextureCacheRelease) GM_CTX_TEST_SLOT(gmApiTrimTextureCache)
  GM_CTX_TEST_SLOT(gmCtlTextureCacheFind) GM_CTX_TEST_SLOT(gmContextConstruct) GM_CTX_TEST_SLOT(atnContextCreate)
  GM_CTX_TEST_SLOT(guildContextCreate) GM_CTX_TEST_SLOT(obContextCreate) GM_CTX_TEST_SLOT(gmHelpGuideContextCreate)
  GM_CTX_TEST_SLOT(gmContextDestroy) GM_CTX_TEST_SLOT(gmContextReset) GM_CTX_TEST_SLOT(charCreateProc)
  GM_CTX_TEST_SLOT(crPreviewProjection) GM_CTX_TEST_SLOT(storeFrameProc) GM_CTX_TEST_SLOT(avHideAll)
  GM_CTX_TEST_SLOT(avSetShadowMode) GM_CTX_TEST_SLOT(avGetShadowMode) GM_CTX_TEST_SLOT(avShowAll)
#undef GM_CTX_TEST_SLOT
  EXPECT_EQ(left, std::vector<std::string>{}) << "slots left to the stand-ins";
  // The list above names 25 slots, each the size of a pointer; adding one to the table stops the
  // build until it is listed and this number raised.
  static_assert(sizeof(UiNeighbourTable) == 25 * sizeof(void*), "a new slot: list it above");
  // The shadow quality the shell sets is the agent view's.
  const uint32_t before = UiAgentsGetShadowMode();
  // Set through the shell's slot and read from the agent view directly, which shows where the call
  // ends up. The earlier mode is put back because it outlives this test.
  UiAgentsSetShadowMode(0, 2);
  EXPECT_EQ(AvGetShadowMode(0), 2u);
  UiAgentsSetShadowMode(0, before);
  EXPECT_EQ(AvGetShadowMode(0), before);
}

}  // namespace
