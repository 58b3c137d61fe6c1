// The character cards: the background by region, the strip under the row,
// the slot messages and the relayed choice, and the ring of portrait targets
// with the order of its render calls.
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiCardSelectApi.h"
#include "Ui/UiChModelApi.h"
#include "Ui/UiChSelectorApi.h"
#include "Ui/UiChSummaryApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A character entry named `name` whose summary puts it on `map`.
GcCharacterEntry UiChSelTestEntry(const std::u16string& name, uint32_t map) {
  GcCharacterEntry e = {};
  // At most 19 characters are copied and no terminator comes with them. The zeroed entry supplies
  // it, so a longer name is cut at 19.
  std::memcpy(e.name, name.data(), 2 * std::min<size_t>(name.size(), 19));
  UiChSummary s;
  UiChSummaryInit(&s);
  s.map = map;
  Array<uint8_t> bytes;
  UiChSummaryEncode(s, &bytes);
  // The encoded bytes and their count travel together, because the decoder goes by appearanceSize
  // to know how much of the field is meant.
  std::memcpy(e.appearance, bytes.Data(), bytes.Count());
  e.appearanceSize = bytes.Count();
  return e;
}

// The first map whose region word is `word`, or 877 when none.
uint32_t UiChSelTestMapOfWord(uint32_t word) {
  // The lowest matching map wins. 877 lies one past the last index searched, so callers tell
  // "none" by comparing with 876.
  for (uint32_t m = 0; m <= 876; ++m)
    if (ConstGetMission(m)->words[MISSION_W_ZONE_SUBKIND] == word) return m;
  return 877;
}

std::vector<std::string> g_chSelCalls;
uint32_t g_chSelFailAt = 0;  // the target (1-based) whose end of scene fails; 0 none
// Targets made so far; it is compared with g_chSelFailAt, so it has to restart from 0 for each
// test.
uint32_t g_chSelMade = 0;
// The target last set, null for the default one. It lets the end of scene fail only while a made
// target is current.
HGrTexture g_chSelCurrent = nullptr;

// The texture is really created, so the selector holds genuine handles; only the counting and the
// record are added. The count goes up first, so during the third target's trial g_chSelMade is
// already 3.
HGrTexture UiChSelTestCreate(ImgSize size, int alpha) {
  ++g_chSelMade;
  g_chSelCalls.push_back("create");
  return GrTextureCreateTarget(size, alpha);
}
void UiChSelTestTarget(HGrDevice, HGrTexture t, int) {
  g_chSelCurrent = t;
  g_chSelCalls.push_back(t ? "target" : "default");
}
// Returns 0 for failure. With g_chSelFailAt at 3, the end of scene fails while the third target is
// current, but the one after the switch back to the default target succeeds, since the current
// target is then null.
int UiChSelTestEnd(HGrDevice) {
  g_chSelCalls.push_back("end");
  return !(g_chSelFailAt && g_chSelMade == g_chSelFailAt && g_chSelCurrent);
}
void UiChSelTestClear(HGrDevice, uint32_t flags, const uint32_t*) {
  g_chSelCalls.push_back("clear " + std::to_string(flags));
}
void UiChSelTestRender(HGrDevice, uint32_t count, const HGrModel*, uint32_t) {
  g_chSelCalls.push_back("render " + std::to_string(count));
}

class UiChSelectorTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    XqInstallThrowingAssertHook();
    // The real table is kept before it is replaced, so that TearDown can put it back for later
    // tests.
    saved = g_uiChSelectorCalls;
    g_uiChSelectorCalls = {UiChSelTestCreate, UiChSelTestTarget, UiChSelTestEnd, UiChSelTestClear,
                           UiChSelTestRender};
    g_chSelCalls.clear();
    g_chSelFailAt = g_chSelMade = 0;
    g_chSelCurrent = nullptr;
    // The features must be set before Make, because the selector decides on creation whether to
    // make its ring. A test wanting other features calls Features again first.
    Features(UI_CH_SELECTOR_RENDER_TARGETS);
  }
  void TearDown() override {
    // The selector goes and one more frame runs while the recording calls are still installed.
    // Only then is the real table restored, so nothing done on destruction reaches the device
    // through it.
    if (selector) FrDestroy(selector);
    Frame();
    g_uiChSelectorCalls = saved;
    UiKit::TearDown();
  }
  // The mode is passed back as it was read, so only the option changes.
  void Features(uint32_t features) { GrDeviceSetOption(device, GrDeviceGetMode(device), 19, features); }
  FrId Make() {
    selector = FrCreate(host, 0, 21, UiChSelectorProc, 0, u"Selector");
    // The row needs a size before the frame runs, as the width settles which cards are on screen.
    FrSetRect(selector, {0, 0}, {1200, 900});
    Frame();
    return selector;
  }
  // A null entry adds an empty slot. The message carries the address of a local record, which is
  // valid only during the send.
  void Add(const GcCharacterEntry* e) {
    UiChSelectorAddRec rec = {e, nullptr};
    FrSendMsg(selector, UI_CH_SELECTOR_MSG_ADD, uintptr_t(&rec), 0);
  }
  // Starting from -2 tells a message nobody answered from the answer -1, which means no card is
  // selected.
  int32_t Selected() {
    int32_t s = -2;
    FrSendMsg(selector, UI_CH_SELECTOR_MSG_SELECTED, uintptr_t(&s), 0);
    return s;
  }
  UiCardSelect& Cards() { return *UiCardSelectOf(FrGetChild(selector, 0)); }
  HGrModel FaceOf(uint32_t i) { return Cards().cards[i]->face; }

  UiChSelectorCalls saved = {};
  FrId selector = 0;
};

TEST(UiChSelectorBackgroundTest, RegionsPickTheirFiles) {
  // Regions 0 to 21 have a file each; 22 to 26 share the files 13, 20, 11, 0 and 0.
  const uint32_t files[UI_CH_SELECTOR_REGIONS] = {
      UI_ART_CH_SELECTOR_BACK_00, UI_ART_CH_SELECTOR_BACK_01, UI_ART_CH_SELECTOR_BACK_02,
      UI_ART_CH_SELECTOR_BACK_03, UI_ART_CH_SELECTOR_BACK_04, UI_ART_CH_SELECTOR_BACK_05,
      UI_ART_CH_SELECTOR_BACK_06, UI_ART_CH_SELECTOR_BACK_07, UI_ART_CH_SELECTOR_BACK_08,
      UI_ART_CH_SELECTOR_BACK_09, UI_ART_CH_SELECTOR_BACK_10, UI_ART_CH_SELECTOR_BACK_11,
      UI_ART_CH_SELECTOR_BACK_12, UI_ART_CH_SELECTOR_BACK_13, UI_ART_CH_SELECTOR_BACK_14,
      UI_ART_CH_SELECTOR_BACK_15, UI_ART_CH_SELECTOR_BACK_16, UI_ART_CH_SELECTOR_BACK_17,
      UI_ART_CH_SELECTOR_BACK_18, UI_ART_CH_SELECTOR_BACK_19, UI_ART_CH_SELECTOR_BACK_20,
      UI_ART_CH_SELECTOR_BACK_21, UI_ART_CH_SELECTOR_BACK_13, UI_ART_CH_SELECTOR_BACK_20,
      UI_ART_CH_SELECTOR_BACK_11, UI_ART_CH_SELECTOR_BACK_00, UI_ART_CH_SELECTOR_BACK_00};
  for (uint32_t r = 0; r < UI_CH_SELECTOR_REGIONS; ++r) EXPECT_EQ(UiChSelectorBackgroundFile(r), files[r]) << r;
  // The region of an entry: its map's word; 7 for word 27, map 877 or a summary that does not decode.
  struct Case {
    const char* name;
    GcCharacterEntry entry;
    uint32_t region;
  };
  const uint32_t map5 = UiChSelTestMapOfWord(5), map27 = UiChSelTestMapOfWord(27);
  // Without a map of word 5 the search gives 877, and the first case would meet the fallback
  // region instead of the table.
  ASSERT_LE(map5, 876u);
  GcCharacterEntry broken = UiChSelTestEntry(u"Broken", map5);
  // The bytes still describe a map of region 5, so an answer of 7 can only come from the failed
  // decoding.
  broken.appearanceSize = 0xFFFFFFF0;
  std::vector<Case> cases = {
      {"word 5", UiChSelTestEntry(u"Five", map5), 5},
      {"map 877", UiChSelTestEntry(u"Far", 877), 7},
      {"undecodable", broken, 7},
  };
  // If no map has word 27 the search returns 877, which the case above already covers.
  if (map27 <= 876) cases.push_back({"word 27", UiChSelTestEntry(u"High", map27), 7});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UiChSelectorRegion(c.entry), c.region);
  }
  // Failed entries are remembered so that each is logged once; forgetting them keeps this test
  // from silencing another.
  UiChSummaryTestForgetLogged();
}

TEST(UiChSelectorBackgroundTest, StripHasCapsAndAStretchedMiddle) {
  struct Case {
    float w, c, capU;
  };
  // At 1200 the caps are 502 wide and leave a middle of 1200 - 2 x 502 = 196. At 800 each cap is
  // cut to half the row, 400, so the middle has no width.
  for (const Case& k : {Case{1200, 502, 502.0f / 512}, Case{800, 400, 400.0f / 502}}) {
    SCOPED_TRACE(k.w);
    UiChSelectorStripVertex v[8];
    uint16_t ix[18];
    UiChSelectorStrip(k.w, 900, v, ix);
    const float xs[8] = {0, 0, k.c, k.c, k.w - k.c, k.w - k.c, k.w, k.w};
    // Both middle pairs have the same u, which stretches one column of the picture across the gap.
    // From there u runs back down, so the right cap mirrors the left.
    const float us[8] = {1.0f / 1024, 1.0f / 1024, k.capU, k.capU, k.capU, k.capU, 0, 0};
    for (uint32_t i = 0; i < 8; ++i) {
      EXPECT_FLOAT_EQ(v[i].x, xs[i]) << i;
      // Vertices come in pairs: the even one lies on y 900, the odd one 256 less, at 644.
      EXPECT_FLOAT_EQ(v[i].y, i % 2 ? 900 - 256 : 900) << i;
      EXPECT_FLOAT_EQ(v[i].u, us[i]) << i;
      EXPECT_FLOAT_EQ(v[i].v, i % 2 ? 511.0f / 512 : 1.0f / 512) << i;
    }
    // Three quads of two triangles each. Neighbouring quads share a pair of vertices, which is why
    // eight vertices are enough.
    const std::vector<uint16_t> want = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5};
    EXPECT_EQ(std::vector<uint16_t>(ix, ix + 18), want);
  }
}

TEST_F(UiChSelectorTest, SlotsSelectionDropAndRename) {
  Make();
  const GcCharacterEntry a = UiChSelTestEntry(u"Aster", 0), b = UiChSelTestEntry(u"Brin", 0);
  Add(&a);
  Add(nullptr);
  Add(&b);
  UiChSelector& s = *UiChSelectorOf(selector);
  ASSERT_EQ(s.entries.Count(), 3u);
  EXPECT_EQ(s.entries[1], nullptr);
  EXPECT_EQ(Cards().cards.Count(), 3u);
  EXPECT_EQ(Selected(), -1);
  FrSendMsg(selector, UI_CH_SELECTOR_MSG_SELECT, uintptr_t(u"Brin"), 0);
  // The index counts empty slots too: Brin is the second name but stands at 2.
  EXPECT_EQ(Selected(), 2);
  // An unknown name leaves the selection alone, while the null name below clears it.
  FrSendMsg(selector, UI_CH_SELECTOR_MSG_SELECT, uintptr_t(u"Nobody"), 0);
  EXPECT_EQ(Selected(), 2);
  FrSendMsg(selector, UI_CH_SELECTOR_MSG_SELECT, 0, 0);
  EXPECT_EQ(Selected(), -1);
  // Renaming: the first entry of the old name takes the new one.
  UiChSelectorRenameRec rename = {};
  // Ten bytes are five UTF-16 characters; the zeroed record ends both names.
  std::memcpy(rename.oldName, u"Aster", 10);
  std::memcpy(rename.newName, u"Astra", 10);
  FrSendMsg(selector, UI_CH_SELECTOR_MSG_RENAME, uintptr_t(&rename), 0);
  EXPECT_EQ(std::u16string(s.entries[0]->entry.name), u"Astra");
  // Dropping keeps the slot, empty, with the blank face.
  FrSendMsg(selector, UI_CH_SELECTOR_MSG_DROP, uintptr_t(u"Brin"), 0);
  EXPECT_EQ(s.entries.Count(), 3u);
  EXPECT_EQ(s.entries[2], nullptr);
  EXPECT_EQ(Cards().cards.Count(), 3u);
  // Unlike dropping, clearing removes the slots themselves along with their cards.
  FrSendMsg(selector, UI_CH_SELECTOR_MSG_CLEAR, 0, 0);
  EXPECT_EQ(s.entries.Count(), 0u);
  EXPECT_EQ(Cards().cards.Count(), 0u);
}

TEST_F(UiChSelectorTest, ACardChoiceIsRelayedWithTheName) {
  // A parent that reads each choice while it is being reported.
  std::vector<std::tuple<std::u16string, uint32_t, uint32_t>> got;
  const FrId parent = Create(host, 0);
  Script(0, FR_MSG_CHILD_NOTIFY, [&got](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
    if (rec->code != UI_CH_SELECTOR_NOTIFY_CHOSEN) return 0u;
    const auto* c = reinterpret_cast<const UiChSelectorChoice*>(rec->p1);
    // An empty slot is reported with a null name, which must be tested before a string is built
    // from it.
    got.emplace_back(c->name ? std::u16string(c->name) : u"(empty)", c->activated, c->index);
    return 0u;
  });
  // Make is not used here, since it would put the selector under the host and the scripted parent
  // would hear nothing.
  selector = FrCreate(parent, 0, 21, UiChSelectorProc, 0, u"Selector");
  const GcCharacterEntry a = UiChSelTestEntry(u"Aster", 0);
  Add(&a);
  Add(nullptr);
  const FrId cards = FrGetChild(selector, 0);
  // The first value is the activation and the second the card's index, so 1, 0 arrives as Aster,
  // activated, index 0.
  FrNotifyParent(cards, UI_CARD_SELECT_NOTIFY_SELECTED, 1, 0);
  FrNotifyParent(cards, UI_CARD_SELECT_NOTIFY_SELECTED, 0, 1);
  FrNotifyParent(cards, UI_CARD_SELECT_NOTIFY_HIGHLIGHT, 1, 0);  // not relayed
  using Got = std::tuple<std::u16string, uint32_t, uint32_t>;
  EXPECT_EQ(got, (std::vector<Got>{{u"Aster", 1, 0}, {u"(empty)", 0, 1}}));
  // Two slots allow the indices 0 and 1, so 2 is the first that must assert.
  EXPECT_XQ_ASSERT(FrNotifyParent(cards, UI_CARD_SELECT_NOTIFY_SELECTED, 0, 2), "beyond the entries");
}

TEST_F(UiChSelectorTest, RingIsMadeOnceAndPortraitsRenderInOrder) {
  Make();
  UiChSelector& s = *UiChSelectorOf(selector);
  EXPECT_EQ(s.portraits, 1u);
  EXPECT_EQ(g_chSelMade, UI_CH_SELECTOR_RING);
  for (uint32_t i = 0; i < UI_CH_SELECTOR_RING; ++i) {
    EXPECT_NE(s.ringTargets[i], nullptr);
    EXPECT_NE(s.ringMaterials[i], nullptr);
  }
  // Ten slots: two of them off the row's eight places; one empty.
  std::vector<GcCharacterEntry> chars;
  // All entries are built before any is added, because a growing vector would move those whose
  // addresses had been handed over.
  for (uint32_t i = 0; i < 10; ++i) chars.push_back(UiChSelTestEntry(u"C" + std::u16string(1, u'0' + i), 0));
  for (uint32_t i = 0; i < 10; ++i) Add(i == 4 ? nullptr : &chars[i]);
  // Dropping the calls made while the ring was built, and restarting at target 0, leaves only this
  // frame's portraits to count.
  g_chSelCalls.clear();
  s.nextTarget = 0;
  Frame();
  uint32_t onScreen = 0, rendered = 0;
  for (uint32_t i = 0; i < 10; ++i) {
    uint32_t on = 0;
    FrSendMsg(FrGetChild(selector, 0), UI_CARD_SELECT_MSG_ON_SCREEN, i, uintptr_t(&on));
    onScreen += on && i != 4;
  }
  // One portrait: the open scene ends, the target is set, cleared and given a single model, then
  // the default target returns and the scene is ended again.
  std::vector<std::string> one = {"end", "target", "clear 2", "render 1", "default", "end"};
  for (size_t k = 0; k + one.size() <= g_chSelCalls.size(); k += one.size()) {
    EXPECT_EQ(std::vector<std::string>(g_chSelCalls.begin() + k, g_chSelCalls.begin() + k + one.size()), one);
    ++rendered;
  }
  // Without this, a broken group at the end, shorter than six calls, would slip past the loop
  // above.
  EXPECT_EQ(g_chSelCalls.size() % one.size(), 0u);
  EXPECT_EQ(onScreen, 7u);  // cards 1 to 8 stand on the row; 4 is empty
  EXPECT_EQ(rendered, onScreen);
  // Each portrait takes the next target and wraps at the ring's size.
  EXPECT_EQ(s.nextTarget, onScreen % UI_CH_SELECTOR_RING);
  EXPECT_EQ(g_chSelMade, UI_CH_SELECTOR_RING);  // none made again
}

TEST_F(UiChSelectorTest, ATargetThatCannotBeDrawnToLeavesBlankFaces) {
  // This has to come before Make, which is where the targets are tried.
  g_chSelFailAt = 3;
  Make();
  UiChSelector& s = *UiChSelectorOf(selector);
  EXPECT_EQ(s.portraits, 0u);
  // Making stops at the first failure, and the two targets that worked are given up as well: the
  // ring is whole or absent.
  EXPECT_EQ(g_chSelMade, 3u);
  for (uint32_t i = 0; i < UI_CH_SELECTOR_RING; ++i) {
    EXPECT_EQ(s.ringTargets[i], nullptr);
    EXPECT_EQ(s.ringMaterials[i], nullptr);
  }
  EXPECT_EQ(g_chSelCalls.back(), "end");
  // Even after the failure the default target is put back before the last end of scene, so later
  // drawing does not land in the abandoned target.
  EXPECT_EQ(g_chSelCalls[g_chSelCalls.size() - 2], "default");
  const GcCharacterEntry a = UiChSelTestEntry(u"Aster", 0);
  Add(&a);
  // The card just added would be on the row, so an empty record after the frame shows that no
  // portrait is attempted.
  g_chSelCalls.clear();
  Frame();
  EXPECT_TRUE(g_chSelCalls.empty());
}

TEST_F(UiChSelectorTest, ADeviceWithoutTargetsNeverMakesOne) {
  // Replaces the features SetUp gave, and must precede Make to have any effect.
  Features(0);
  Make();
  EXPECT_EQ(UiChSelectorOf(selector)->portraits, 0u);
  EXPECT_EQ(g_chSelMade, 0u);
}

}  // namespace
