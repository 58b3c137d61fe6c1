// The skill list: groups by mode and their order, entries by name, the
// selection and the card, duplicates, regrouping, the preferences every
// list shares, and the layout with and without the card.
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkCardApi.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmSkListKit.h"

#include <gtest/gtest.h>

namespace {

// Feeds skills to a list through its messages and reads the outcome as one string of the form
// "header:id,id | header:id", which shows group order, headers and entry order together.
// GmCtlSkListGroupOf is checked alone first, mode by mode, and the later tests rely on the keys
// and headers it gives. The grouping and form preferences are shared state: setting one changes
// the lists that already exist, so tests that depend on a mode set it themselves. Text that would
// come from the game is answered by the seam recorder, which makes headers predictable ids. The
// last tests cover dragging, the card's room, and groups that follow the owner's attributes and
// professions.
class GmCtlSkListTest : public GmSkListKit {
 protected:
  // Skills of the generated table by what they group on (ids as the table has them).
  static constexpr uint32_t kAttr20 = 1, kTitle1 = 138, kNeither = 8, kAttrAndTitle = 41, kChapter3 = 3,
                            kCostWord1 = 2, kElite = 265, kRecharge0 = 13, kRechargeNever = 17, kType6Bit = 478,
                            kType6 = 6, kType14 = 14, kType16 = 16, kType22 = 22, kProf1 = 20, kProf2 = 12;
  static uint32_t Answer(FrId frame, uint32_t msg, uintptr_t p = 0) {
    // Starts at 99, which no check here expects, so a message that nobody answers cannot be taken
    // for a 0 or a 1.
    uint32_t answer = 99;
    FrSendMsg(frame, msg, p, reinterpret_cast<uintptr_t>(&answer));
    return answer;
  }
};

// Skills of the table by what they group on.
uint32_t WithAttribute(uint32_t attribute, uint32_t nth = 0) {
  return GmSkListPick([=](const ConstSkillRec& r) { return r.attribute == attribute && r.title == 48; }, nth);
}

TEST_F(GmCtlSkListTest, AnEmptyListAnswersEmptyAndItsFirstSkillIsSelected) {
  MakeList();
  // Starts at 7, neither of the two answers, so an unanswered message fails the check.
  uint32_t empty = 7;
  FrSendMsg(list(), GM_SKLIST_IS_EMPTY, 0, reinterpret_cast<uintptr_t>(&empty));
  EXPECT_EQ(empty, 1u);
  EXPECT_EQ(Selected().skill, 0u);
  const uint32_t skill = WithAttribute(5);
  Add(skill, GM_SKLIST_F_TAG_A);
  Frame();
  FrSendMsg(list(), GM_SKLIST_IS_EMPTY, 0, reinterpret_cast<uintptr_t>(&empty));
  EXPECT_EQ(empty, 0u);
  // No select message was sent: adding the first skill and running a frame is enough to select it.
  EXPECT_EQ(Selected().skill, skill);
  EXPECT_EQ(Selected().flags, GM_SKLIST_F_TAG_A);
  // The notice reads code 8, skill, flags. The last number is 2 for this tagged entry and 0 in the
  // drag test, where the skill is added without flags.
  EXPECT_EQ(notices.back(), "8 " + std::to_string(skill) + " 2");
}

}  // namespace

// Calls the grouping function without a list, one row for each rule. The key says which group a
// skill belongs to, the sort key where that group stands, and the two may differ: in mode 0
// attribute 20 has key 20 but sort key 0, which it shares with the other attribute group, 44.
TEST_F(GmCtlSkListTest, EachModeGivesGroupKeySortKeyAndHeader) {
  GmSeamRecorder seam({"GmSkGetAttributeText", "GmSkGetTypeText", "GmSkGetSeconds", "GmSkFormatQuarters"});
  seam.AnswerText("GmSkGetAttributeText", TextFromId(61001));
  seam.AnswerText("GmSkGetTypeText", TextFromId(61002));
  seam.AnswerText("GmSkFormatQuarters", TextFromId(61003));
  // Gives the owner primary profession 4 and secondary 2. The mode 4 rows depend on this: 4 sorts
  // as 1, 2 sorts as 2, another profession as 3, and without an owner a profession sorts as 4.
  ChCliGetContext()->ChCliAttribMsg184(kOwn, 4, 2, 0);
  const std::string chapter3 = std::to_string(ConstGetChapterWordB(3)) + "{}";
  const std::string title1 = std::to_string(ConstGetTitle(1)->nameId) + "{}";
  struct Case {
    uint32_t mode, skill, owner;
    float seconds;
    // In mode 2 the high half is the kind of cost and the low half the amount, so 0x10001 is one
    // strike of adrenaline. In mode 5 a skill that never recharges gets 0x7FFFFFFF and so sorts
    // last. Mode 6 packs several parts: type 6 with its extra 256 gives 0x400106, shifted left by
    // 8 and joined with 11 to make 0x4001060B. Type 16 is filed under 10 there. Mode 7 counts
    // milliseconds, so 2.75 seconds become 2750.
    uint32_t key, sortKey;
    std::string header;
  } const cases[] = {
      {0, kAttr20, 0, 0, 20, 0, "61001{}"},
      {0, kTitle1, 0, 0, 53, 1, title1},
      {0, kNeither, 0, 0, 51, 2, "886{}"},
      {0, kAttrAndTitle, 0, 0, 44, 0, "61001{}"},  // content with both groups by its attribute
      {1, kChapter3, 0, 0, 3, 3, chapter3},
      {1, kNeither, 0, 0, 0, 0, "888{}"},
      {2, kCostWord1, 0, 0, 0x20001, 0x20001, "58916{1:1}"},
      {2, kNeither, 0, 0, 0x10001, 0x10001, "58915{1:1}"},  // adrenaline 5: one strike
      {2, kAttr20, 0, 0, 0, 0, "892{}"},
      {3, kElite, 0, 0, 0, 0, "59869{}"},
      {3, kAttr20, 0, 0, 1, 1, "59870{}"},
      {4, kNeither, kOwn, 0, 0, 0, "57818{}"},         // profession 0
      {4, kAttr20, kOwn, 0, 4, 1, "57820{}"},          // the owner's primary
      {4, kProf2, kOwn, 0, 2, 2, "57822{}"},           // the owner's secondary
      {4, kProf1, kOwn, 0, 1, 3, "57819{}"},           // another
      {4, kProf1, 0, 0, 1, 4, "57821{10:" + std::to_string(ConstGetProfessionNameId(1)) + "{}}"},
      {4, kNeither, 0, 0, 0, 0, "57818{}"},            // profession 0 without owner
      {5, kRecharge0, 0, 0, 0, 0, "58917{}"},
      {5, kRechargeNever, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, "58918{1:0}"},
      {5, kCostWord1, 0, 0, 20, 20, "58919{1:20}"},
      {6, kType6Bit, 0, 0, ((6u + (4u << 20) + 256) << 8) | 11, ((6u + (4u << 20) + 256) << 8) | 11, "61002{}"},
      {6, kType6, 0, 0, ((6u + (4u << 20)) << 8) | 11, ((6u + (4u << 20)) << 8) | 11, "61002{}"},
      {6, kType14, 0, 0, ((14u + (10u << 20) + 52 * 256) << 8) | 11, ((14u + (10u << 20) + 52 * 256) << 8) | 11,
       "61002{}"},
      {6, kType16, 0, 0, ((10u + (4u << 20)) << 8) | 11, ((10u + (4u << 20)) << 8) | 11, "61002{}"},
      {6, kType22, 0, 0, ((22u + (4u << 20)) << 8) | 4, ((22u + (4u << 20)) << 8) | 4, "61002{}"},
      {7, kAttr20, 0, 0, 0, 0, "58920{}"},
      {7, kAttr20, 0, 2.75f, 2750, 2750, "58921{10:61003{}}"},
  };
  for (const Case& c : cases) {
    // Mode 7 takes its seconds from this answer, so it has to be set before the group is computed.
    seam.Answer("GmSkGetSeconds", c.seconds);
    const GmSkListGroupInfo g = GmCtlSkListGroupOf(c.mode, c.skill, c.owner);
    EXPECT_EQ(g.key, c.key) << "mode " << c.mode << " skill " << c.skill;
    EXPECT_EQ(g.sortKey, c.sortKey) << "mode " << c.mode << " skill " << c.skill;
    EXPECT_EQ(GmTextSpy(g.header), c.header) << "mode " << c.mode << " skill " << c.skill;
  }
}

// In every mode a skill added beside one of its group joins that group, under
// the header the first one made it with, and is counted and removed there.
TEST_F(GmCtlSkListTest, EachModeFindsTheGroupItsFirstSkillMade) {
  GmSeamRecorder seam({"GmSkGetAttributeText", "GmSkGetTypeText", "GmSkGetSeconds", "GmSkFormatQuarters", "GmSkIsAvailable"});
  seam.AnswerText("GmSkGetAttributeText", TextFromId(61001));
  seam.AnswerText("GmSkGetTypeText", TextFromId(61002));
  MakeList();
  // The group string ("header:id,id") holding an item id.
  auto groupOf = [this](uint32_t id) {
    // The extra separator at the end lets the loop cut off the last group in the same way as the
    // others.
    const std::string all = Groups() + " | ";
    for (size_t at = 0, end; (end = all.find(" | ", at)) != std::string::npos; at = end + 3) {
      const std::string g = all.substr(at, end - at);
      // Takes the ids after the last colon, because a header such as "58919{1:15}" has colons of
      // its own. The commas on both sides keep id 1 from matching inside 138 or 8193.
      const std::string ids = "," + g.substr(g.rfind(':') + 1) + ",";
      if (ids.find("," + std::to_string(id) + ",") != std::string::npos) return g;
    }
    return std::string();
  };
  for (uint32_t mode = 0; mode < GM_SKLIST_MODES; ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    PrSetValue(GM_SKLIST_PREF_GROUPING, mode);
    // Empties the list so that nothing added under the previous mode takes part in this one.
    FrSendMsg(list(), GM_SKLIST_CLEAR, 0, 0);
    const GmSkListGroupInfo first = GmCtlSkListGroupOf(mode, kAttr20, 0);
    const std::string header = GmTextSpy(first.header);
    // Picks a different skill whose key is equal, so the test needs no hand-written pair for each
    // mode.
    const uint32_t same = GmSkListPick(
        [&](const ConstSkillRec& r) { return r.id != kAttr20 && GmCtlSkListGroupOf(mode, r.id, 0).key == first.key; });
    const uint32_t other =
        GmSkListPick([&](const ConstSkillRec& r) { return GmCtlSkListGroupOf(mode, r.id, 0).key != first.key; });
    // A partner in the same group is required, but a skill from another group may not exist in
    // some mode. In that case other is 0 and the steps that use it are skipped.
    ASSERT_NE(same, 0u);
    Add(kAttr20);
    if (other) Add(other);
    // Added after the skill of the other group, so it has to find its group by key and cannot
    // simply join the one made last.
    Add(same);
    const std::string group = groupOf(kAttr20);
    // The colon is part of the comparison, so a longer header that merely begins with the same
    // text does not pass.
    EXPECT_EQ(group.substr(0, header.size() + 1), header + ":");
    EXPECT_EQ(groupOf(same), group);
    if (other) EXPECT_NE(groupOf(other), group);
    EXPECT_EQ(Answer(list(), GM_SKLIST_COUNT, same), 1u);
    FrSendMsg(list(), GM_SKLIST_REMOVE, same, 0);
    EXPECT_EQ(Answer(list(), GM_SKLIST_COUNT, same), 0u);
    // The first skill must stay behind alone under the same header, so removing one entry does not
    // take a group that still has another.
    EXPECT_EQ(groupOf(kAttr20), header + ":" + std::to_string(kAttr20));
  }
}

TEST_F(GmCtlSkListTest, GroupsGoBySortKeyThenHeaderAndEntriesByName) {
  GmSeamRecorder seam({"GmSkGetAttributeText", "GmSkIsAvailable"});
  PrSetValue(GM_SKLIST_PREF_GROUPING, 0);
  MakeList();
  // Attribute groups share sort key 0 and order by header text.
  seam.AnswerText("GmSkGetAttributeText", TextFromId(61002));
  Add(kAttr20);
  // The answer changes between the two adds, so the attribute groups get different headers, and
  // the group made first keeps 61002.
  seam.AnswerText("GmSkGetAttributeText", TextFromId(61001));
  Add(kChapter3);  // attribute 28
  Add(kNeither);   // class 2
  Add(kTitle1);    // class 1
  // Skill 3's group was made second and stands first, as 61001 comes before 61002 at equal sort
  // keys. Skill 8 was added before 138 but stands last, because sort key 2 follows 1.
  EXPECT_EQ(Groups(), "61001{}:3 | 61002{}:1 | " + std::to_string(ConstGetTitle(1)->nameId) + "{}:138 | 886{}:8");
  // Within a group entries follow their names; a decoded name re-sorts its entry.
  const uint32_t other = GmSkListPick([](const ConstSkillRec& r) { return r.attribute == 28 && r.title == 48 && r.id != 3; });
  ASSERT_NE(other, 0u);
  // Has attribute 28 like skill 3, so both land in the first group, and only their names decide
  // which goes first.
  Add(other);
  Name(Entry(3), u"Beta");
  Name(Entry(other), u"Alpha");
  EXPECT_EQ(Groups().substr(0, Groups().find(" |")), "61001{}:" + std::to_string(other) + ",3");
  // Beta now comes before Gamma, so the two entries change places again.
  Name(Entry(other), u"Gamma");
  EXPECT_EQ(Groups().substr(0, Groups().find(" |")), "61001{}:3," + std::to_string(other));
  Name(Entry(other), u"Aaa", 1);
  EXPECT_EQ(Groups().substr(0, Groups().find(" |")), "61001{}:3," + std::to_string(other))
      << "a name delivered with a value is shown but not re-sorted";
}

TEST_F(GmCtlSkListTest, DuplicatesGetStepIdsAndTheLastGoesFirst) {
  GmSeamRecorder seam({"GmSkGetAttributeText", "GmSkIsAvailable"});
  PrSetValue(GM_SKLIST_PREF_GROUPING, 3);
  MakeList();
  Add(kAttr20);
  // The different flag does not make it a separate skill: the count below includes it.
  Add(kAttr20, GM_SKLIST_F_DIMMED);
  Add(kCostWord1);
  // The second copy gets the skill id plus 8192, here 1 + 8192 = 8193, and stands directly after
  // the first. The remove below takes 8193 and leaves the plain id.
  EXPECT_EQ(Groups(), "59870{}:1,8193,2");
  EXPECT_EQ(Answer(list(), GM_SKLIST_COUNT, kAttr20), 2u);
  EXPECT_EQ(Answer(list(), GM_SKLIST_COUNT, kElite), 0u) << "the skill's group does not exist";
  FrSendMsg(list(), GM_SKLIST_REMOVE, kAttr20, 0);
  EXPECT_EQ(Groups(), "59870{}:1,2");
  EXPECT_EQ(Answer(list(), GM_SKLIST_COUNT, kAttr20), 1u);
  // The elite skill makes a second group, which must disappear with its only entry.
  Add(kElite);
  FrSendMsg(list(), GM_SKLIST_REMOVE, kElite, 0);
  EXPECT_EQ(Groups(), "59870{}:1,2") << "an emptied group goes";
  FrSendMsg(list(), GM_SKLIST_CLEAR, 0, 0);
  EXPECT_EQ(Groups(), "");
  EXPECT_EQ(Answer(list(), GM_SKLIST_IS_EMPTY), 1u);
}

TEST_F(GmCtlSkListTest, RegroupingKeepsTheSelectionAndEveryListFollowsThePreferences) {
  GmSeamRecorder seam({"GmSkGetAttributeText", "GmSkIsAvailable"});
  PrSetValue(GM_SKLIST_PREF_GROUPING, 3);
  PrSetValue(GM_SKLIST_PREF_FORM, 2);
  MakeList();
  // A second list under the same view, without a card and beside the first. Neither list is told
  // about the other, so only the preferences connect them.
  const FrId second = FrCreate(view().frame(), GM_SKLIST_STYLE_NO_CARD, 4, GmCtlSkListProc, 0, nullptr);
  FrSetRect(second, {400, 10}, {300, 400});
  for (FrId l : {list(), second})
    for (uint32_t skill : {kAttr20, kElite, kCostWord1}) {
      const GmSkListRecord rec{skill, 0};
      FrSendMsg(l, GM_SKLIST_ADD, reinterpret_cast<uintptr_t>(&rec), 0);
    }
  // Selects the skill added last, because the default would be a selection that the list made by
  // itself.
  FrSendMsg(list(), GM_SKLIST_SELECT, kCostWord1, 0);
  Frame();
  EXPECT_EQ(Selected().skill, kCostWord1);
  PrSetValue(GM_SKLIST_PREF_GROUPING, 5);  // recharge
  Frame();
  EXPECT_EQ(Groups(), "58919{1:15}:1 | 58919{1:20}:265,2");
  EXPECT_EQ(Selected().skill, kCostWord1) << "the selection survives the regroup";
  Array<wchar> shown;
  // Asks the card's name label for its text. It must be the name of the selected skill, so the
  // card is filled again after the regroup.
  FrSendMsg(FrGetChild(Kid(GM_SKLIST_CHILD_CARD), GM_SKCARD_CHILD_NAME), 70, 0, reinterpret_cast<uintptr_t>(&shown));
  EXPECT_EQ(GmTextSpy(shown.Data()), std::to_string(ConstGetSkill(kCostWord1)->nameId) + "{}") << "and shows on the card";
  // The other list regrouped too, and both re-form their entries.
  const FrId secondGroups = CtlViewGetContent(FrGetChild(second, GM_SKLIST_CHILD_VIEW));
  uint32_t groups = 0;
  // Steps through the second list's groups by child id until the step returns 0, since the Groups
  // string describes the fixture's own list.
  for (FrId g = CtlFrameListStep(secondGroups, CTL_FLIST_FIRST, 0, nullptr); g;
       g = CtlFrameListStep(secondGroups, CTL_FLIST_NEXT, FrGetChildId(g), nullptr))
    ++groups;
  EXPECT_EQ(groups, 2u);
  EXPECT_EQ(FrGetPreferredSize(Entry(kElite), {200, 0}).y, 26) << "rows";
  // The entries exist already, so their new width shows that a change of form reaches them without
  // adding the skills again.
  PrSetValue(GM_SKLIST_PREF_FORM, 0);
  Frame();
  EXPECT_EQ(FrGetPreferredSize(Entry(kElite), {200, 0}).x, 84) << "large icons";
  FrDestroy(second);
}

namespace {

// The centre of a frame in root coordinates.
Vec2 CentreOf(FrId frame) {
  Vec2 size{0, 0};
  FrGetGeometry(frame, nullptr, &size, nullptr, nullptr);
  return FrMapPoint(frame, Vec2{size.x / 2, size.y / 2}, 0);
}

TEST_F(GmCtlSkListTest, DragFromAnEntryAsksTheParentAndCarriesSkillOwnerAndKind) {
  GmSeamRecorder seam({"GmSkIsAvailable", "GmSkGetAttributeText"});
  PrSetValue(GM_SKLIST_PREF_GROUPING, 3);
  PrSetValue(GM_SKLIST_PREF_FORM, 2);
  MakeList();
  // The owner set here must arrive in the drop record along with the skill.
  FrSendMsg(list(), GM_SKLIST_OWNER, kOwn, 0);
  Add(kAttr20);
  Add(kCostWord1);
  CatchSkillDrops();
  // Drops the notices caused by building the list, so the comparison below sees only those of the
  // press.
  notices.clear();
  const Vec2 at = CentreOf(Entry(kCostWord1));
  input().Press(FrButtonLeft, at);
  Frame();
  const std::string sel = "8 " + std::to_string(kCostWord1) + " 0";
  // Code 8 reports the selection, 7 asks whether the skill may be dragged, and 6 asks for the
  // size. The order matters: the parent already knows which skill is selected when it is asked.
  EXPECT_EQ(notices, (std::vector<std::string>{"8 0 0", sel, "7", "6"})) << "selected first, then the two questions";
  // The dragged picture is a child of the root frame, so its presence tells whether a drag is
  // running.
  ASSERT_NE(FrGetChild(0, FR_CHILD_CURSOR), 0u);
  EXPECT_EQ(CursorSize().x, 40);
  EXPECT_EQ(CursorSize().y, 30);
  DragOntoTarget();
  EXPECT_EQ(droppedKind, GM_SKILL_DRAG_KIND);
  EXPECT_EQ(dropped.skill, kCostWord1);
  EXPECT_EQ(dropped.owner, kOwn);
  EXPECT_EQ(dropped.kind, GM_SKILL_DRAG_KIND);
  DropOnTarget();
  EXPECT_EQ(FrGetChild(0, FR_CHILD_CURSOR), 0u);
  // Refused, or the list gone while the parent answers: no drag.
  for (const bool destroy : {false, true}) {
    // In the second round the parent agrees to the drag, so only the loss of the list during the
    // question can stop it. The code must not touch the list after that answer.
    mayDrag = destroy ? 1 : 0;
    destroyOnAsk = destroy;
    notices.clear();
    input().Press(FrButtonLeft, at);
    Frame();
    EXPECT_EQ(FrGetChild(0, FR_CHILD_CURSOR), 0u) << destroy;
    EXPECT_EQ(notices.back(), "7") << "no size question after " << (destroy ? "the list went" : "a refusal");
    // Lets the button go so that the next round begins with a new press.
    input().Release(FrButtonLeft, at);
    Frame();
  }
  EXPECT_FALSE(FrExists(list()));
}

TEST_F(GmCtlSkListTest, TheCardIsAbsentWithItsStyleAndHiddenWhenTheViewWouldBeTooLow) {
  GmSeamRecorder seam({"GmSkIsAvailable", "GmSkGetAttributeText"});
  MakeList(GM_SKLIST_STYLE_NO_CARD);
  EXPECT_EQ(Kid(GM_SKLIST_CHILD_CARD), 0u);
  Add(kAttr20);
  Frame();
  EXPECT_EQ(Selected().skill, kAttr20) << "selection works without a card";
  // The list has to go before MakeList creates the next one.
  FrDestroy(list());
  struct Case {
    float height;
    bool cardShown;
  } const cases[] = {{400, true}, {240, true}, {200, false}};
  // The card is 145 high and the view must keep at least 60. At 240 there are 95 left below the
  // card, which is enough even with the other parts. At 200 only 55 would be left, so the card is
  // hidden.
  for (const Case& c : cases) {
    MakeList(0, {300, c.height});
    const FrId card = Kid(GM_SKLIST_CHILD_CARD);
    // A hidden card still exists as a child, unlike with the style that leaves it out.
    ASSERT_NE(card, 0u);
    EXPECT_EQ(FrIsVisible(card) != 0, c.cardShown) << c.height;
    Vec2 view{0, 0}, cardSize{0, 0}, cardPos{0, 0};
    FrGetGeometry(Kid(GM_SKLIST_CHILD_VIEW), nullptr, &view, nullptr, nullptr);
    FrGetGeometry(card, &cardPos, &cardSize, nullptr, nullptr);
    if (c.cardShown) {
      EXPECT_EQ(cardSize.y, 145);
      // Heights count upwards from the bottom edge, so position plus size equals the list's height
      // at the top.
      EXPECT_EQ(cardPos.y + cardSize.y, c.height) << "at the top";
      EXPECT_GE(view.y, 60);
    }
    FrDestroy(list());
  }
}

TEST_F(GmCtlSkListTest, GroupStatesComeFromTheOwnersContexts) {
  GmSeamRecorder seam({"GmSkIsAvailable", "GmSkGetAttributeText"});
  PrSetValue(GM_SKLIST_PREF_GROUPING, 0);
  MakeList();
  Add(kAttr20);
  Add(kNeither);
  // An entry's direct parent is the part of the group that folds, so its visibility tells whether
  // the group is open.
  const auto open = [&](uint32_t skill) { return FrIsVisible(FrGetParent(Entry(skill))) != 0; };
  EXPECT_TRUE(open(kAttr20)) << "kind 5: every group open before a kind is given";
  FrSendMsg(list(), GM_SKLIST_OWNER, kOwn, 0);
  FrSendMsg(list(), GM_SKLIST_CONTEXT_KIND, 1, 0);
  EXPECT_FALSE(open(kAttr20)) << "an attribute the owner lacks";
  EXPECT_TRUE(open(kNeither));
  // Gaining the attribute opens the group.
  Attribute(kOwn, 20, 3);
  // Changing the attribute and announcing it are two steps. The group is checked only after the
  // contexts have been told.
  GmCtlSkListContextUpdateAttribute(kOwn, 20);
  EXPECT_TRUE(open(kAttr20));
  // The header's click toggles the context, and the list follows it.
  const FrId group = FrGetParent(FrGetParent(Entry(kNeither)));
  FrNotifyParent(FrGetChild(group, GM_SKGROUP_CHILD_HEADER), 6, 0, 0);
  EXPECT_FALSE(open(kNeither));
  // Asks for kind 1, mode 0 and key 51, the key of skills with neither attribute nor title. The 0
  // shows that the click was stored in the owner's context as well as on the screen.
  EXPECT_EQ(GmCtlSkListContextQuery(kOwn, 1, 0, 51), 0u);
}

TEST_F(GmCtlSkListTest, ProfessionGroupsFollowTheOwnersProfessions) {
  GmSeamRecorder seam({"GmSkIsAvailable"});
  PrSetValue(GM_SKLIST_PREF_GROUPING, 4);
  MakeList();
  FrSendMsg(list(), GM_SKLIST_OWNER, kOwn, 0);
  Add(kProf1);
  Add(kAttr20);  // profession 4
  // Without known professions both count as foreign and share a header, but they stay two groups
  // because their keys, 1 and 4, differ.
  EXPECT_EQ(Groups(), "57819{}:20 | 57819{}:1") << "neither is the owner's yet";
  // Primary 4 and secondary 1 give each group a new header and change the order, although no skill
  // was added again.
  ChCliGetContext()->ChCliAttribMsg184(kOwn, 4, 1, 0);
  EXPECT_EQ(Groups(), "57820{}:1 | 57822{}:20");
  // Sends the same two professions the other way round for agent 99. If the list did not check the
  // agent, the headers would be swapped.
  ChCliGetContext()->ChCliAttribMsg184(99, 1, 4, 0);
  EXPECT_EQ(Groups(), "57820{}:1 | 57822{}:20") << "another agent's professions";
}

}  // namespace
