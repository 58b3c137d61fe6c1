// The pre-game frame's character list and character creation: summaries
// and their items, placeholders until the part files arrive, removing,
// renaming and clearing, the creation slot and the creation model's
// messages, with the recording agent view for the composites.
#include "Client/Const/ConstApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/UiChSelectorApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/ui/UiPregameKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <string>
#include <vector>

namespace {

// SetUp gives kPgcUnknown no kind, and that gap is what makes it unknown. The cape has a kind but
// no file listed.
constexpr uint32_t kPgcItemA = 901, kPgcItemB = 902, kPgcCape = 903, kPgcUnknown = 904;
constexpr uint32_t kPgcFileA = 70901, kPgcFileB = 70902;

// Fixture for the list and creation tests. Each test starts with both items' files in place, so
// items attach at once; a test that wants the placeholder drops the files itself.
class UiPregameCharactersTest : public UiPregameKit {
 protected:
  void SetUp() override {
    UiPregameKit::SetUp();
    // The refusal checks with EXPECT_XQ_ASSERT need a failed assertion to arrive as an exception,
    // so that the test can go on after it.
    XqInstallThrowingAssertHook();
    // Item A (kind 14) is made of file A, item B (kind 15) of file B; the cape is of kind 17.
    AvRecorder& av = AvRecorder::Get();
    av.compositeKinds = {{kPgcItemA, 14}, {kPgcItemB, 15}, {kPgcCape, 17}};
    av.compositeItemFiles = {{kPgcItemA, {kPgcFileA}}, {kPgcItemB, {kPgcFileB}}};
    PutFile(kPgcFileA);
    PutFile(kPgcFileB);
  }
};

TEST_F(UiPregameCharactersTest, AValidSummaryAttachesItsItemsAndFlaggedKindsOnlyWithTheFlag) {
  // Takes the first of four default slots that holds an item; 0 means none was found, and the
  // assertion below then ends the test.
  const uint32_t defaultCape = [] {
    for (uint32_t slot = 0; slot < 4; ++slot)
      if (const uint32_t id = ConstGetDefaultItem(2, kProfession, slot).itemId) return id;
    return 0u;
  }();
  ASSERT_NE(defaultCape, 0u);
  // The recorder must know the default item's kind, or the replacement would be as unknown as the
  // item it replaces.
  AvRecorder::Get().compositeKinds[defaultCape] = 17;
  // With flag 0 the cape drops out and three calls remain; with flag 1 there are four. The default
  // item is of kind 17 like the cape, yet it appears either way: the flag filters what the summary
  // lists, not the replacement.
  const std::vector<UiChSummaryItem> worn = {{kPgcItemA, 7, 1}, {kPgcCape, 0, 0}, {kPgcUnknown, 0, 0}, {kPgcItemB, 9, 0}};
  for (const uint32_t flag : {0u, 1u}) {
    SCOPED_TRACE(flag);
    Open();
    // The recorded calls outlive a pass, so they are emptied before the character is added and the
    // comparison sees this pass alone.
    items.clear();
    UiChModel* m = AddCharacter(u"Aster", Summary(Appearance(), worn, flag));
    std::vector<ItemCall> expected = {{m, kPgcItemA, 7, 1}};
    if (flag) expected.push_back({m, kPgcCape, 0, 0});
    // The unknown item is replaced by the profession's default item of the kind that allows it.
    expected.push_back({m, defaultCape, 0, ConstGetDefaultItem(2, kProfession, 0).customDye});
    expected.push_back({m, kPgcItemB, 9, 0});
    EXPECT_EQ(items, expected);
    EXPECT_EQ(m->appearance, Appearance());
    // One of the two references belongs to the frame's list. Destroying the frame must give back
    // exactly that one, which leaves 1.
    EXPECT_EQ(m->RefCount(), 2u);
    // With the part files present no placeholder may be put on, not even for a moment.
    EXPECT_TRUE(dressed.empty());
    FrDestroy(pregame);
    EXPECT_EQ(m->RefCount(), 1u);
  }
}

TEST_F(UiPregameCharactersTest, AnInvalidSummaryIsLoggedAndStillListed) {
  Open();
  LogLines log;
  std::vector<uint8_t> tooLong(65, 0);
  UiChModel* m = AddCharacter(u"Aster", tooLong);
  EXPECT_TRUE(log.Has(
      "Character summary invalid for 'Aster'.  Please log in with this character to correct the problem."));
  ASSERT_EQ(P().list.Count(), 1u);
  EXPECT_EQ(P().list[0].model, m);
  // Forgets which characters were already reported, so that a later test using the same name gets
  // its log line again.
  UiChSummaryTestForgetLogged();
}

TEST_F(UiPregameCharactersTest, AnAppearanceVariantAbove2BuildsNoAppearance) {
  Open();
  struct Row {
    uint32_t variant;
    bool built;
  };
  // Both sides of the limit: variant 2 still builds, while 3 leaves the appearance at 0.
  for (const Row row : {Row{2, true}, Row{3, false}}) {
    SCOPED_TRACE(row.variant);
    UiChModel* m = AddCharacter(u"Aster", Summary(Appearance(row.variant), {}));
    EXPECT_EQ(m->appearance, row.built ? Appearance(row.variant) : 0u);
  }
}

TEST_F(UiPregameCharactersTest, MissingPartFilesShowThePlaceholderUntilATickFindsThem) {
  Open();
  DropFile(kPgcFileB);
  DropFile(kPgcFileA);
  UiChModel* a = AddCharacter(u"Aster", Summary(Appearance(), {{kPgcItemA, 7, 0}}));
  // The last 0 leaves this summary without a chapter, which forces the fallback to the
  // profession's.
  UiChModel* b = AddCharacter(u"Brill", Summary(Appearance(), {{kPgcItemB, 9, 0}}, 0, 0));
  EXPECT_TRUE(items.empty());
  // The summary's chapter, else the profession's.
  const uint32_t professionChapter = ConstGetProfessionChapter(kProfession);
  // Aster's summary supplies chapter 2. Brill's supplies none, so the profession's chapter counts,
  // or 1 where that is 0 too.
  EXPECT_EQ(dressed, (std::vector<DressCall>{{a, 2, 14}, {b, professionChapter ? professionChapter : 1, 14}}));
  EXPECT_EQ(requests.back(), (Request{{kPgcFileB}, 16}));
  ASSERT_NE(P().pending, nullptr);

  // Only one file arrives first, to show that each character waits for its own files and is not
  // held up by the other's.
  PutFile(kPgcFileA);
  After(1.05f);
  EXPECT_EQ(items, (std::vector<ItemCall>{{a, kPgcItemA, 7, 0}}));
  ASSERT_NE(P().pending, nullptr);  // B still waits: the timer runs again
  PutFile(kPgcFileB);
  After(1.05f);
  EXPECT_EQ(items.back(), (ItemCall{b, kPgcItemB, 9, 0}));
  EXPECT_EQ(P().pending, nullptr);
  items.clear();
  // With nobody left waiting, a further wait must not attach the items a second time.
  After(1.05f);
  EXPECT_TRUE(items.empty());
}

// ---- Selection and the list ------------------------------------------------------------------------

TEST_F(UiPregameCharactersTest, RemovingRenamingAndClearingFollowTheSelectScreen) {
  Open();
  UiChModel* a = AddCharacter(u"Aster", Summary(Appearance(), {}));
  UiChModel* b = AddCharacter(u"Brill", Summary(Appearance(), {}));
  AddEmpty();
  Note(UI_PREGAME_SELECT, 15, reinterpret_cast<uintptr_t>(u"Brill"));
  EXPECT_EQ(P().selected, 1);
  // Removing the selected character also drops the selection. Its entry stays in the list without
  // a model, and the list's reference to the model is released.
  Note(UI_PREGAME_SELECT, 10, reinterpret_cast<uintptr_t>(u"Brill"));
  EXPECT_EQ(P().selected, -1);
  EXPECT_EQ(P().list[1].model, nullptr);
  EXPECT_EQ(b->RefCount(), 1u);

  UiChSelectorRenameRec rename = {u"Aster", u"Astra"};
  Note(UI_PREGAME_SELECT, 13, reinterpret_cast<uintptr_t>(&rename));
  EXPECT_EQ(std::u16string(P().list[0].name), u"Astra");
  // A name the list does not hold is a stale answer.
  UiChSelectorRenameRec stale = {u"Nobody", u"Somebody"};
  LogLines log;
  Note(UI_PREGAME_SELECT, 13, reinterpret_cast<uintptr_t>(&stale));
  EXPECT_TRUE(log.Has("UiPregameRenameCharacter: no character of that name is listed"));
  EXPECT_EQ(std::u16string(P().list[0].name), u"Astra");

  // Clearing drops the empty entries as well as the characters, so the count falls to 0.
  Note(UI_PREGAME_SELECT, 9);
  EXPECT_EQ(P().list.Count(), 0u);
  EXPECT_EQ(a->RefCount(), 1u);
}

TEST_F(UiPregameCharactersTest, CreationTakesTheSlotOrTheFirstEmptyEntryAndClosesEitherWay) {
  struct Row {
    int32_t slot;
    int32_t creationIndex;
  };
  // Entry 0 holds Aster, 1 and 2 are empty. Slot 2 is free and taken as asked; slot 0 is occupied,
  // so creation falls back to entry 1.
  for (const Row row : {Row{2, 2}, Row{0, 1}}) {
    SCOPED_TRACE(row.slot);
    Open();
    AddCharacter(u"Aster", Summary(Appearance(), {}));
    AddEmpty();
    AddEmpty();
    Note(UI_PREGAME_SELECT, 8, uintptr_t(row.slot));
    FrSendMsg(pregame, UI_PREGAME_MSG_OPEN_CREATION, 0, 0);
    EXPECT_EQ(P().creationIndex, row.creationIndex);
    // Starts at -2 because -1 already means no creation: a message that wrote nothing would show.
    int32_t index = -2;
    FrSendMsg(pregame, UI_PREGAME_MSG_CREATION_INDEX, 0, reinterpret_cast<uintptr_t>(&index));
    EXPECT_EQ(index, row.creationIndex);
    UiChModel* creation = P().list[uint32_t(row.creationIndex)].model;
    ASSERT_NE(creation, nullptr);
    EXPECT_FALSE(FrIsVisible(Child(UI_PREGAME_CHOICE)));
    // Opening creation selects nothing by itself; the focus message below does that.
    EXPECT_EQ(P().selected, -1);
    FrSendMsg(pregame, UI_PREGAME_MSG_FOCUS_CREATION, 1, 0);
    EXPECT_EQ(P().selected, row.creationIndex);

    // Closing with the choice open: back to the choice, the creation model gone.
    FrSendMsg(pregame, UI_PREGAME_MSG_CLOSE_CREATION, 0, 0);
    EXPECT_TRUE(FrIsVisible(Child(UI_PREGAME_CHOICE)));
    EXPECT_EQ(P().creationIndex, -1);
    EXPECT_EQ(P().list[uint32_t(row.creationIndex)].model, nullptr);
    EXPECT_EQ(P().selected, -1);

    // Without the choice: back to selection.
    FrSendMsg(pregame, UI_PREGAME_MSG_OPEN_CREATION, 0, 0);
    // Whether the choice frame still exists decides where closing leads, so it is destroyed while
    // creation is open.
    FrDestroy(Child(UI_PREGAME_CHOICE));
    FrSendMsg(pregame, UI_PREGAME_MSG_CLOSE_CREATION, 0, 0);
    EXPECT_TRUE(FrIsVisible(Child(UI_PREGAME_SELECT)));
    EXPECT_EQ(P().cameraMode, UI_PREGAME_CAMERA_SELECT);
    EXPECT_EQ(P().selected, -1);
    FrDestroy(pregame);
  }
}

TEST_F(UiPregameCharactersTest, CreationMessagesAnswerZerosAndRefuseWithoutACreationModel) {
  Open();
  AddEmpty();
  // Starting at -1 proves that the zeros are written by the messages.
  float height = -1, extent[2] = {-1, -1};
  FrSendMsg(pregame, UI_PREGAME_MSG_HEIGHT, 0, reinterpret_cast<uintptr_t>(&height));
  FrSendMsg(pregame, UI_PREGAME_MSG_EXTENT, 0, reinterpret_cast<uintptr_t>(extent));
  EXPECT_EQ(height, 0);
  EXPECT_EQ(extent[0], 0);
  EXPECT_EQ(extent[1], 0);
  // Appearance and idle assert without a creation model, whereas the item message further down
  // only logs and returns.
  EXPECT_XQ_ASSERT(FrSendMsg(pregame, UI_PREGAME_MSG_APPEARANCE, Appearance(), 0), "no creation model");
  EXPECT_XQ_ASSERT(FrSendMsg(pregame, UI_PREGAME_MSG_IDLE, 0, 5), "no creation model");
  LogLines log;
  FrSendMsg(pregame, UI_PREGAME_MSG_CREATION_ITEM, 17, 3);
  EXPECT_TRUE(log.Has("UiPregameShowItem (item 17, slot 3): no creation model"));
}

TEST_F(UiPregameCharactersTest, CreationMessagesMeasureAndDressTheCreationModel) {
  UiChModel* creation = OpenCreation();
  ASSERT_NE(creation, nullptr);
  // The model reports two heights; the height message must answer with the first, 90, and not 60.
  heights[creation] = {90, 60};
  float height = 0, extent[2] = {0, 0};
  FrSendMsg(pregame, UI_PREGAME_MSG_HEIGHT, 0, reinterpret_cast<uintptr_t>(&height));
  EXPECT_EQ(height, 90);
  FrSendMsg(pregame, UI_PREGAME_MSG_EXTENT, 0, reinterpret_cast<uintptr_t>(extent));
  EXPECT_LT(extent[0], extent[1]);
  EXPECT_GT(extent[1], -1.0f);
  EXPECT_LT(extent[1], 1.0f);

  // The first parameter picks the sequence list, the second is the entry added to it.
  FrSendMsg(pregame, UI_PREGAME_MSG_IDLE, 3, 0xABCD);
  ASSERT_EQ(creation->sequences[3].Count(), 1u);
  EXPECT_EQ(creation->sequences[3][0], 0xABCDu);

  FrSendMsg(pregame, UI_PREGAME_MSG_APPEARANCE, Appearance(), 0);
  EXPECT_EQ(creation->appearance, Appearance());
  EXPECT_FALSE(AvRecorder::Get().CallsOf("CpsPollComposites").empty());
}

TEST_F(UiPregameCharactersTest, AnItemShownOnTheCreationModelGoesIntoItsSlot) {
  constexpr uint32_t kComposite = 0x4, kWorn = 4001, kPlain = 4002;
  // The 21 set here comes back as the last value of the recorded slot call, and kComposite is what
  // lets the item be shown at all.
  ASSERT_TRUE(ItCliItemSet(kWorn, 0x1234, 0, 0, 21, 0, 0, kComposite, 0, nullptr));
  ASSERT_TRUE(ItCliItemSet(kPlain, 0x1235, 0, 0, 0, 0, 0, 0, 0, nullptr));
  UiChModel* creation = OpenCreation();
  ASSERT_NE(creation, nullptr);
  // The recording view builds no composite: the test lends the view a handle.
  HandleRec lent = {};
  creation->composite = &lent;
  LogLines log;
  FrSendMsg(pregame, UI_PREGAME_MSG_CREATION_ITEM, kWorn, 3);
  // Item 0 empties the slot: it is passed on as a call with zeros, not refused.
  FrSendMsg(pregame, UI_PREGAME_MSG_CREATION_ITEM, 0, 3);
  FrSendMsg(pregame, UI_PREGAME_MSG_CREATION_ITEM, kPlain, 4);
  FrSendMsg(pregame, UI_PREGAME_MSG_CREATION_ITEM, kWorn, 9);
  // The lent handle lives on this test's stack, so the model must let go of it before the test
  // ends.
  creation->composite = nullptr;
  std::vector<std::vector<uint32_t>> slots;
  for (const MsgRecordedCall& c : AvRecorder::Get().CallsOf("CpsSetSlotItem"))
    slots.push_back({c.args[1].u32, c.args[2].u32, c.args[3].u32});
  // Four messages give two slot calls; the plain item and slot 9 are refused before the view is
  // reached and leave only their log lines.
  EXPECT_EQ(slots, (std::vector<std::vector<uint32_t>>{{3, kWorn, 21}, {3, 0, 0}}));
  EXPECT_TRUE(log.Has("UiPregameShowItem (item 4002, slot 4): not a composite item"));
  EXPECT_TRUE(log.Has("UiPregameShowItem (item 4001, slot 9): no such slot"));
  ItCliItemFree(kWorn);
  ItCliItemFree(kPlain);
}

}  // namespace
