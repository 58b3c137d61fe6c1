// The character-select screen under a recording parent: what the account
// lets it show, the card order by sort mode and saved order, selection and
// restrictions, the buttons and what it paints.
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiChSelectApi.h"
#include "Ui/UiChSelectorApi.h"
#include "support/ui/UiChSelectKit.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

class UiChSelectTest : public UiChSelectKit {};

// The vertical extent of a one-part model's vertices.
std::pair<float, float> ChSelHeightRange(const std::vector<FrKitVertex>& vertices) {
  float lo = 1e9f, hi = -1e9f;
  for (const FrKitVertex& v : vertices) lo = std::min(lo, v.y), hi = std::max(hi, v.y);
  return {lo, hi};
}

TEST_F(UiChSelectTest, WhatTheAccountLetsTheScreenShow) {
  const struct {
    const char* what;
    uint32_t maskA;
    AccountSpec account;
    bool hasCharacter;
    const char16_t* restriction;  // null: the title shows
    bool renameUsable, offer;
  } cases[] = {
      {"content", 0x3, {{{89, 1}}, 0, 0}, true, nullptr, true, true},
      {"type 10", 0, {{{89, 1}}, 10, 3}, true, u"Text 59770", true, true},
      {"type 12", 0, {{}, 12, 4}, true, u"Text 59770", false, false},
      {"upgrade 68", 0, {{{68, 1}}, 0, -1}, true, u"Text 82857", false, false},
      {"upgrade 70", 0, {{{70, 1}}}, true, u"Text 91381", false, false},
      {"nothing", 0, {}, true, u"Text 123", false, false},
      {"renames used up", 0x3, {{{89, 2}}, 0, 0, u"", 1, 2}, true, nullptr, false, true},
      {"no character", 0x3, {}, false, nullptr, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GcAccountTestReset();
    Masks(c.maskA, 0);
    if (c.hasCharacter) Add({u"Ada"});
    Account(c.account);
    Heard().clear();
    const size_t queued = Queued().size();
    Open();
    EXPECT_EQ(Child(UI_CH_SELECT_TITLE) != 0, c.restriction == nullptr);
    if (c.restriction) EXPECT_EQ(UiKitControlText(Child(UI_CH_SELECT_ACCT_RESTRICT)), c.restriction);
    EXPECT_EQ(FrGetOpacity(Child(UI_CH_SELECT_RENAME)) != 0, c.renameUsable) << "paid renames left";
    const std::vector<uint32_t> now = Queued();
    EXPECT_EQ(now.size() - queued, c.offer ? 1u : 0u) << "the offer query";
    if (c.offer) EXPECT_EQ(now.back(), uint32_t(GC_REQ_SELECT_INFO));
    if (!c.hasCharacter) {
      ASSERT_FALSE(Heard().empty());
      EXPECT_EQ(Heard().back(), (UiChSelectHeard{UI_CH_SELECT_NOTIFY_CREATE, u"", 0}));
      EXPECT_EQ(Cards(), (std::vector<std::u16string>{u"", u""}));
      EXPECT_FALSE(FrIsVisible(Child(UI_CH_SELECT_PLAY))) << "no card is selected";
    }
    FrDestroy(screen);
  }
}

TEST_F(UiChSelectTest, CardOrderBySortModeAndSavedOrder) {
  const std::vector<UiChSelectChar> three = {{u"Cyd"}, {u"Ada"}, {u"Bea"}};
  const struct {
    const char* what;
    std::vector<UiChSelectChar> chars;
    uint32_t mode;
    std::string saved, savedAfter;
    std::vector<std::u16string> cards;
  } cases[] = {
      {"by name", three, 1, "", "", {u"Ada", u"Bea", u"Cyd", u""}},
      {"PvP first, then by name, the undecodable last",
       {{u"Ada"}, {u"Bea", 1}, {u"Cyd", 1}, {u"Dee", 0, 1, 1, false}, {u"Abe", 0, 1, 1, false}},
       2, "", "", {u"Bea", u"Cyd", u"Ada", u"Abe", u"Dee"}},
      {"custom", three, 0, "\x03\x01\x02", "\x03\x01\x02", {u"Bea", u"Cyd", u"Ada", u""}},
      {"custom, a repeated value", three, 0, "\x02\x02\x01", "\x02\x03\x01", {u"Cyd", u"Ada", u"Bea", u""}},
      {"custom, a value above the count", three, 0, "\x09\x01", "\x02\x01\x03", {u"Bea", u"Ada", u"Cyd", u""}},
      {"custom, longer than the list", three, 0, "\x03\x01\x02\x04\x05\x06", "\x03\x01\x02\x04\x05\x06",
       {u"Bea", u"Cyd", u"Ada", u""}},
      {"custom, empty", three, 0, "", "", {u"Ada", u"Bea", u"Cyd", u""}},
      {"custom, a character placed in a later slot", {{u"Ada"}, {u"Bea"}}, 0, "\x04\x01", "\x04\x01",
       {u"Bea", u"", u"", u"Ada"}},
      {"pending characters hidden", {{u"Ada", 0, 1, 1, true, 1}, {u"Bea"}}, 1, "", "", {u"Bea", u"", u"", u""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GcAccountTestReset();
    for (const UiChSelectChar& ch : c.chars) Add(ch);
    Account({{{1, 2}}});  // four slots
    PrSetOption(PR_OPTION_CHAR_SORT_ORDER, int32_t(c.mode));
    Saved(c.saved);
    Heard().clear();
    Open();
    EXPECT_EQ(Cards(), c.cards);
    EXPECT_EQ(CardsHeard(), c.cards) << "the parent hears the cards in the same order";
    ASSERT_FALSE(Heard().empty());
    EXPECT_EQ(Heard().front().code, uint32_t(UI_CH_SELECT_NOTIFY_REFRESHED));
    for (const UiChSelectHeard& h : Heard())
      if (h.code == UI_CH_SELECT_NOTIFY_CARD) EXPECT_EQ(h.value, 1u) << "a model with every named card only";
    EXPECT_EQ(SavedNow(), c.savedAfter);
    FrDestroy(screen);
  }
}

TEST_F(UiChSelectTest, TheSavedOrderFunctions) {
  int32_t order[4] = {};
  EXPECT_FALSE(UiChSelectApplyOrder(reinterpret_cast<const uint8_t*>("\x02\x02"), 2, 3, order));
  EXPECT_EQ((std::vector<int32_t>(order, order + 3)), (std::vector<int32_t>{1, 0, 2}));
  EXPECT_TRUE(UiChSelectApplyOrder(nullptr, 0, 0, order)) << "no entries, nothing read";
  for (const auto& [named, size] : {std::pair{3u, 6u}, {2u, 4u}, {0u, 2u}}) {
    const int32_t positions[3] = {2, 0, 1};
    uint8_t out[8];
    std::fill(out, out + 8, 0xEE);
    EXPECT_EQ(UiChSelectOrderBytes(positions, named, out, sizeof out), size);
    for (uint32_t k = 0; k < size; ++k) EXPECT_EQ(out[k], k < named ? positions[k] + 1 : 0) << named << " " << k;
    EXPECT_EQ(out[size], 0xEE) << "nothing written past the buffer's size";
  }
}

TEST_F(UiChSelectTest, SelectionKeptCurrentOrNone) {
  const struct {
    const char* what;
    const char16_t* current;
    uint32_t currentStatus;
    const char16_t* kept;  // selected before a re-sort
    std::u16string selected;
  } cases[] = {
      {"the account's current character", u"Bea", 0, nullptr, u"Bea"},
      {"a pending current character", u"Bea", 1, nullptr, u"<null>"},
      {"no current character", u"", 0, nullptr, u"<null>"},
      {"a kept name wins", u"Bea", 0, u"Ada", u"Ada"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GcAccountTestReset();
    Add({u"Ada"});
    Add({u"Bea", 0, 1, 1, true, c.currentStatus});
    Account({{}, 0, 4, c.current});
    Open();
    if (c.kept) {
      SelectName(c.kept);
      Heard().clear();
      Note(UI_CH_SELECT_SORT, 6, UI_CH_SELECT_SORT_NAME);
    }
    std::u16string last = u"<none>";
    for (const UiChSelectHeard& h : Heard())
      if (h.code == UI_CH_SELECT_NOTIFY_SELECTION) last = h.text;
    EXPECT_EQ(last, c.selected);
    const FrId info = Child(UI_CH_SELECT_INFO);
    if (c.selected == u"<null>") {
      EXPECT_TRUE(!info || UiKitOpacityTarget(info) == 0.0f);
    } else {
      ASSERT_NE(info, 0u);
      EXPECT_EQ(UiKitOpacityTarget(info), 1.0f);
    }
    FrDestroy(screen);
  }
}

TEST_F(UiChSelectTest, CharacterRestrictionByCampaignAndPvp) {
  const struct {
    const char* what;
    UiChSelectChar character;
    uint32_t maskA, maskB;
    const char16_t* text;  // null: no restriction
  } cases[] = {
      {"campaign owned", {u"Ada", 0, 1}, 0x2, 0, nullptr},
      {"campaign not owned", {u"Ada", 0, 2}, 0x2, 0, u"Text 459"},
      {"campaign 0 not owned", {u"Ada", 0, 0}, 0x2, 0, u"Text 85984"},
      {"PvP against mask B", {u"Ada", 1, 2}, 0x4, 0, u"Text"},
      {"undecodable: never restricted", {u"Ada", 0, 2, 1, false}, 0x1, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GcAccountTestReset();
    Masks(c.maskA, c.maskB);
    Add(c.character);
    Account({{}, 0, 4, u"Ada"});
    Open();
    Frame();
    const FrId text = Child(UI_CH_SELECT_CHAR_RESTRICT);
    if (!c.text) {
      EXPECT_TRUE(!text || UiKitOpacityTarget(text) == 0.0f);
    } else {
      ASSERT_NE(text, 0u);
      EXPECT_EQ(UiKitOpacityTarget(text), 1.0f);
      EXPECT_EQ(UiKitControlText(text).rfind(c.text, 0), 0u) << std::string(UiKitControlText(text).begin(),
                                                                             UiKitControlText(text).end());
    }
    FrDestroy(screen);
  }
  // With mask B holding the profession's chapter the PvP character may play.
  GcAccountTestReset();
  Masks(0x4, 0xFF);
  Add({u"Ada", 1, 2});
  Account({{}, 0, 4, u"Ada"});
  Open();
  const FrId text = Child(UI_CH_SELECT_CHAR_RESTRICT);
  EXPECT_TRUE(!text || UiKitOpacityTarget(text) == 0.0f);
}

TEST_F(UiChSelectTest, ButtonsFollowEnabledRestrictedAndSelected) {
  for (int bits = 0; bits < 8; ++bits) {
    const bool e = bits & 1, r = bits & 2, s = bits & 4;
    SCOPED_TRACE(testing::Message() << "e " << e << " r " << r << " s " << s);
    GcAccountTestReset();
    Masks(r ? 0 : 0x3, 0);
    Add({u"Ada"});
    Account({{{89, 1}}});
    Open();
    SelectName(s ? u"Ada" : nullptr);
    FrEnable(screen, e);
    const struct {
      int32_t id;
      int shown;  // -1: not checked
      bool enabled;
    } rows[] = {
        {UI_CH_SELECT_PLAY, s, e && !r && s},
        {UI_CH_SELECT_PLAY_NO_CHAR, !s, e && !r && s},
        {UI_CH_SELECT_CREATE, s, e && !r},
        {UI_CH_SELECT_CREATE_NO_CHAR, !s, e && !r},
        {UI_CH_SELECT_DELETE, -1, e && s},
        {UI_CH_SELECT_RENAME, -1, e && s},
        {UI_CH_SELECT_EDIT_ACCOUNT, -1, e},
        {UI_CH_SELECT_LOGOUT, -1, e},
        {UI_CH_SELECT_STATUS, -1, e && !r && s},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(row.id);
      if (row.shown >= 0) EXPECT_EQ(FrIsVisible(Child(row.id)) != 0, row.shown != 0);
      EXPECT_EQ(FrIsEnabled(Child(row.id)) != 0, row.enabled);
    }
    FrDestroy(screen);
  }
  // Every slot filled: no character can be created.
  GcAccountTestReset();
  Add({u"Ada"}), Add({u"Bea"});
  Account({});
  Open();
  EXPECT_FALSE(FrIsEnabled(Child(UI_CH_SELECT_CREATE)));
  EXPECT_FALSE(FrIsEnabled(Child(UI_CH_SELECT_CREATE_NO_CHAR)));
}

TEST_F(UiChSelectTest, HeaderStripAndTheInfoPanelsBackground) {
  Add({u"Ada"});
  Account({{}, 0, 4, u"Ada"});
  Open();
  Frame();
  HGrModel header = nullptr;
  for (HGrModel m : LayerModels(screen, 0))
    if (ShowsArt(m, UI_ART_CH_SELECT_HEADER)) header = m;
  ASSERT_NE(header, nullptr);
  const auto [headerLo, headerHi] = ChSelHeightRange(ModelVertices(header));
  EXPECT_NEAR(headerHi - headerLo, 64, 1) << "64 units across the top";
  Vec2 size = {};
  FrGetGeometry(screen, nullptr, &size, nullptr, nullptr);
  EXPECT_NEAR(headerHi, size.y, 1);

  const FrId info = Child(UI_CH_SELECT_INFO);
  ASSERT_NE(info, 0u);
  HGrModel back = nullptr;
  for (HGrModel m : LayerModels(info, 0))
    if (ShowsArt(m, UI_ART_CH_SELECT_INFO_BACK)) back = m;
  ASSERT_NE(back, nullptr);
  Vec2 infoSize = {};
  FrGetGeometry(info, nullptr, &infoSize, nullptr, nullptr);
  const auto [backLo, backHi] = ChSelHeightRange(ModelVertices(back));
  EXPECT_NEAR(backHi - backLo, infoSize.y + 36, 1) << "reaching 36 units below the panel";
}

}  // namespace
