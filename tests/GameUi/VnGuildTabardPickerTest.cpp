// The tabard designer's pickers on a host frame that records their
// notifications: the random picks against the generator's sequence, the
// design words each writes and reads (the crossed colour words), the
// pattern's wrap rules, the colour slots' radio group, palette and slider,
// the emblem selection, its press and the strip's first scroll.
#include "Base/rtl/RandomApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Game/Controls/GmCtlColorPickApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "support/gameui/GmVendorKit.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Notification codes that reached the host, in arrival order. A global outlives each test's
// fixture, so SetUp empties it, and Make empties it again once a picker stands.
std::vector<uint32_t> g_vnTabNotes;

// Notes the code of a child's notification and then passes the message on, so the host still
// behaves as an ordinary frame. A notification without a record is passed on unrecorded.
uint32_t VnTabHostProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CHILD_NOTIFY)
    if (const auto* n = reinterpret_cast<const FrNotifyRec*>(p1)) g_vnTabNotes.push_back(n->code);
  return FrCallNextProc(msg, p1, p2);
}

using Words = std::array<uint32_t, 7>;

// A test makes a picker under the host with Make, drives it by messages, presses or clicks, and
// reads the outcome back through Write and the small state helpers rather than from the picker's
// own data.
class VnGuildTabardPickerTest : public GmVendorKit {
 protected:
  void SetUp() override {
    GuCliInstallFactory();
    GmVendorKit::SetUp();
    g_vnTabNotes.clear();
    // The host hangs under the view's frame, so the base SetUp has to run before this.
    host_ = FrCreate(view().frame(), 0, 900, VnTabHostProc, 0, nullptr);
    FrSetRect(host_, Vec2{10, 10}, Vec2{600, 400});
  }
  void TearDown() override {
    // The host goes before the base class tears down what it hangs under. A host already destroyed
    // is skipped.
    if (host_ && FrExists(host_)) FrDestroy(host_);
    GmVendorKit::TearDown();
  }
  // Creates a picker from `design`, or from its own defaults when that is null. The creation
  // parameter points at a local that is gone once Make returns, so the address is good only during
  // FrCreate. Notes raised by creating or sizing the picker are dropped at the end, so a test
  // counts just what follows.
  FrId Make(FrProc proc, const Words* design) {
    VnGuildTabardDesign d{};
    if (design) std::copy(design->begin(), design->end(), d.words);
    const FrId picker = FrCreate(host_, 0, 1, proc, design ? reinterpret_cast<uintptr_t>(&d) : 0, nullptr);
    FrSetRect(picker, Vec2{0, 0}, Vec2{600, 400});
    g_vnTabNotes.clear();
    return picker;
  }
  // The words the picker writes over `start`.
  static Words Write(FrId picker, Words start = {}) {
    // A word the picker does not own comes back as it was in `start`, so a caller that fills
    // `start` with a marker can tell an untouched word from one written as 0.
    VnGuildTabardDesign d{};
    std::copy(start.begin(), start.end(), d.words);
    FrSendMsg(picker, VN_TABARD_MSG_WRITE, 0, reinterpret_cast<uintptr_t>(&d));
    Words out;
    std::copy(d.words, d.words + 7, out.begin());
    return out;
  }
  // Loads a design into a picker that already exists. The address travels in the first message
  // parameter here, while Write passes it in the second.
  static void Read(FrId picker, const Words& w) {
    VnGuildTabardDesign d{};
    std::copy(w.begin(), w.end(), d.words);
    FrSendMsg(picker, VN_TABARD_MSG_READ, reinterpret_cast<uintptr_t>(&d), 0);
  }
  // The colour picker's current slot and {index, brightness} of slots 0-2.
  static std::array<uint32_t, 7> Colours(FrId picker) {
    // Element 0 is the current slot; slot n has its index at 1 + 2n and its brightness at 2 + 2n,
    // so slot 1 is at 3 and 4.
    std::array<uint32_t, 7> s{};
    FrSendMsg(picker, VN_TABARD_COLOR_MSG_STATE, 0, reinterpret_cast<uintptr_t>(s.data()));
    return s;
  }
  static int32_t Slider(FrId picker) {
    // The answer comes back through the pointer. A start of -1 lies outside the brightness range,
    // so a slider that does not answer cannot pass for one at 0.
    int32_t v = -1;
    FrSendMsg(FrGetChild(picker, VN_TABARD_COLOR_CHILD_BRIGHTNESS), 72, reinterpret_cast<uintptr_t>(&v), 0);
    return v;
  }
  // The signed cast lets a palette with nothing chosen compare as -1.
  static int32_t Palette(FrId picker) {
    return int32_t(CtlGetMsg(FrGetChild(picker, VN_TABARD_COLOR_CHILD_PALETTE), GM_COLORPICK_GET_SELECTED, 0, 99));
  }
  static bool Checked(FrId picker, int32_t id) { return CtlGetMsg72(FrGetChild(picker, id)) != 0; }
  // Takes the selection from word 5 of a design the picker writes, so this also exercises the
  // write path.
  static int32_t Emblem(FrId picker) { return int32_t(Write(picker)[5]); }
  static FrId EmblemView(FrId picker) { return FrGetChild(picker, VN_TABARD_EMBLEM_CHILD_VIEW); }
  static FrId EmblemEntry(FrId picker, int32_t k) {
    return CtlFrameListGetItem(CtlViewGetContent(EmblemView(picker)), k);
  }
  // `count` draws of the generator after seeding it.
  static std::vector<uint32_t> Draws(uint32_t count) {
    // Seeding before and after the loop rewinds the generator: the picker's draws then repeat the
    // returned values. Any draw in between would shift the sequence, so call this after Make and
    // just before the random message.
    RandSeed(7, 11);
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(RandUint());
    RandSeed(7, 11);
    return out;
  }

  FrId host_ = 0;
};

TEST_F(VnGuildTabardPickerTest, RandomPicksFollowTheGeneratorsSequence) {
  {
    SCOPED_TRACE("colour: brightness then index, slots 0, 1, 2");
    const FrId colour = Make(VnGuildTabardColorProc, nullptr);
    const std::vector<uint32_t> r = Draws(6);
    FrSendMsg(colour, VN_TABARD_MSG_RANDOM, 0, 0);
    const auto s = Colours(colour);
    // Slot 1 stays current through the pick. Brightness is drawn first, so slot 0 packs r[1] as
    // index and r[0] as brightness, and slot 1 takes r[3] and r[2], which the slider and palette
    // must then show.
    EXPECT_EQ(s, (std::array<uint32_t, 7>{1, r[1] & 15, r[0] & 15, r[3] & 15, r[2] & 15, r[5] & 15, r[4] & 15}));
    EXPECT_EQ(Slider(colour), int32_t(r[2] & 15)) << "the slider shows the current slot";
    EXPECT_EQ(Palette(colour), int32_t(r[3] & 15));
    EXPECT_TRUE(g_vnTabNotes.empty()) << "a random pick is not the player's change";
    FrDestroy(colour);
  }
  {
    SCOPED_TRACE("pattern: mod 9, then mod 32");
    const FrId pattern = Make(VnGuildTabardPatternProc, nullptr);
    const std::vector<uint32_t> r = Draws(2);
    FrSendMsg(pattern, VN_TABARD_MSG_RANDOM, 0, 0);
    const Words w = Write(pattern);
    EXPECT_EQ(w[3], r[0] % 9);
    EXPECT_EQ(w[4], r[1] % 32);
    FrDestroy(pattern);
  }
  {
    SCOPED_TRACE("emblem: mod 172, never the current one");
    const FrId emblem = Make(VnGuildTabardEmblemProc, nullptr);
    const std::vector<uint32_t> r = Draws(1);
    FrSendMsg(emblem, VN_TABARD_MSG_RANDOM, 0, 0);
    const uint32_t k = r[0] % 172;
    // A new picker has emblem 0 selected, so a draw of 0 has to move on to 1.
    EXPECT_EQ(uint32_t(Emblem(emblem)), k == 0 ? 1 : k);
    // With the generator's next draw made to land on the selection.
    const uint32_t next = Draws(1)[0] % 172;
    // The same seed gives the same draw again, so selecting that value first forces the collision.
    // The pick then steps one further: a draw of 50 over a selection of 50 gives 51.
    Read(emblem, Words{0, 0, 0, 0, 0, next, 0});
    RandSeed(7, 11);
    FrSendMsg(emblem, VN_TABARD_MSG_RANDOM, 0, 0);
    EXPECT_EQ(uint32_t(Emblem(emblem)), (next + 1) % 172);
    FrDestroy(emblem);
  }
}

TEST_F(VnGuildTabardPickerTest, ALastEmblemDrawnOverTheLastSelectionWrapsToTheFirst) {
  const FrId emblem = Make(VnGuildTabardEmblemProc, nullptr);
  Read(emblem, Words{0, 0, 0, 0, 0, 171, 0});
  // A seed whose first draw is 171 mod 172.
  uint32_t seed = 1;
  for (;; ++seed) {
    RandSeed(seed, 3);
    if (RandUint() % 172 == 171) break;
    ASSERT_LT(seed, 200000u);
  }
  RandSeed(seed, 3);
  FrSendMsg(emblem, VN_TABARD_MSG_RANDOM, 0, 0);
  EXPECT_EQ(Emblem(emblem), 0);
}

// Every word round-trips through read then write; colour slot 1 (emblem)
// lives in word 2 and slot 2 (pattern) in word 1.
TEST_F(VnGuildTabardPickerTest, ReadThenWriteKeepsEveryWordAndTheCrossedColours) {
  // A colour word is index * 16 + brightness: 0x3A is index 3 at brightness 10. The three colours
  // differ in both halves, so a swapped slot or a swapped half shows.
  const Words design{0x3A, 0x5C, 0x7E, 6, 29, 140, 0};
  const FrId colour = Make(VnGuildTabardColorProc, nullptr);
  Read(colour, design);
  const auto s = Colours(colour);
  EXPECT_EQ(s[1] * 16 + s[2], 0x3Au) << "slot 0 from word 0";
  EXPECT_EQ(s[3] * 16 + s[4], 0x7Eu) << "slot 1 (emblem) from word 2";
  EXPECT_EQ(s[5] * 16 + s[6], 0x5Cu) << "slot 2 (pattern) from word 1";
  const Words fromColour = Write(colour, Words{1, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(fromColour, (Words{0x3A, 0x5C, 0x7E, 1, 1, 1, 1})) << "only words 0-2";

  const FrId pattern = Make(VnGuildTabardPatternProc, nullptr);
  Read(pattern, design);
  // The 9 in word 6 shows that the pattern picker overwrites that word, here with 0, instead of
  // leaving it alone.
  EXPECT_EQ(Write(pattern, Words{1, 1, 1, 1, 1, 1, 9}), (Words{1, 1, 1, 6, 29, 1, 0}))
      << "words 3 and 4; word 6 is 0 without a guild";

  // This picker gets the design at creation instead of through Read, so both ways in are covered.
  const FrId emblem = Make(VnGuildTabardEmblemProc, &design);
  EXPECT_EQ(Emblem(emblem), 140);
  EXPECT_EQ(Write(emblem, Words{1, 1, 1, 1, 1, 1, 1}), (Words{1, 1, 1, 1, 1, 140, 1}));
  EXPECT_TRUE(g_vnTabNotes.empty());
}

TEST_F(VnGuildTabardPickerTest, ThePatternCarriesWordSixFromThePlayersGuild) {
  // Fields 7 to 13 carry design words 0 to 6, so the 77 in field 13 is word 6; it differs from the
  // other words, so a wrong field would show. The key must match the one in the membership message
  // below.
  Send(292, {{1, "1"}, {2, "hex:11111111111111111111111111111111"}, {3, "\"Quill Keepers\""}, {4, "\"QK\""},
             {5, "40"}, {6, "0"}, {7, "1"}, {8, "2"}, {9, "3"}, {10, "4"}, {11, "5"}, {12, "6"}, {13, "77"},
             {14, "1"}, {15, "10"}, {16, "0"}, {17, "12"}, {18, "13"}, {19, "0"}});
  Send(283, {{1, "1"}, {2, "hex:11111111111111111111111111111111"}, {3, "4"}});
  Send(287);
  // Without a guild word 6 is written as 0, so this confirms the setup before the picker is
  // tested.
  ASSERT_EQ(GuCliGetPlayerGuildIndex(), 1u);
  const FrId pattern = Make(VnGuildTabardPatternProc, nullptr);
  EXPECT_EQ(Write(pattern)[6], 77u);
}

TEST_F(VnGuildTabardPickerTest, ArrowsStepTheVariantAndWrapThePattern) {
  struct Case {
    const char* name;
    uint32_t pattern, variant;
    int32_t button;
    uint32_t wantPattern, wantVariant;
  };
  // The small arrows step pattern * 32 + variant as one number modulo 288. Right from (2, 31) goes
  // from 95 to 96, which is (3, 0), and left from (0, 0) wraps to 287, which is (8, 31). The large
  // arrows step the pattern modulo 9 and leave the variant.
  const Case cases[] = {
      {"left from (0, 0)", 0, 0, VN_TABARD_PATTERN_CHILD_LEFT, 8, 31},
      {"left within a pattern", 3, 5, VN_TABARD_PATTERN_CHILD_LEFT, 3, 4},
      {"right from (8, 31)", 8, 31, VN_TABARD_PATTERN_CHILD_RIGHT, 0, 0},
      {"right from variant 31", 2, 31, VN_TABARD_PATTERN_CHILD_RIGHT, 3, 0},
      {"right within a pattern", 2, 7, VN_TABARD_PATTERN_CHILD_RIGHT, 2, 8},
      {"large left keeps the variant", 0, 17, VN_TABARD_PATTERN_CHILD_LEFT_LARGE, 8, 17},
      {"large right keeps the variant", 8, 17, VN_TABARD_PATTERN_CHILD_RIGHT_LARGE, 0, 17},
  };
  const FrId pattern = Make(VnGuildTabardPatternProc, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read(pattern, Words{0, 0, 0, c.pattern, c.variant, 0, 0});
    // Cleared after Read, so the expected single note can come only from the press.
    g_vnTabNotes.clear();
    Press(pattern, c.button);
    const Words w = Write(pattern);
    EXPECT_EQ(w[3], c.wantPattern);
    EXPECT_EQ(w[4], c.wantVariant);
    EXPECT_EQ(g_vnTabNotes, std::vector<uint32_t>{VN_TABARD_NOTIFY_CHANGED});
  }
}

TEST_F(VnGuildTabardPickerTest, TheColourSlotsAreOneRadioGroupOverOnePaletteAndSlider) {
  const FrId colour = Make(VnGuildTabardColorProc, nullptr);
  // Without a design: every slot index 0 at brightness 8, nothing chosen.
  EXPECT_EQ(Colours(colour), (std::array<uint32_t, 7>{1, 0, 8, 0, 8, 0, 8}));
  EXPECT_EQ(Slider(colour), 8);
  // Nothing is chosen in the palette although the slot's index is 0; the two are told apart until
  // a slot is pressed.
  EXPECT_EQ(Palette(colour), -1);
  EXPECT_TRUE(Checked(colour, VN_TABARD_COLOR_CHILD_EMBLEM));

  // A palette choice changes the current slot only and is the player's change.
  FrSendMsg(FrGetChild(colour, VN_TABARD_COLOR_CHILD_PALETTE), GM_COLORPICK_SELECT, 5, 0);
  EXPECT_EQ(Colours(colour), (std::array<uint32_t, 7>{1, 0, 8, 5, 8, 0, 8}));
  EXPECT_EQ(g_vnTabNotes, std::vector<uint32_t>{VN_TABARD_NOTIFY_CHANGED});

  // The slider moves the current slot's brightness.
  g_vnTabNotes.clear();
  // The notification is raised in the slider's name with the value 3, so the test covers the
  // picker's response and not the dragging.
  FrNotifyParent(FrGetChild(colour, VN_TABARD_COLOR_CHILD_BRIGHTNESS), CTL_NOTIFY_SLIDER_CHANGED, 3, 0);
  EXPECT_EQ(Colours(colour), (std::array<uint32_t, 7>{1, 0, 8, 5, 3, 0, 8}));
  EXPECT_EQ(g_vnTabNotes, std::vector<uint32_t>{VN_TABARD_NOTIFY_CHANGED});

  // Another slot: its button alone checked, its brightness on the slider, its colour chosen.
  Press(colour, VN_TABARD_COLOR_CHILD_BACKGROUND);
  EXPECT_EQ(Colours(colour)[0], 0u);
  EXPECT_TRUE(Checked(colour, VN_TABARD_COLOR_CHILD_BACKGROUND));
  EXPECT_FALSE(Checked(colour, VN_TABARD_COLOR_CHILD_EMBLEM));
  EXPECT_FALSE(Checked(colour, VN_TABARD_COLOR_CHILD_PATTERN));
  EXPECT_EQ(Slider(colour), 8);
  // Pressing a slot selects its index in the palette, so index 0 now shows as a choice.
  EXPECT_EQ(Palette(colour), 0);
  Press(colour, VN_TABARD_COLOR_CHILD_EMBLEM);
  EXPECT_EQ(Slider(colour), 3);
  EXPECT_EQ(Palette(colour), 5);
  // Slot 1 was changed to index 5 at brightness 3 and lands in word 2 as 83. The untouched slots 0
  // and 2 pack index 0 at brightness 8, giving 8 in words 0 and 1.
  EXPECT_EQ(Write(colour), (Words{8, 8, 5 * 16 + 3, 0, 0, 0, 0}));
}

// Words the server sent out of range never reach the colour unpacking or
// the lists' ends: each is taken as 0, with a log line.
TEST_F(VnGuildTabardPickerTest, WordsOutOfRangeAreTakenAsZero) {
  // The bad words are 300 (past 255), 9 (patterns end at 8), 32 (variants end at 31) and 200
  // (emblems end at 171). The valid 0x21 and 0x43 must pass unchanged beside them.
  const Words design{300, 0x21, 0x43, 9, 32, 200, 0};
  const FrId colour = Make(VnGuildTabardColorProc, &design);
  EXPECT_EQ(Write(colour), (Words{0, 0x21, 0x43, 0, 0, 0, 0}));
  const FrId pattern = Make(VnGuildTabardPatternProc, &design);
  EXPECT_EQ(Write(pattern)[3], 0u);
  EXPECT_EQ(Write(pattern)[4], 0u);
  const FrId emblem = Make(VnGuildTabardEmblemProc, &design);
  EXPECT_EQ(Emblem(emblem), 0);
  size_t lines = 0;
  for (const std::string& line : log.Lines()) lines += line.find("out of range") != std::string::npos;
  // The three pickers receive the same design, so four lines also means that none of them logs a
  // word belonging to another.
  EXPECT_EQ(lines, 4u) << "one line for each word";
}

TEST_F(VnGuildTabardPickerTest, PressingAnEntrySelectsIt) {
  const FrId emblem = Make(VnGuildTabardEmblemProc, nullptr);
  FrSetRect(emblem, Vec2{0, 0}, Vec2{600, 150});
  // Lays the strip out first, since the clicks are aimed at the entries' rectangles.
  Frame();
  auto centre = [&](int32_t k) {
    const FrRect r = GmInputDriver::RootRect(EmblemEntry(emblem, k));
    return Vec2{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
  };
  input().Click(FrButtonRight, centre(3));
  Frame();
  EXPECT_EQ(Emblem(emblem), 0) << "another button chooses nothing";
  EXPECT_TRUE(g_vnTabNotes.empty());
  // Entry 88 is in the second row, third from the left (88 - 86 = 2), so both rows are hit, and
  // the last press returns to the first row.
  for (int32_t k : {3, 88, 4}) {
    SCOPED_TRACE(k);
    g_vnTabNotes.clear();
    input().Click(FrButtonLeft, centre(k));
    Frame();
    EXPECT_EQ(Emblem(emblem), k);
    EXPECT_EQ(g_vnTabNotes, std::vector<uint32_t>{VN_TABARD_NOTIFY_CHANGED});
  }
}

TEST_F(VnGuildTabardPickerTest, TheStripScrollsToTheSelectionOnceTheViewKnowsItsRange) {
  const Words design{0, 0, 0, 0, 0, 120, 0};
  const FrId emblem = Make(VnGuildTabardEmblemProc, &design);
  FrSetRect(emblem, Vec2{0, 0}, Vec2{400, 150});
  const FrId view = EmblemView(emblem);
  EXPECT_EQ(CtlViewGetScrollH(view).maximum, 0) << "not laid out yet";
  EXPECT_EQ(CtlViewGetScrollH(view).position, 0);
  // The scroll happens some frames after creation, so this runs frames until the position leaves
  // 0, giving up after 20.
  for (int i = 0; i < 20 && CtlViewGetScrollH(view).position == 0; ++i) Frame(50);
  const CtlScrollState h = CtlViewGetScrollH(view);
  // With a maximum of 0 the comparison below would hold for a strip that never scrolled. The
  // wanted offset is 34 * 64 = 2176, cut to the maximum if the view cannot scroll that far.
  ASSERT_GT(h.maximum, 0);
  // Entry 120 is in the second row, at (120 - 86) x 64 from the left.
  EXPECT_EQ(h.position, std::min(h.maximum, (120 - 86) * 64));
}

// Entries compose their cell as they paint, so a quiet frame must paint none
// of them: only the entry whose highlight changed paints again.
std::vector<int32_t> g_vnTabPainted;
// Records the child id of a painting entry, which equals its place in the strip, and passes the
// message on so that the entry still paints.
uint32_t VnTabPaintSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS) g_vnTabPainted.push_back(FrGetChildId(msg->frameId));
  return FrCallNextProc(msg, p1, p2);
}

TEST_F(VnGuildTabardPickerTest, AQuietFrameComposesNoEntryAndAHighlightOnlyItsOwn) {
  const FrId emblem = Make(VnGuildTabardEmblemProc, nullptr);
  FrSetRect(emblem, Vec2{0, 0}, Vec2{600, 150});
  // Watching the neighbours 2 and 4 as well shows whether a highlight on 3 makes them paint.
  for (int32_t k : {2, 3, 4}) FrAddHandler(EmblemEntry(emblem, k), VnTabPaintSpy, 0);
  // Two frames let the first layout and painting settle before the record is cleared.
  Frame();
  Frame();
  g_vnTabPainted.clear();
  Frame();
  EXPECT_TRUE(g_vnTabPainted.empty()) << "nothing changed";
  // Sent straight to the entry, so the picker's selection is not involved.
  FrSendMsg(EmblemEntry(emblem, 3), VN_TABARD_ENTRY_MSG_HIGHLIGHT, 1, 0);
  Frame();
  EXPECT_EQ(g_vnTabPainted, std::vector<int32_t>{3});
  g_vnTabPainted.clear();
  Frame();
  EXPECT_TRUE(g_vnTabPainted.empty());
}

}  // namespace
