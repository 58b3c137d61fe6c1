// The product skill list on the store kit: its sections by item with their
// header and skill rows, the counts it answers, the order of a section once
// its last name has arrived, and the details pane that shows it.
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Store/StoreApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiIconApi.h"
#include "support/content/ContentSkImage.h"
#include "support/gameui/GmUiSpy.h"
#include "support/store/StoreKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// The listable skills of a campaign and profession, as the skill table has them.
std::vector<uint32_t> Listed(uint32_t campaign, uint32_t profession) {
  std::vector<uint32_t> out;
  uint32_t cursor = 0, skill = 0;
  while (ChCliNextSkillOf(campaign, profession, &cursor, &skill))
    if (!(ConstGetSkill(skill)->flags & STORE_SKILL_EXCLUDED)) out.push_back(skill);
  return out;
}

class StoreSkillsTest : public StoreKit {
 protected:
  void SetUp() override {
    StoreKit::SetUp();
    UseUiWords();
    list = FrCreate(host, 0, 9, StoreSkillListProc, 0, nullptr);
    FrSetRect(list, {0, 0}, {600, 400});
  }
  StoreSkillCounts Fill(uint32_t item) {
    StoreSkillCounts n = {~0u, ~0u};
    FrSendMsg(list, STORE_SKILLS_MSG_FILL, item, reinterpret_cast<uintptr_t>(&n));
    Frame();
    return n;
  }
  FrId Rows() const { return CtlViewGetContent(FrGetChild(list, 0)); }
  // The list's rows in order: a header (skills {~0, ~0}, visible or not) or
  // a skill row with its two skills.
  struct Row {
    bool header, shown;
    uint32_t skills[2];
  };
  std::vector<Row> Read() const {
    std::vector<Row> rows;
    for (int32_t id = 0;; ++id) {
      const FrId row = CtlFrameListGetItem(Rows(), id);
      if (!row) break;
      StoreSkillRowState st = {{~0u, ~0u}, {}};
      FrSendMsg(row, STORE_SKILL_ROW_MSG_STATE, 0, reinterpret_cast<uintptr_t>(&st));
      rows.push_back({st.skills[0] == ~0u, FrIsVisible(row) != 0, {st.skills[0], st.skills[1]}});
    }
    return rows;
  }
  void Name(uint32_t campaign, uint32_t profession, uint32_t skill, const std::u16string& name) {
    const FrDecodedTextRec rec = {StoreSkillKey(campaign, profession, skill), name.c_str()};
    FrSendToTop(&FrGetRecord(list)->handlers, FR_MSG_TEXT_READY, reinterpret_cast<uintptr_t>(&rec), 0);
  }
  // Every listed skill of the item named "S" and 99999 less its id, so that
  // a section sorted by name runs from the highest id down; the names come
  // in skill order, the last one completing each section.
  void NameAll(uint32_t item) {
    const StoreSkillPlan plan = StoreSkillPlanOf(item);
    for (uint32_t p = 0; p < plan.professions; ++p) {
      std::vector<uint32_t> skills = plan.withBase ? Listed(0, p) : std::vector<uint32_t>{};
      for (uint32_t s : Listed(plan.campaign, p)) skills.push_back(s);
      for (uint32_t s : skills) Name(plan.campaign, p, s, NameOf(s));
    }
    Frame();
  }
  static std::u16string NameOf(uint32_t skill) {
    const std::string n = "S" + std::to_string(99999 - skill);
    return std::u16string(n.begin(), n.end());
  }
  FrId list = 0;
};

// The copies that compose the skill rows' icons, while it lives: "icon" for
// an icon file into a cell, "frame <cell> mode <mode>" for a cell of the
// shared frame sheet over it.
struct StoreSkillsIconCopies {
  static inline std::vector<std::string> log;
  static inline UiIconListCalls saved;
  StoreSkillsIconCopies() {
    saved = g_uiIconListCalls;
    log.clear();
    g_uiIconListCalls.setCell = [](HFrameImageList list, uint32_t cell, ImgPoint offset, HGrTexture source,
                                   ImgRect rect, uint32_t arg, uint32_t flags) {
      log.push_back("icon at " + std::to_string(offset.x) + "," + std::to_string(offset.y));
      saved.setCell(list, cell, offset, source, rect, arg, flags);
    };
    g_uiIconListCalls.copyCell = [](HFrameImageList dst, uint32_t dstCell, HFrameImageList src, uint32_t srcCell,
                                    uint32_t mode) {
      log.push_back("frame " + std::to_string(srcCell) + " mode " + std::to_string(mode));
      saved.copyCell(dst, dstCell, src, srcCell, mode);
    };
  }
  ~StoreSkillsIconCopies() { g_uiIconListCalls = saved; }
};

// The colours a text control is given (control message 74).
std::vector<uint32_t> s_nameColours;
uint32_t StoreSkillsColourSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == 74) s_nameColours.push_back(uint32_t(p1));
  return FrCallNextProc(msg, p1, p2);
}

// Each item's sections in order, each a header and its skills two to a row
// (the base campaign's first for items 27-29), and the counts a and b.
TEST_F(StoreSkillsTest, SectionsAndCountsByItem) {
  const struct {
    uint32_t item, campaign, professions;
    bool withBase;
  } cases[] = {{49, 0, 7, false}, {27, 1, 7, true}, {28, 2, 9, true}, {53, 4, 11, false}, {19, 0, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    const StoreSkillCounts n = Fill(c.item);
    NameAll(c.item);
    const std::vector<Row> rows = Read();
    uint32_t a = 0, b = 0;
    size_t at = 0;
    for (uint32_t p = 0; p < c.professions; ++p) {
      SCOPED_TRACE(p);
      std::vector<uint32_t> skills = c.withBase ? Listed(0, p) : std::vector<uint32_t>{};
      a += uint32_t(skills.size());
      const std::vector<uint32_t> own = Listed(c.campaign, p);
      b += uint32_t(own.size());
      skills.insert(skills.end(), own.begin(), own.end());
      ASSERT_LT(at, rows.size());
      EXPECT_TRUE(rows[at].header);
      EXPECT_EQ(rows[at].shown, !skills.empty() || c.withBase) << "a profession with nothing listed has no header";
      ++at;
      std::vector<uint32_t> shown;
      for (size_t r = 0; r < (skills.size() + 1) / 2; ++r, ++at) {
        ASSERT_LT(at, rows.size());
        ASSERT_FALSE(rows[at].header);
        shown.push_back(rows[at].skills[0]);
        if (rows[at].skills[1]) shown.push_back(rows[at].skills[1]);
      }
      std::sort(skills.begin(), skills.end(), std::greater<uint32_t>());
      EXPECT_EQ(shown, skills) << "every listed skill once in name order, the last row holding one when odd";
    }
    EXPECT_EQ(at, rows.size());
    EXPECT_EQ(n.base, a);
    EXPECT_EQ(n.own, b);
  }
}

// Each section's header names its profession (item 53 lists all eleven).
TEST_F(StoreSkillsTest, HeadersNameTheirProfessions) {
  Fill(53);
  std::vector<std::u16string> names;
  for (int32_t id = 0;; ++id) {
    const FrId row = CtlFrameListGetItem(Rows(), id);
    if (!row) break;
    StoreSkillRowState st = {{~0u, ~0u}, {}};
    FrSendMsg(row, STORE_SKILL_ROW_MSG_STATE, 0, reinterpret_cast<uintptr_t>(&st));
    if (st.skills[0] == ~0u) names.push_back(UiKitControlText(FrGetChild(row, 0)));
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Common", u"Knight", u"Hunter", u"Cleric", u"Warlock", u"Trickster",
                                                u"Sorcerer", u"Rogue", u"Shaman", u"Lancer", u"Bard"}));
}

// The demo table must give the cases above something to list.
TEST_F(StoreSkillsTest, DemoTableListsSkillsForTheItems) {
  size_t campaign0 = 0, campaign1 = 0;
  for (uint32_t p = 0; p < 7; ++p) campaign0 += Listed(0, p).size(), campaign1 += Listed(1, p).size();
  EXPECT_GT(campaign0, 2u);
  EXPECT_GT(campaign1, 0u);
}

// Names delivered in any order: once the section's last name has arrived it
// is sorted by them, an empty name first.
TEST_F(StoreSkillsTest, ASectionSortsByItsNames) {
  uint32_t profession = 0;
  std::vector<uint32_t> skills;
  for (uint32_t p = 0; p < 7 && skills.size() < 3; ++p)
    if (std::vector<uint32_t> s = Listed(0, p); s.size() >= 3) profession = p, skills = s;
  ASSERT_GE(skills.size(), 3u) << "a profession of campaign 0 with three skills";
  Fill(49);
  // Names that sort against the skill order: the last skill first.
  std::vector<std::u16string> names;
  for (size_t i = 0; i < skills.size(); ++i) names.push_back(u"Skill " + std::u16string(1, char16_t(u'z' - i)));
  const auto order = [&]() {
    std::vector<uint32_t> out;
    std::vector<Row> rows = Read();
    size_t at = 0;
    for (uint32_t p = 0; p < profession; ++p) at += 1 + (Listed(0, p).size() + 1) / 2;
    for (size_t r = 0; r < (skills.size() + 1) / 2; ++r)
      for (uint32_t s : rows[at + 1 + r].skills)
        if (s) out.push_back(s);
    return out;
  };
  // Delivered from the last skill to the first, the first skill's name empty.
  for (size_t i = skills.size(); i-- > 1;) {
    Name(0, profession, skills[i], names[i]);
  }
  Name(0, profession, skills[0], u"");
  std::vector<uint32_t> want = {skills[0]};
  for (size_t i = skills.size(); i-- > 1;) want.push_back(skills[i]);
  EXPECT_EQ(order(), want);
}

// A row shows its entries' skills, and a row of one leaves the second empty.
TEST_F(StoreSkillsTest, RowShowsItsPair) {
  const FrId row = FrCreate(host, 0, 3, StoreSkillRowProc, 0, nullptr);
  FrSetRect(row, {0, 0}, {400, 40});
  StoreSkillEntry one = {u"Alpha", 1}, two = {u"Beta", 2};
  const struct {
    StoreSkillPair pair;
    uint32_t want[2];
  } cases[] = {{{{&one, &two}}, {1, 2}}, {{{&two, nullptr}}, {2, 0}}};
  for (const auto& c : cases) {
    FrSendMsg(row, STORE_SKILL_ROW_MSG_SHOW, reinterpret_cast<uintptr_t>(&c.pair), 0);
    Frame();
    StoreSkillRowState st = {};
    FrSendMsg(row, STORE_SKILL_ROW_MSG_STATE, 0, reinterpret_cast<uintptr_t>(&st));
    EXPECT_EQ(st.skills[0], c.want[0]);
    EXPECT_EQ(st.skills[1], c.want[1]);
    EXPECT_EQ(UiKitControlText(FrGetChild(row, 0)), std::u16string(c.pair.entries[0]->name));
  }
  FrDestroy(row);
}

// The details pane of a kind-3 item with skills (item 51 in the demo table):
// the check button shows and hides the list, which starts hidden.
TEST_F(StoreSkillsTest, DetailsPaneCheckButtonShowsTheList) {
  const ConstStoreItemRec* rec = ConstGetStoreItem(51);
  ASSERT_EQ(rec->layoutKind, 3u);
  const FrId pane = FrCreate(host, 0, 40, StoreProductDetailsProc, 0, nullptr);
  FrSetRect(pane, {0, 0}, {700, 500});
  CtlSendMsg(pane, STORE_DETAILS_MSG_SHOW, 51);
  Frame();
  const FrId check = FrGetChild(pane, 8), skills = FrGetChild(pane, 9);
  ASSERT_TRUE(check && skills);
  EXPECT_TRUE(FrIsVisible(check));
  EXPECT_FALSE(FrIsVisible(skills));
  EXPECT_NE(CtlFrameListGetItem(CtlViewGetContent(FrGetChild(skills, 0)), 0), 0u) << "filled for item 51";
  for (bool shown : {true, false}) {
    Click(check);
    Frame();
    EXPECT_EQ(FrIsVisible(skills) != 0, shown);
  }
  CtlSendMsg(pane, STORE_DETAILS_MSG_SHOW, 7);
  Frame();
  if (ConstGetStoreItem(7)->layoutKind != 3) {
    EXPECT_FALSE(FrIsVisible(check));
    EXPECT_FALSE(FrIsVisible(skills));
  }
  FrDestroy(pane);
}

// An elite skill's name is drawn in (50, 185, 230) and its icon gets the
// elite frame over the common one; any other skill white with the common
// frame alone.
TEST_F(StoreSkillsTest, EliteSkillsTakeTheirColourAndFrame) {
  const auto first = [](bool elite) {
    for (uint32_t s = 1; s < CONST_SKILL_COUNT; ++s)
      if (UiGetSkillIcon(s) && bool(ConstGetSkill(s)->flags & STORE_SKILL_ELITE) == elite) return s;
    return 0u;
  };
  const struct {
    bool elite;
    uint32_t colour;
    std::vector<std::string> copies;
  } cases[] = {
      {true, STORE_SKILL_ELITE_COLOUR, {"icon at 4,4", "frame 0 mode 2", "frame 2 mode 3"}},
      {false, STORE_SKILL_PLAIN_COLOUR, {"icon at 4,4", "frame 0 mode 2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elite ? "elite" : "plain");
    const uint32_t skill = first(c.elite);
    ASSERT_NE(skill, 0u) << "the demo table has such a skill with an icon";
    Archive().Add(UiGetSkillIcon(skill), 0, ContentSkImageIcon(UiGetSkillIcon(skill)));
    const FrId row = FrCreate(host, 0, 3, StoreSkillRowProc, 0, nullptr);
    FrSetRect(row, {0, 0}, {400, 40});
    FrAddHandler(FrGetChild(row, 0), StoreSkillsColourSpy, 0);
    s_nameColours.clear();
    StoreSkillsIconCopies copies;
    StoreSkillEntry entry = {u"Name", skill};
    const StoreSkillPair pair = {{&entry, nullptr}};
    FrSendMsg(row, STORE_SKILL_ROW_MSG_SHOW, reinterpret_cast<uintptr_t>(&pair), 0);
    StoreSkillRowState st = {};
    for (int32_t i = 0; i < 100 && !st.iconReady[0]; ++i) {
      Frame();
      FrSendMsg(row, STORE_SKILL_ROW_MSG_STATE, 0, reinterpret_cast<uintptr_t>(&st));
    }
    ASSERT_TRUE(st.iconReady[0]) << "the icon file arrives";
    EXPECT_EQ(s_nameColours, std::vector<uint32_t>{c.colour});
    EXPECT_EQ(copies.log, c.copies) << "composed once, when the icon is in";
    FrDestroy(row);
  }
}

// The details pane of a skill item hands the list's counts to its
// description: parameter 3 a + b, 4 a (the base campaign's) and 5 b.
TEST_F(StoreSkillsTest, DetailsPassTheCountsToTheDescription) {
  for (uint32_t item : {27u, 49u, 52u}) {
    SCOPED_TRACE(item);
    const StoreSkillPlan plan = StoreSkillPlanOf(item);
    uint32_t a = 0, b = 0;
    for (uint32_t p = 0; p < plan.professions; ++p) {
      if (plan.withBase) a += uint32_t(Listed(0, p).size());
      b += uint32_t(Listed(plan.campaign, p).size());
    }
    ASSERT_GT(b, 0u);
    const FrId pane = FrCreate(host, 0, 40, StoreProductDetailsProc, 0, nullptr);
    FrSetRect(pane, {0, 0}, {700, 500});
    CtlSendMsg(pane, STORE_DETAILS_MSG_SHOW, item);
    Frame();
    Array<wchar> source;
    CtlTextMlGetSourceText(FrGetChild(pane, 7), &source);
    const std::string spied = GmTextSpy(source.Count() ? source.Data() : nullptr);
    const std::string want = "3:" + std::to_string(a + b) + ",4:" + std::to_string(a) + ",5:" + std::to_string(b) + ",";
    EXPECT_NE(spied.find(want), std::string::npos) << spied;
    FrDestroy(pane);
  }
}

}  // namespace
