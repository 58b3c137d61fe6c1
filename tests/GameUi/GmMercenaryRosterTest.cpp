// The mercenary roster: the slot count, selection of used and empty slots,
// the copy rule, store and dismiss with the typed-name gate, the chatter
// spinner, the preview's content and the swatches' turn.
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Panels/GmStylistApi.h"
#include "support/gameui/GmStylistKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Plays the part of the window's user: a test fills `peers` with account values, looks and names,
// opens the roster, sends notifications as if from its child controls, then compares the info
// text, the button states and the lines that `peers` and `dolls` recorded. The account values must
// be in place before OpenRoster, because the swatches are built from them. Texts are compared by
// string id, as in "93734{}". The two look words differ, so a recorded line tells whether the
// player's or the mercenary's look was used.
const uint32_t kGmRosterTestPlayerWord = GmStylistWord(2, 3, 4, 1, 0, 0, 5);
const uint32_t kGmRosterTestMercWord = GmStylistWord(1, 1, 1, 2, 0, 1, 1);

class GmMercenaryRosterTest : public GmStylistKit {
 protected:
  void SetUp() override {
    GmStylistKit::SetUp();
    peers.appearance = kGmRosterTestPlayerWord;
    // Eight is the most slots the window shows, so clearing eight records leaves no used slot
    // whatever count a test sets.
    for (uint32_t s = 0; s < 8; ++s) peers.Hero(s, 0, u"");
  }
  // Three slots: 0 empty, 1 Sage's copy, 2 empty.
  void ThreeSlots() {
    // The slot count is the sum of values 121, 120 and 119; with 120 left out this makes 2 + 1 =
    // 3.
    peers.itemValues[121] = 2;
    peers.itemValues[119] = 1;
    // The three trailing words come back in the preview test: 0x002A0101 splits into 0x0101 = 257
    // and 0x2A = 42 and, at index 0, gives "83 257 42 100". The zero word gives no line, and
    // 0x0202 = 514 at index 2 gives the line ending in 102.
    peers.Hero(1, kGmRosterTestMercWord, u"Sage", {0x002A0101, 0, 0x00000202});
  }
  bool Enabled(int32_t id) const { return FrIsEnabled(Kid(id)) != 0; }
  bool Shown(int32_t id) const { return FrIsVisible(Kid(id)) != 0; }
  // The slot number goes to the window unchecked, so a test can also choose one past the last
  // swatch.
  void Choose(uint32_t slot) { Notify(Kid(GM_ROSTER_PICKER), GM_STYLIST_NOTIFY_CHOSEN, slot); }
  void Click(int32_t id) { Notify(Kid(id), CTL_NOTIFY_BTN_CLICKED); }
  // Yields 0 while no dismiss dialog is open, so it doubles as the check for one. Fetch it after
  // Dismiss has been clicked.
  FrId Dialog() const { return Kid(GM_ROSTER_DIALOG); }
  void Type(const std::u16string& text) {
    const FrId edit = FrGetChild(Dialog(), GM_ROSTER_DLG_EDIT);
    CtlEditSetText(edit, text.c_str());
    // The change is announced after the text is set, so the window judges the new text when it
    // decides on the confirm button.
    Notify(edit, CTL_NOTIFY_EDIT_CHANGED);
  }
  // The 32 characters hold a prefix of up to 20, the 11 of " 0x" with eight digits, and the
  // terminator; snprintf cuts a longer prefix short.
  static std::string Hex(const char* prefix, uint32_t word) {
    char s[32];
    snprintf(s, sizeof s, "%s 0x%08x", prefix, word);
    return s;
  }
};

TEST_F(GmMercenaryRosterTest, NoUnlockedSlotSelectsNothingAndOffersNothing) {
  OpenRoster();
  EXPECT_EQ(SwatchCount(GM_ROSTER_PICKER), 0u);
  EXPECT_FALSE(Enabled(GM_ROSTER_STORE));
  EXPECT_FALSE(Enabled(GM_ROSTER_DISMISS));
  EXPECT_EQ(MlSource(Kid(GM_ROSTER_INFO)), "93734{}");
  // The notification goes straight to the window and so gets past the disabled button. The store
  // handler itself has to refuse, which the log line confirms.
  Click(GM_ROSTER_STORE);
  EXPECT_TRUE(peers.Take().empty());
  EXPECT_EQ(log.Count("no unlocked mercenary slot"), 1u);
}

TEST_F(GmMercenaryRosterTest, SlotCountSumsTheAccountValuesUpToEight) {
  struct Case {
    uint32_t a, b, c, swatches;
  };
  // The last case adds up to 5 + 3 + 2 = 10 and is held at 8.
  for (const Case& c : {Case{1, 0, 0, 1}, Case{2, 2, 2, 6}, Case{5, 3, 2, 8}}) {
    peers.itemValues = {{121, c.a}, {120, c.b}, {119, c.c}};
    OpenRoster();
    EXPECT_EQ(SwatchCount(GM_ROSTER_PICKER), c.swatches);
    FrDestroy(window);
  }
}

TEST_F(GmMercenaryRosterTest, UsedAndEmptySlotsOfferDismissOrStore) {
  ThreeSlots();
  OpenRoster();
  // Slot 0, empty, selected first.
  EXPECT_EQ(MlSource(Kid(GM_ROSTER_INFO)), "93734{}");
  EXPECT_TRUE(Enabled(GM_ROSTER_STORE));
  EXPECT_FALSE(Enabled(GM_ROSTER_DISMISS));
  EXPECT_TRUE(Shown(GM_ROSTER_CHATTER_SPIN));
  Choose(1);
  EXPECT_EQ(MlSource(Kid(GM_ROSTER_INFO)), "8{7:\"Sage\"}");
  EXPECT_FALSE(Enabled(GM_ROSTER_STORE));
  EXPECT_TRUE(Enabled(GM_ROSTER_DISMISS));
  EXPECT_FALSE(Shown(GM_ROSTER_CHATTER_SPIN));
  EXPECT_FALSE(Shown(GM_ROSTER_CHATTER));
  // Slot 1 left Store disabled, so finding it enabled shows that 3 really moved the selection:
  // with three slots it wraps to 0, an empty one.
  Choose(3);
  EXPECT_TRUE(Enabled(GM_ROSTER_STORE)) << "the slot count wraps to slot 0";
  peers.present[2] = false;
  Choose(2);
  EXPECT_EQ(MlSource(Kid(GM_ROSTER_INFO)), "93734{}") << "a slot without its hero record counts as empty";
  EXPECT_FALSE(Enabled(GM_ROSTER_DISMISS));
}

TEST_F(GmMercenaryRosterTest, StoreSendsTheChatterAndACopyCannotBeStoredTwice) {
  ThreeSlots();
  OpenRoster();
  // Two steps up from 0 make the chatter 2, which is sent one higher, as 3.
  Notify(Kid(GM_ROSTER_CHATTER_SPIN), 7);
  Notify(Kid(GM_ROSTER_CHATTER_SPIN), 7);
  Click(GM_ROSTER_STORE);
  EXPECT_EQ(peers.Take(), (Lines{Hex("store 0", kGmRosterTestPlayerWord) + " 3"})) << "the look word, chatter 2 + 1";
  EXPECT_EQ(MlSource(Kid(GM_ROSTER_INFO)), "8{7:\"Hero\"}") << "the slot is selected again, now used";
  // Slot 2 is still empty, but the player now has a copy in slot 0, so the info text changes from
  // 93734 to 93733 and Store stays disabled.
  Choose(2);
  EXPECT_EQ(MlSource(Kid(GM_ROSTER_INFO)), "93733{}");
  EXPECT_FALSE(Enabled(GM_ROSTER_STORE));
  Click(GM_ROSTER_STORE);
  EXPECT_TRUE(peers.Take().empty());
}

TEST_F(GmMercenaryRosterTest, ChatterSpinnerWrapsWithItsTexts) {
  ThreeSlots();
  OpenRoster();
  EXPECT_EQ(MlSource(Kid(GM_ROSTER_CHATTER)), "93735{}");
  Notify(Kid(GM_ROSTER_CHATTER_SPIN), 6);
  EXPECT_EQ(MlSource(Kid(GM_ROSTER_CHATTER)), "93911{}") << "below 0 is 13";
  Notify(Kid(GM_ROSTER_CHATTER_SPIN), 7);
  EXPECT_EQ(MlSource(Kid(GM_ROSTER_CHATTER)), "93735{}") << "above 13 is 0";
  // The ids rise by 16 up to index 9 (93879), but the last four are out of numeric order: 10 and
  // 11 take 93927 and 93943, while 12 and 13 take 93895 and 93911. A formula over the whole range
  // would therefore be wrong.
  const uint32_t texts[] = {93735, 93751, 93767, 93783, 93799, 93815, 93831, 93847, 93863, 93879,
                            93927, 93943, 93895, 93911};
  for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(GmRosterChatterText(i), texts[i]) << i;
}

TEST_F(GmMercenaryRosterTest, DismissWaitsForTheNormalisedName) {
  ThreeSlots();
  OpenRoster();
  Choose(1);
  Click(GM_ROSTER_DISMISS);
  ASSERT_TRUE(Dialog());
  const FrId confirm = FrGetChild(Dialog(), GM_ROSTER_DLG_CONFIRM);
  struct Case {
    const char16_t* typed;
    bool enabled;
  };
  // Case and outer spaces don't count, but the whole name must match: one letter short or one too
  // many keeps the button disabled. The list ends on a matching name because the click below needs
  // the button enabled.
  for (const Case& c : {Case{u"", false}, Case{u"Sag", false}, Case{u"Sagee", false}, Case{u"sage", true},
                        Case{u"  SAGE ", true}, Case{u"Sage", true}}) {
    Type(c.typed);
    EXPECT_EQ(FrIsEnabled(confirm) != 0, c.enabled) << std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed));
  }
  Notify(confirm, CTL_NOTIFY_BTN_CLICKED);
  Frame();
  EXPECT_EQ(peers.Take(), (Lines{"dismiss 1"}));
  EXPECT_FALSE(Dialog());
  EXPECT_EQ(MlSource(Kid(GM_ROSTER_INFO)), "93734{}") << "slot 1 selected again, now empty";
  EXPECT_TRUE(Enabled(GM_ROSTER_STORE));
}

TEST_F(GmMercenaryRosterTest, TheDismissEditTakesWhatIsTyped) {
  ThreeSlots();
  OpenRoster();
  Choose(1);
  Click(GM_ROSTER_DISMISS);
  Frame();
  EXPECT_TRUE(FrHasFocus(FrGetChild(Dialog(), GM_ROSTER_DLG_EDIT))) << "the edit takes the focus";
  // A key, its character, its release: as the platform delivers typing.
  for (char16_t c : std::u16string(u"sage")) {
    // The same key code serves for all four letters; the text comes from the character sent
    // between press and release.
    input().KeyDown(0x1F);
    Char(c);
    input().KeyUp(0x1F);
  }
  Frame();
  EXPECT_TRUE(FrIsEnabled(FrGetChild(Dialog(), GM_ROSTER_DLG_CONFIRM)));
}

TEST_F(GmMercenaryRosterTest, CancelledDismissKeepsTheMercenary) {
  ThreeSlots();
  OpenRoster();
  Choose(1);
  Click(GM_ROSTER_DISMISS);
  // With the full name typed, the gate is open, so the empty record below is due to Cancel and not
  // to a missing name.
  Type(u"Sage");
  Notify(FrGetChild(Dialog(), GM_ROSTER_DLG_CANCEL), CTL_NOTIFY_BTN_CLICKED);
  Frame();
  EXPECT_FALSE(Dialog());
  EXPECT_TRUE(peers.Take().empty());
}

TEST_F(GmMercenaryRosterTest, PreviewShowsTheMercenaryOrThePlayer) {
  ThreeSlots();
  // Item values of 10 + slot make the slot readable in the lines: "76 12 2 0" is item 12 in slot
  // 2.
  for (uint32_t s = 0; s < 9; ++s) peers.items[s] = 10 + s;
  peers.displayFlags = 0x10;
  OpenRoster();
  const FrId preview = Kid(GM_ROSTER_PREVIEW);
  // Taking the opening lines here empties the record, so the later comparisons can demand the
  // exact list for one selection.
  Lines first = dolls.Take(preview);
  EXPECT_NE(std::find(first.begin(), first.end(), "77 1 1 6"), first.end());
  EXPECT_NE(std::find(first.begin(), first.end(), "82 6 1"), first.end());
  Choose(1);
  // A mercenary gets item 0 in slots 0 to 8, which clears what the player's preview had put there,
  // and then its own "83" lines.
  EXPECT_EQ(dolls.Take(preview),
            (Lines{"74 0", Hex("71", kGmRosterTestMercWord), "76 0 0 0", "76 0 1 0", "76 0 2 0", "76 0 3 0", "76 0 4 0",
                   "76 0 5 0", "76 0 6 0", "76 0 7 0", "76 0 8 0", "83 257 42 100", "83 514 43 102", "78 0.00"}));
  Choose(2);
  // Back on an empty slot the player is shown with items in slots 2 to 7. Items 10 and 11 in slots
  // 0 and 1 are not passed on.
  EXPECT_EQ(dolls.Take(preview), (Lines{"74 0", Hex("71", kGmRosterTestPlayerWord), "76 12 2 0", "76 13 3 0",
                                        "76 14 4 0", "76 15 5 0", "76 16 6 0", "76 17 7 0", "78 0.00"}))
      << "slot 7 with display flag 0x10, slot 8 only with 0x40";
}

TEST_F(GmMercenaryRosterTest, OnlyUsedSwatchesTurn) {
  ThreeSlots();
  OpenRoster();
  const Lines used = dolls.Take(Swatch(GM_ROSTER_PICKER, 1));
  EXPECT_NE(std::find(used.begin(), used.end(), "77 0 0 0"), used.end());
  EXPECT_NE(std::find(used.begin(), used.end(), Hex("71", kGmRosterTestMercWord)), used.end());
  EXPECT_NE(std::find(used.begin(), used.end(), "82 0 1"), used.end());
  const Lines empty = dolls.Take(Swatch(GM_ROSTER_PICKER, 2));
  // An empty slot still has a swatch with a doll, given look word 0; what sets it apart on screen
  // is the opacity checked below.
  EXPECT_NE(std::find(empty.begin(), empty.end(), "71 0x00000000"), empty.end());
  Run(1.1f);
  EXPECT_FLOAT_EQ(dolls.Opacity(Swatch(GM_ROSTER_PICKER, 1)), 1);
  EXPECT_FLOAT_EQ(dolls.Opacity(Swatch(GM_ROSTER_PICKER, 2)), 0);
}

}  // namespace
