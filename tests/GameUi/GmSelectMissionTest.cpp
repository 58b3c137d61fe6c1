// The mission selection window: what confirm reports (the random entries
// drawn from the offered ids and values, seeded), the double click, cancel,
// the variant panel's description and mission name, the entries' highlight,
// the mends of a broken record, and the layouts.
#include "Base/rtl/RandomApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSelectionApi.h"
#include "support/gameui/GmDialogueKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the parent heard from the window: (mission, variant) of each notification 6.
std::vector<std::pair<uint32_t, uint32_t>> s_selMisChosen;
// Sits on the view frame and only listens: every message goes on to the next handler, so the
// window's parent behaves as usual. Notifications from other children or with other codes are not
// recorded.
uint32_t SelMisTestParentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CHILD_NOTIFY && p1) {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
    if (n->childId == int32_t(GM_CHILD_WINDOW_FIRST) + 42 && n->code == GM_SELMIS_NOTIFY_CHOSEN)
      s_selMisChosen.push_back({uint32_t(n->p1), uint32_t(n->p2)});
  }
  return FrCallNextProc(msg, p1, p2);
}

// The last highlight (70) and selection (71) words each spied highlight heard.
struct SelMisTestMarks {
  // -1 means no such message was heard, which keeps it apart from a heard 0.
  int highlight = -1, select = -1;
};
std::vector<std::pair<FrId, SelMisTestMarks>> s_selMisMarks;
// Finds the marks of the frame the message went to, or adds them on first contact, and stores the
// message's word as 0 or 1. Later messages overwrite earlier ones, so a test sees the latest
// state.
uint32_t SelMisTestHighlightSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == GM_SELECTION_HIGHLIGHT || msg->message == GM_SELECTION_SELECT) {
    auto it = std::find_if(s_selMisMarks.begin(), s_selMisMarks.end(), [&](const auto& e) { return e.first == msg->frameId; });
    // The iterator is taken from insert, since growing the vector invalidates the old one.
    if (it == s_selMisMarks.end()) it = s_selMisMarks.insert(s_selMisMarks.end(), {msg->frameId, {}});
    (msg->message == GM_SELECTION_HIGHLIGHT ? it->second.highlight : it->second.select) = p1 ? 1 : 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

constexpr uint32_t kSelMisMissions[] = {5, 7, 9};
// The first number is what confirm reports and the third is the description text the panel shows.
// In the drop list item 0 is "random", so item 2 is the second variant: value 200, description
// 734.
const GmSelectMissionVariant kSelMisVariants[] = {{100, 731, 732}, {200, 733, 734}};

// Opens the window under a parent that records its notifications, and drives it either by messages
// to its controls or by the pointer. The records are globals because the handlers are plain
// functions, so both SetUp and TearDown empty them.
class GmSelectMissionTest : public GmDialogueKit {
 protected:
  void SetUp() override {
    GmDialogueKit::SetUp();
    s_selMisChosen.clear();
    s_selMisMarks.clear();
    // The base SetUp has to run first, as the view frame belongs to it.
    FrAddHandler(view().frame(), SelMisTestParentProc, 0);
  }
  void TearDown() override {
    s_selMisChosen.clear();
    s_selMisMarks.clear();
    GmDialogueKit::TearDown();
  }
  FrId Open(std::vector<uint32_t> missions = {std::begin(kSelMisMissions), std::end(kSelMisMissions)},
            std::vector<GmSelectMissionVariant> variants = {std::begin(kSelMisVariants), std::end(kSelMisVariants)}) {
    // The record points into these two members, so they hold the ids and variants while the window
    // is open. A further Open replaces them, so the previous window has to be closed by then.
    missions_ = std::move(missions);
    variants_ = std::move(variants);
    const GmSelectMissionRec rec{missions_.data(), uint32_t(missions_.size()), variants_.data(),
                                 uint32_t(variants_.size())};
    window = OpenAt(kMissionChild, SelectMissionProc, &rec, u"SelectMission", {100, 50}, {500, 600});
    return window;
  }
  FrId Kid(int32_t id) const { return window ? FrGetChild(window, id) : 0; }
  FrId List() const { return Kid(GM_SELMIS_CHILD_LIST) ? CtlViewGetContent(Kid(GM_SELMIS_CHILD_LIST)) : 0; }
  // The list's item ids are the mission ids themselves, and 0 is the random entry.
  FrId Entry(uint32_t mission) const { return CtlFrameListGetItem(List(), int32_t(mission)); }
  FrId Drop() const { return FrGetChild(Kid(GM_SELMIS_CHILD_PANEL), GM_SELMIS_PANEL_DROP); }
  // Sends the button its message directly, so neither the pointer nor the button's place matters.
  // The frame after it lets the result take effect before the test looks.
  void Press(int32_t button) {
    CtlSendMsg70(Kid(button));
    Frame();
  }
  void Select(uint32_t mission) {
    CtlSendMsg88(List(), mission);
    Frame();
  }
  // The drop list as the player sets it: the selection, then its notification.
  void Variant(int32_t item) {
    CtlSendMsg81(Drop(), uintptr_t(item));
    FrNotifyParent(Drop(), 6, uintptr_t(item), 0);
    Frame();
  }
  // The two kinds of text control are read differently: marked-up ones through their own call,
  // plain ones by message 70, which fills the array passed in its second parameter.
  static std::u16string Source(FrId text, bool markedUp) {
    Array<wchar> out;
    if (markedUp)
      CtlTextMlGetSourceText(text, &out);
    else
      FrSendMsg(text, 70, 0, reinterpret_cast<uintptr_t>(&out));
    return out.Count() ? std::u16string(out.Data()) : std::u16string();
  }
  std::u16string PanelDescription() const {
    return Source(CtlViewGetContent(FrGetChild(Kid(GM_SELMIS_CHILD_PANEL), GM_SELMIS_PANEL_DESC)), true);
  }
  std::u16string PanelName() const { return Source(FrGetChild(Kid(GM_SELMIS_CHILD_PANEL), GM_SELMIS_PANEL_NAME), false); }
  static std::u16string Text(uint32_t id) { return TextFromId(id); }
  static uint32_t MissionName(uint32_t mission) { return ConstGetMission(mission)->words[MISSION_W_NAME]; }

  FrId window = 0;

 private:
  std::vector<uint32_t> missions_;
  std::vector<GmSelectMissionVariant> variants_;
};

TEST_F(GmSelectMissionTest, RandomEntriesDrawFromTheOfferedIdsAndValues) {
  // The random entry is selected first and the drop list shows "random".
  std::vector<uint32_t> missionsSeen, variantsSeen;
  // A fixed seed makes the draws the same on each run. With even draws the chance that 24 rounds
  // miss one of three ids is below one in 5000.
  RandSeed(12345, 67890);
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    s_selMisChosen.clear();
    // Confirm closes the window, so each round needs a new one.
    Open();
    Press(GM_SELMIS_CHILD_CONFIRM);
    ASSERT_EQ(s_selMisChosen.size(), 1u);
    const auto [mission, variant] = s_selMisChosen[0];
    EXPECT_NE(std::find(std::begin(kSelMisMissions), std::end(kSelMisMissions), mission), std::end(kSelMisMissions));
    EXPECT_TRUE(variant == 100 || variant == 200) << variant;
    missionsSeen.push_back(mission);
    variantsSeen.push_back(variant);
    EXPECT_FALSE(FrGetChild(view().frame(), kMissionChild)) << "confirm closes the window";
  }
  std::sort(missionsSeen.begin(), missionsSeen.end());
  std::sort(variantsSeen.begin(), variantsSeen.end());
  // After sorting, unique leaves one of each value, so the distance is the number of different ids
  // drawn.
  EXPECT_EQ(std::unique(missionsSeen.begin(), missionsSeen.end()) - missionsSeen.begin(), 3) << "every id drawn";
  EXPECT_EQ(std::unique(variantsSeen.begin(), variantsSeen.end()) - variantsSeen.begin(), 2);
}

TEST_F(GmSelectMissionTest, AChosenEntryAndVariantAreReportedAsTheyAre) {
  Open();
  Select(7);
  Variant(2);
  Press(GM_SELMIS_CHILD_CONFIRM);
  EXPECT_EQ(s_selMisChosen, (std::vector<std::pair<uint32_t, uint32_t>>{{7, 200}}));
}

TEST_F(GmSelectMissionTest, ADoubleClickOnAnEntryConfirmsAtOnceAndASingleOneSelects) {
  Open();
  input().Click(FrButtonLeft, Centre(Entry(5)));
  Frame();
  int32_t selected = -1;
  EXPECT_TRUE(CtlFrameListGetSelection(List(), &selected));
  EXPECT_EQ(selected, 5);
  EXPECT_TRUE(s_selMisChosen.empty());
  Variant(1);
  // The last argument marks the press as a double click. Entry 5 is still selected, so a report of
  // 9 shows that the entry under the pointer counts; the variant set before it gives 100.
  input().Press(FrButtonLeft, Centre(Entry(9)), true);
  Frame();
  EXPECT_EQ(s_selMisChosen, (std::vector<std::pair<uint32_t, uint32_t>>{{9, 100}}));
  EXPECT_FALSE(FrGetChild(view().frame(), kMissionChild));
}

TEST_F(GmSelectMissionTest, CancelClosesAndReportsNothing) {
  Open();
  Press(GM_SELMIS_CHILD_CANCEL);
  EXPECT_FALSE(FrGetChild(view().frame(), kMissionChild));
  EXPECT_TRUE(s_selMisChosen.empty());
}

TEST_F(GmSelectMissionTest, PanelShowsTheVariantDescriptionAndTheMissionUnderTheCursor) {
  Open();
  // 839 is the description of the random variant and 841 the name shown for the random mission.
  EXPECT_EQ(PanelDescription(), Text(839)) << "random first";
  Variant(2);
  EXPECT_EQ(PanelDescription(), Text(734));
  Variant(1);
  EXPECT_EQ(PanelDescription(), Text(732));
  Variant(0);
  EXPECT_EQ(PanelDescription(), Text(839));
  EXPECT_EQ(PanelName(), Text(841)) << "the random entry is selected first";
  Select(9);
  EXPECT_EQ(PanelName(), Text(MissionName(9)));
  Select(0);
  EXPECT_EQ(PanelName(), Text(841));
}

TEST_F(GmSelectMissionTest, EntriesShowTheirMissionAndHighlightOnHoverAndSelection) {
  Open();
  const FrId random = Entry(0), seven = Entry(7);
  ASSERT_TRUE(random && seven);
  EXPECT_EQ(Source(FrGetChild(seven, GM_SELMIS_ENTRY_NAME), false), Text(MissionName(7)));
  EXPECT_EQ(Source(FrGetChild(random, GM_SELMIS_ENTRY_NAME), false), Text(841));
  EXPECT_EQ(Source(CtlViewGetContent(FrGetChild(random, GM_SELMIS_ENTRY_DESC)), true), Text(840));
  // The spies join after the window is open, so they hear only the changes made from here on.
  for (FrId e : {random, seven}) FrAddHandler(FrGetChild(e, GM_SELMIS_ENTRY_HIGHLIGHT), SelMisTestHighlightSpy, 0);
  auto marks = [](FrId entry) {
    const FrId h = FrGetChild(entry, GM_SELMIS_ENTRY_HIGHLIGHT);
    for (const auto& [frame, m] : s_selMisMarks)
      if (frame == h) return std::make_pair(m.highlight, m.select);
    return std::make_pair(-1, -1);
  };
  input().Move(Centre(seven));
  Frame();
  EXPECT_EQ(marks(seven).first, 1);
  // The window starts at (100, 50), so this point lies outside it and the hover must end.
  input().Move({2, 2});
  Frame();
  EXPECT_EQ(marks(seven).first, 0);
  Select(7);
  EXPECT_EQ(marks(seven).second, 1);
  // A 0 rather than -1 proves that the entry was told it lost the selection.
  EXPECT_EQ(marks(random).second, 0) << "the random entry lost the selection";
  EXPECT_FLOAT_EQ(Size(seven).y, 100);
}

TEST_F(GmSelectMissionTest, MendsOfABrokenRecord) {
  // An id beyond the mission table is dropped (and logged).
  size_t logged = log.Count("877 or above");
  // 877 is the first id beyond the table. Two ids are dropped here, yet the log gains only one
  // line.
  Open({7, 877, 5000});
  EXPECT_TRUE(Entry(7));
  EXPECT_EQ(log.Count("877 or above"), logged + 1);
  // child carries the place in the list from one step to the next, so the loop has to pass it both
  // in and out.
  int32_t child = 0, entries = 0;
  for (FrId e = CtlFrameListStep(List(), CTL_FLIST_FIRST, 0, &child); e;
       e = CtlFrameListStep(List(), CTL_FLIST_NEXT, child, &child))
    ++entries;
  EXPECT_EQ(entries, 2) << "random and 7";
  Press(GM_SELMIS_CHILD_CONFIRM);
  ASSERT_EQ(s_selMisChosen.size(), 1u);
  // With 7 the only id left, the random entry can draw nothing else.
  EXPECT_EQ(s_selMisChosen[0].first, 7u);

  // Nothing left to draw from: confirm stays disabled, a double click does nothing.
  s_selMisChosen.clear();
  logged = log.Count("no mission offered");
  Open({900});
  EXPECT_FALSE(FrIsEnabled(Kid(GM_SELMIS_CHILD_CONFIRM)));
  EXPECT_EQ(log.Count("no mission offered"), logged + 1);
  // Aimed at the random entry, the one that remains when every id was dropped.
  input().Press(FrButtonLeft, Centre(Entry(0)), true);
  Frame();
  EXPECT_TRUE(s_selMisChosen.empty());
  // Nothing closed this window, so it is destroyed before the next Open uses the same child id.
  FrDestroy(window);

  // No variants: "random" reports 0.
  logged = log.Count("no variants");
  Open({5}, {});
  Press(GM_SELMIS_CHILD_CONFIRM);
  // The mission is still drawn from the offered ids; only the variant falls back to 0.
  EXPECT_EQ(s_selMisChosen, (std::vector<std::pair<uint32_t, uint32_t>>{{5, 0}}));
  EXPECT_EQ(log.Count("no variants"), logged + 1);
}

TEST_F(GmSelectMissionTest, Layout) {
  Open();
  const Vec2 size = Size(window);
  const FrId confirm = Kid(GM_SELMIS_CHILD_CONFIRM), cancel = Kid(GM_SELMIS_CHILD_CANCEL);
  const FrId panel = Kid(GM_SELMIS_CHILD_PANEL), list = Kid(GM_SELMIS_CHILD_LIST);
  // Cancel at the bottom right, confirm left of it, each at least 100 wide.
  EXPECT_FLOAT_EQ(Pos(cancel).x + Size(cancel).x, size.x);
  // Positions are those of the lower left corner, with y growing upwards, so confirm's right edge
  // meets cancel's left edge and y 0 is the window's bottom.
  EXPECT_FLOAT_EQ(Pos(confirm).x + Size(confirm).x, Pos(cancel).x);
  EXPECT_GE(Size(confirm).x, 100.0f);
  EXPECT_GE(Size(cancel).x, 100.0f);
  EXPECT_FLOAT_EQ(Pos(cancel).y, 0);
  // The panel above them across the window, 160 high; the list fills the rest.
  const float buttons = std::max(Size(confirm).y, Size(cancel).y);
  EXPECT_FLOAT_EQ(Pos(panel).y, buttons);
  EXPECT_FLOAT_EQ(Size(panel).x, size.x);
  EXPECT_FLOAT_EQ(Size(panel).y, 160);
  EXPECT_FLOAT_EQ(Pos(list).y, buttons + 160);
  EXPECT_FLOAT_EQ(Pos(list).y + Size(list).y, size.y);
  // The panel's label and drop list share a row below the mission name.
  const FrId label = FrGetChild(panel, GM_SELMIS_PANEL_LABEL), drop = Drop();
  const FrId name = FrGetChild(panel, GM_SELMIS_PANEL_NAME);
  EXPECT_LT(Pos(label).x + Size(label).x, Pos(drop).x);
  // The top of the drop list may touch the lower edge of the name but not pass it.
  EXPECT_LE(Pos(drop).y + Size(drop).y, Pos(name).y);
}

}  // namespace
