// Skill list groups and entries: the grid of icon forms, collapsing, the
// header, the row form's children, and the drag of an
// entry's skill through the list's questions to its parent.
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "Game/Controls/GmCtlSkStatApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmSkListKit.h"
#include "support/gameui/GmUiSpy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The captions a group header is given (its message 73), as the text spy shows them.
std::vector<std::string>& Captions() {
  // The list lives as long as the process, because the handler is a plain function and has no test
  // object to write to. A test that reads it must clear it first.
  static std::vector<std::string> captions;
  return captions;
}
// Sits in front of the header's own handler. It notes the caption and then passes every message
// on, so the header still receives its text and behaves as usual.
uint32_t CaptionSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == 73) Captions().push_back(GmTextSpy(reinterpret_cast<const wchar*>(p1)));
  return FrCallNextProc(msg, p1, p2);
}

// Builds single groups without a whole skill list around them, and reaches their entries by id.
class GmCtlSkListGroupTest : public GmSkListKit {
 protected:
  // A group straight under the stand-in view, `width` wide, in `form`.
  FrId MakeGroup(const char16_t* header, uint32_t form, float width) {
    // The record is a local whose address is handed over as the creation argument, so it is valid
    // only until this helper returns.
    const GmSkListGroupRec rec{1, 0, header};
    const FrId group = FrCreate(view().frame(), 0, 9, GmCtlSkListGroupProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
    FrSendMsg(group, GM_SKGROUP_FORM, form, 0);
    FrSendMsg(group, GM_SKGROUP_EXPANDED, 1, 0);
    // The height of 600 is what the position checks count down from, since y grows upwards and the
    // top edge lies at 600.
    FrSetRect(group, {0, 0}, {width, 600});
    return group;
  }
  static void AddTo(FrId group, uint32_t skill, uint32_t flags = 0) {
    const GmSkListRecord rec{skill, flags};
    FrSendMsg(group, GM_SKGROUP_ADD, reinterpret_cast<uintptr_t>(&rec), 0);
  }
  // The first entry of a skill has the skill's number as its id. A second entry of the same skill
  // has that number plus GM_SKGROUP_ID_STEP.
  static FrId EntryOf(FrId group, uint32_t id) {
    return CtlFrameListGetItem(FrGetChild(group, GM_SKGROUP_CHILD_ENTRIES), int32_t(id));
  }
};

// The columns are as many whole cells as fit: 200 / 84 gives 2, which take 168. The 32 left over
// are split evenly, so the first column starts at 16 and the second at 16 + 84 = 100. Three
// entries need a second row, and the third starts again at 16.
TEST_F(GmCtlSkListGroupTest, IconFormsMakeAGridCentredByItsLeftMargin) {
  GmSeamRecorder seam({"GmSkIsAvailable"});
  const FrId group = MakeGroup(u"", 0, 210);  // the entries get 200 after the indent of 10
  for (uint32_t skill : {1u, 2u, 3u}) AddTo(group, skill);
  Frame();
  const FrId entries = FrGetChild(group, GM_SKGROUP_CHILD_ENTRIES);
  EXPECT_EQ(GmSizeOf(entries).x, 200);
  EXPECT_EQ(FrGetPreferredSize(entries, {200, 0}).x, 168) << "two columns of 84";
  EXPECT_EQ(FrGetPreferredSize(entries, {200, 0}).y, 168) << "two rows";
  std::vector<Vec2> at;
  // Walks the entries in list order, so the positions can be compared by index with the order in
  // which the skills were added.
  for (FrId e = CtlFrameListStep(entries, CTL_FLIST_FIRST, 0, nullptr); e;
       e = CtlFrameListStep(entries, CTL_FLIST_NEXT, FrGetChildId(e), nullptr))
    at.push_back(GmPosIn(e));
  ASSERT_EQ(at.size(), 3u);
  const float top = GmSizeOf(entries).y;
  EXPECT_EQ(at[0].x, 16);
  EXPECT_EQ(at[1].x, 100);
  EXPECT_EQ(at[2].x, 16);
  EXPECT_EQ(at[0].y, top - 84) << "the first row at the top";
  EXPECT_EQ(at[2].y, top - 168);
  // Small icons fit four columns into 200.
  FrSendMsg(group, GM_SKGROUP_FORM, 1, 0);
  // Small cells are 44 wide: four take 176 of the 200, and three entries fit in one row of 44.
  EXPECT_EQ(FrGetPreferredSize(entries, {200, 0}).x, 176);
  EXPECT_EQ(FrGetPreferredSize(entries, {200, 0}).y, 44);
  FrDestroy(group);
}

TEST_F(GmCtlSkListGroupTest, ACollapsedGroupIsItsHeaderAndAnEmptyHeaderIsNone) {
  GmSeamRecorder seam({"GmSkIsAvailable"});
  const std::u16string title = TextFromId(61005);
  const FrId group = MakeGroup(title.c_str(), 2, 200);
  AddTo(group, 1);
  AddTo(group, 2);
  const FrId header = FrGetChild(group, GM_SKGROUP_CHILD_HEADER);
  ASSERT_NE(header, 0u);
  const float headerHeight = FrGetPreferredSize(header, {200, 0}).y;
  // Each row entry is 26 high, so two add 52 to the header.
  EXPECT_EQ(FrGetPreferredSize(group, {200, 0}).y, headerHeight + 2 * 26);
  // The header across the top, the entries below it, indented.
  Frame();
  const FrId entries = FrGetChild(group, GM_SKGROUP_CHILD_ENTRIES);
  EXPECT_EQ(GmPosIn(header).y, 600 - headerHeight);
  EXPECT_EQ(GmSizeOf(header).x, 200);
  // The top edge of the entries meets the bottom edge of the header, with no gap between them.
  EXPECT_EQ(GmPosIn(entries).y + GmSizeOf(entries).y, 600 - headerHeight);
  EXPECT_EQ(GmPosIn(entries).x, 10);
  FrSendMsg(group, GM_SKGROUP_EXPANDED, 0, 0);
  EXPECT_EQ(FrGetPreferredSize(group, {200, 0}).y, headerHeight);
  // Starts at 7, which is neither open nor closed, so the check passes only if the header really
  // writes its answer.
  uint32_t open = 7;
  FrSendMsg(header, 70, 0, reinterpret_cast<uintptr_t>(&open));
  EXPECT_EQ(open, 0u) << "the header shows the state";
  FrDestroy(group);
  const FrId bare = MakeGroup(u"", 2, 200);
  EXPECT_EQ(FrGetChild(bare, GM_SKGROUP_CHILD_HEADER), 0u);
  // The group is expanded but has neither header nor entries, so nothing is left to take up
  // height.
  EXPECT_EQ(FrGetPreferredSize(bare, {200, 0}).y, 0);
  FrDestroy(bare);
}

TEST_F(GmCtlSkListGroupTest, TheCaptionCountsTheEntriesOnceForTheNextLayout) {
  GmSeamRecorder seam({"GmSkIsAvailable"});
  const std::u16string title = TextFromId(61005);
  const FrId group = MakeGroup(title.c_str(), 2, 200);
  // The handler is attached before any entry is added, so a caption sent while adding would be
  // caught.
  FrAddHandler(FrGetChild(group, GM_SKGROUP_CHILD_HEADER), CaptionSpy, 0);
  Captions().clear();
  const auto caption = [&](uint32_t count) { return GmTextSpy(TextFormatId(59833, 10, title.c_str(), 1, count, 0)); };
  // Skill 1 is added twice on purpose: the caption counts entries and not distinct skills, so it
  // must say 3.
  for (uint32_t skill : {1u, 1u, 2u}) AddTo(group, skill);
  EXPECT_TRUE(Captions().empty()) << "no caption for each entry";
  Frame();
  EXPECT_EQ(Captions(), std::vector<std::string>{caption(3)}) << "one caption, with every entry counted";
  // Measured before its layout, the header already holds the count it will show.
  FrSendMsg(group, GM_SKGROUP_REMOVE, 1, 0);
  // Asking for the size is enough to bring the caption up to date. Otherwise the header could be
  // measured with one text and laid out with another. The layout that follows must then not send
  // the caption a second time.
  FrGetPreferredSize(group, {200, 0});
  EXPECT_EQ(Captions(), (std::vector<std::string>{caption(3), caption(2)}));
  Frame();
  EXPECT_EQ(Captions().size(), 2u) << "nothing changed since";
  FrDestroy(group);
}

TEST_F(GmCtlSkListGroupTest, RowFormChildrenFollowTheSkillAndItsAnnotation) {
  GmSeamRecorder seam({"GmSkIsAvailable"});
  // One skill has all four statistics and the other has none, so the two rows show both extremes
  // of the same form.
  const uint32_t rich = GmSkListPick([](const ConstSkillRec& r) { return GmSkStatPlacesOf(r.id) == 4; });
  const uint32_t bare = GmSkListPick([](const ConstSkillRec& r) { return GmSkStatPlacesOf(r.id) == 0; });
  ASSERT_NE(rich, 0u);
  ASSERT_NE(bare, 0u);
  const FrId group = MakeGroup(u"", 2, 310);
  AddTo(group, rich);
  AddTo(group, bare);
  // The same skill again, now with flags. It becomes a second entry with its own id, so both
  // versions can be compared side by side in one group.
  AddTo(group, rich, GM_SKLIST_F_DIMMED | GM_SKLIST_F_TAG_A);
  Frame();
  const auto kids = [](FrId entry) {
    std::string s;
    // Lists the ids of the children that exist, in rising order. Ids 2 to 5 are the statistics and
    // 7 is the annotation, so "0167" is a row whose statistics gave way to its annotation.
    for (int32_t c = 0; c <= GM_SKENTRY_CHILD_TAG; ++c)
      if (FrGetChild(entry, c)) s += std::to_string(c);
    return s;
  };
  EXPECT_EQ(kids(EntryOf(group, rich)), "0123456");
  EXPECT_EQ(kids(EntryOf(group, bare)), "016") << "no statistics for a skill without values";
  EXPECT_EQ(kids(EntryOf(group, rich + GM_SKGROUP_ID_STEP)), "0167") << "the annotation in their place";
  // The icon is a square of the row's height less 2, at the left.
  const FrId icon = FrGetChild(EntryOf(group, rich), GM_SKENTRY_CHILD_ICON);
  EXPECT_EQ(GmSizeOf(icon).x, 23);
  EXPECT_EQ(GmSizeOf(icon).y, 23);
  EXPECT_EQ(GmPosIn(icon).x, 1);
  // Statistics from the right edge inwards: recharge, time, cost, extra, 35 wide each.
  const FrId entry = EntryOf(group, rich);
  // The statistics end 2 short of the right edge. In an entry 300 wide, right is 298 and the four
  // start at 263, 228, 193 and 158.
  const float right = GmSizeOf(entry).x - 2;
  EXPECT_EQ(GmPosIn(FrGetChild(entry, GM_SKENTRY_CHILD_RECHARGE)).x, right - 35);
  EXPECT_EQ(GmPosIn(FrGetChild(entry, GM_SKENTRY_CHILD_TIME)).x, right - 70);
  EXPECT_EQ(GmPosIn(FrGetChild(entry, GM_SKENTRY_CHILD_COST)).x, right - 105);
  EXPECT_EQ(GmPosIn(FrGetChild(entry, GM_SKENTRY_CHILD_EXTRA)).x, right - 140);
  // Other forms rebuild the children: the icon alone.
  FrSendMsg(group, GM_SKGROUP_FORM, 1, 0);
  EXPECT_EQ(kids(EntryOf(group, rich)), "1");
  FrDestroy(group);
}

TEST_F(GmCtlSkListGroupTest, RowNamesAreColouredByTheSkillsFlags) {
  GmSeamRecorder seam({"GmSkIsAvailable"});
  // The generated table has no skill with flag 0x2000000 (the other colour).
  constexpr uint32_t kPurpleFlag = 0x2000000, kEliteFlag = 0x4;
  struct Case {
    const char* what;
    uint32_t skill;
    uint32_t colour;  // 0: the text's own
  } const cases[] = {
      {"elite", GmSkListPick([](const ConstSkillRec& r) { return (r.flags & (kPurpleFlag | kEliteFlag)) == kEliteFlag; }),
       0xFFE6B932},
      {"neither", GmSkListPick([](const ConstSkillRec& r) { return (r.flags & (kPurpleFlag | kEliteFlag)) == 0; }), 0},
  };
  // A bare text control, made only to ask for its colour. The "neither" case is compared with this
  // answer, so the test does not depend on what the default colour is.
  const FrId plain = FrCreate(view().frame(), 0, 8, CtlTextProc, 0, nullptr);
  uint32_t own = 0;
  FrSendMsg(plain, 71, 0, reinterpret_cast<uintptr_t>(&own));
  FrDestroy(plain);
  const FrId group = MakeGroup(u"", 2, 310);
  for (const Case& c : cases) {
    // A pick of 0 means that no skill in the table matched, which would leave the colour check
    // without an entry to look at.
    ASSERT_NE(c.skill, 0u) << c.what << ": no such skill in the table";
    AddTo(group, c.skill);
    uint32_t colour = 0;
    FrSendMsg(FrGetChild(EntryOf(group, c.skill), GM_SKENTRY_CHILD_NAME), 71, 0, reinterpret_cast<uintptr_t>(&colour));
    EXPECT_EQ(colour, c.colour ? c.colour : own) << c.what;
  }
  FrDestroy(group);
}

}  // namespace
