// The skill tooltip: which statistics a skill shows and in what order, the
// header row's layout and the size it asks for, the description of each mode
// with its hint and the events that rebuild it. The upkeep tooltip: its three
// lines and its size.
#include "Base/rtl/ArrayApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Windows/Tips/GmTipsApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmSkIconKit.h"
#include "support/gameui/GmUiKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks the skill tooltip and the upkeep tooltip against real skill records. For the skill tip,
// the seam recorder answers the rank and description helpers with fixed values, which makes the
// description predictable and lets the tests count rebuilds by counting calls. Skills are picked
// by searching the table for the statistics a test needs, not by fixed ids. Layout tests measure
// child frames in the tip's client units, with y pointing up. The upkeep fixture works separately,
// declaring agents in a world state recorder and reading three text lines.
constexpr int32_t kTipSkillChild = 0x3100;
constexpr uint32_t kTipSkillAgent = 7;
constexpr uint32_t kTipSkillDescText = 60001;  // what the description helpers answer

class GmTipSkillTest : public GmUiKit {
 protected:
  void SetUp() override {
    GmUiKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    // Saved because the hint test remaps keys; TearDown puts this map back.
    FrGetKeyMap(FR_KEY_COUNT, savedMap_);
    seam_ = std::make_unique<GmSeamRecorder>(std::initializer_list<std::string>{
        "GmSkGetAttributeRank", "GmSkGetDescription", "GmSkGetDescriptionAtRank"});
    // The 9 comes back as the rank argument of GmSkGetDescriptionAtRank, which shows that the tip
    // passes on the rank it asked for.
    seam_->Answer("GmSkGetAttributeRank", 9);
    seam_->AnswerText("GmSkGetDescription", TextFromId(kTipSkillDescText));
    seam_->AnswerText("GmSkGetDescriptionAtRank", TextFromId(kTipSkillDescText));
  }
  void TearDown() override {
    // Undone in reverse of SetUp: the tip goes while the replaced helpers and the key map it was
    // built with are still in place.
    if (tip_ && FrExists(tip_)) FrDestroy(tip_);
    seam_.reset();
    FrSetKeyMap(FR_KEY_COUNT, savedMap_);
    prefs_.reset();
    GmUiKit::TearDown();
  }
  // In these tests the record reads skill, hint, mode, agent, rank. Unlike the item fixture, this
  // does not destroy an earlier tip, so a test that opens several must destroy each one before the
  // next.
  FrId Open(const GmTipSkillRec& rec, float width = 300) {
    tip_ = view().Open(kTipSkillChild, GmTipSkillProcOwn, reinterpret_cast<uintptr_t>(&rec));
    FrSetRect(tip_, Vec2{100, 100}, Vec2{width, 200});
    Frame();
    return tip_;
  }
  // The children's ids in creation order.
  std::string Kids() const {
    std::string out;
    // Relation 1 starts at the first child and relation 5 steps to the next, until 0 ends the
    // walk.
    for (FrId c = FrGetRelative(tip_, 1, 0); c; c = FrGetRelative(tip_, 5, c))
      out += (out.empty() ? "" : " ") + std::to_string(FrGetChildId(c));
    return out;
  }
  std::string Description() const {
    Array<wchar> text;
    CtlTextMlGetSourceText(FrGetChild(tip_, GM_TIPSKILL_CHILD_DESCRIPTION), &text);
    return text.Count() ? GmTextSpy(text.Data()) : "";
  }
  // Modes 0 and 2 describe through the rank helper and mode 1 through the plain one; the sum
  // counts builds whatever the mode.
  size_t Builds() const {
    return seam_->CallsOf("GmSkGetDescription").size() + seam_->CallsOf("GmSkGetDescriptionAtRank").size();
  }
  // A child's rectangle in the tooltip's client units.
  FrRect RectOf(int32_t child) const {
    const FrId c = FrGetChild(tip_, child);
    Vec2 size{0, 0};
    FrGetGeometry(c, nullptr, &size, nullptr, nullptr);
    // Mapping the child's own origin gives its lower left corner in the tip, so y1 is the upper
    // edge.
    const Vec2 at = FrMapPoint(c, Vec2{0, 0}, tip_);
    return {at.x, at.y, at.x + size.x, at.y + size.y};
  }
  Vec2 ClientSize() const {
    Vec2 size{0, 0};
    FrGetGeometry(tip_, nullptr, &size, nullptr, nullptr);
    const FrRect m = FrGetMargins(tip_);
    return {size.x - m.x0 - m.x1, size.y - m.y0 - m.y1};
  }
  // The first skill of the game's table whose statistics are `kinds`, or of `n` statistics.
  static std::vector<uint32_t> KindsOf(uint32_t skill) {
    // Room for the seven kinds there are: 1, 3, 4, 9, 6, 5 and 7. Just the first n entries are
    // filled and copied.
    uint32_t got[7];
    const uint32_t n = GmTipSkillStatKinds(GmSkStatFactsOf(skill), got);
    return std::vector<uint32_t>(got, got + n);
  }
  // The comparison includes order, so kinds must be given in creation order: {3, 6, 5} can match
  // where {6, 5, 3} cannot.
  static uint32_t SkillWith(const std::vector<uint32_t>& kinds) {
    for (uint32_t skill = 1; skill <= GM_SKIMG_SKILL_MAX; ++skill)
      if (KindsOf(skill) == kinds) return skill;
    // The search starts at skill 1, which leaves 0 free to mean that none was found.
    return 0;
  }
  static uint32_t SkillOf(size_t n) {
    for (uint32_t skill = 1; skill <= GM_SKIMG_SKILL_MAX; ++skill)
      if (KindsOf(skill).size() == n) return skill;
    return 0;
  }

  FrId tip_ = 0;
  std::unique_ptr<GmSeamRecorder> seam_;
  uint32_t savedMap_[FR_KEY_COUNT] = {};
  std::unique_ptr<PrDefaultsScope> prefs_;
};

struct TipStatCase {
  const char* what;
  GmSkStatFacts facts;
  std::vector<uint32_t> kinds;
};

// The facts are written by hand so that nearly every row turns on one field. The group word counts
// when negative as well (-5 here, 4 in the last row); flags 2 lacks bit 0 and hides kind 9;
// 0x20000 gives kind 7 while 0x20001 does not.
TEST_F(GmTipSkillTest, StatisticsByTheSkillRecord) {
  // groupWord, adrenaline, seconds, recharge, special kind, value 1, value 2, flags
  const TipStatCase cases[] = {
      {"none", {0, 0, 0, 0, 0, 0, 0, 0}, {}},
      {"kind-1 value", {0, 25, 0, 0, 0, 0, 0, 0}, {1}},
      {"group word", {-5, 0, 0, 0, 0, 0, 0, 0}, {3}},
      {"kind-4 byte", {0, 0, 0, 0, 0, 2, 0, 0}, {4}},
      {"kind-9 byte with flag bit 0", {0, 0, 0, 0, 0, 0, 3, 1}, {9}},
      {"kind-9 byte without it", {0, 0, 0, 0, 0, 0, 3, 2}, {}},
      {"kind-6 word 0", {0, 0, 0, 0, 0, 0, 0, 0}, {}},
      {"kind-6 word never", {0, 0, 0, GM_SKSTAT_NEVER, 0, 0, 0, 0}, {}},
      {"kind-6 word 12", {0, 0, 0, 12, 0, 0, 0, 0}, {6}},
      {"kind-5 float", {0, 0, 0.75f, 0, 0, 0, 0, 0}, {5}},
      {"kind-7 word 0x20000", {0, 0, 0, 0, 0x20000, 0, 0, 0}, {7}},
      {"kind-7 word 0x20001", {0, 0, 0, 0, 0x20001, 0, 0, 0}, {}},
      {"all, in creation order", {4, 25, 2, 12, 0x20000, 1, 1, 1}, {1, 3, 4, 9, 6, 5, 7}},
  };
  for (const TipStatCase& c : cases) {
    uint32_t kinds[7];
    const uint32_t n = GmTipSkillStatKinds(c.facts, kinds);
    EXPECT_EQ(std::vector<uint32_t>(kinds, kinds + n), c.kinds) << c.what;
  }
}

// The children of a real skill: its statistics by kind, then name and description.
TEST_F(GmTipSkillTest, ChildrenAndTheirOrder) {
  const uint32_t skill = SkillOf(3);
  ASSERT_NE(skill, 0u);
  Open({skill, 0, 1, 0, 0});
  std::string expected;
  for (uint32_t kind : KindsOf(skill)) expected += std::to_string(kind) + " ";
  // Ids 12 and 11 are the name and the description, which follow the statistics in that order.
  EXPECT_EQ(Kids(), expected + "12 11");
  Array<wchar> name;
  CtlTextMlGetSourceText(FrGetChild(tip_, GM_TIPSKILL_CHILD_NAME), &name);
  EXPECT_EQ(GmTextSpy(name.Data()), GmTextSpy(TextFromId(ConstGetSkill(skill)->nameId)));
  EXPECT_EQ(Description(), std::to_string(kTipSkillDescText) + "{}");
}

// Statistics pack from the row's end in the order 6, 5, 1, 3, 9, 4, 7, each
// 35 wide; the name at the row's start; the description 5 under the taller of
// the name and the statistics less 4.
TEST_F(GmTipSkillTest, HeaderRowLayout) {
  // The search uses creation order, 3, 6, 5; on screen the same three run 6, 5, 3 inward from the
  // right edge.
  const uint32_t skill = SkillWith({3, 6, 5});
  ASSERT_NE(skill, 0u) << "a skill of cost, recharge and time";
  Open({skill, 0, 1, 0, 0});
  const Vec2 client = ClientSize();
  // With y pointing up, the client height is also the coordinate of its top edge.
  const float top = client.y;
  const FrRect s6 = RectOf(6), s5 = RectOf(5), s3 = RectOf(3), name = RectOf(GM_TIPSKILL_CHILD_NAME);
  EXPECT_FLOAT_EQ(s6.x1, client.x);
  EXPECT_FLOAT_EQ(s6.x0, client.x - 35);
  EXPECT_FLOAT_EQ(s5.x1, client.x - 35);
  EXPECT_FLOAT_EQ(s5.x0, client.x - 70);
  EXPECT_FLOAT_EQ(s3.x1, client.x - 70);
  EXPECT_FLOAT_EQ(s3.x0, client.x - 105);
  EXPECT_FLOAT_EQ(s6.y1, top + 4) << "statistics reach 4 above the row";
  EXPECT_FLOAT_EQ(name.x0, 0);
  EXPECT_FLOAT_EQ(name.y1, top);
  const float statHeight = std::max({s6.y1 - s6.y0, s5.y1 - s5.y0, s3.y1 - s3.y0});
  // Statistics stand 4 above the row, so that much of their height takes no room in it. With
  // statistics 24 tall and a name 18 tall, the row is 20 and the description starts 25 below the
  // top.
  const float row = std::max({statHeight - 4, 0.0f, name.y1 - name.y0});
  EXPECT_FLOAT_EQ(RectOf(GM_TIPSKILL_CHILD_DESCRIPTION).y1, top - row - 5);
}

// Without statistics the name stands alone and the tooltip takes the
// description's width for 200; statistics count at least 35 each.
TEST_F(GmTipSkillTest, SizeQuery) {
  const uint32_t plain = SkillWith({});
  ASSERT_NE(plain, 0u);
  std::u16string words;
  for (int i = 0; i < 40; ++i) words += u"word ";
  // Set before the tip opens, since the description is fetched while it is built. Forty times five
  // characters is long enough to wrap at 200.
  seam_->AnswerText("GmSkGetDescription", TextEncodedOrLiteral(reinterpret_cast<const wchar*>(words.c_str())));
  Open({plain, 0, 1, 0, 0});
  EXPECT_EQ(Kids(), "12 11");
  const FrId name = FrGetChild(tip_, GM_TIPSKILL_CHILD_NAME);
  const FrId description = FrGetChild(tip_, GM_TIPSKILL_CHILD_DESCRIPTION);
  const Vec2 wide = FrGetPreferredSize(description, Vec2{200, 0});
  Vec2 size{0, 0};
  const FrRect m = FrGetMargins(tip_);
  size = FrGetPreferredSize(tip_, Vec2{0, 0});
  // The wider of two wishes wins: the description measured at 200, or the name plus 2.
  EXPECT_FLOAT_EQ(size.x - m.x0 - m.x1, std::max(wide.x, FrGetPreferredSize(name, Vec2{0, 0}).x + 2));
  // The description is measured again at the width finally chosen, because its height depends on
  // where it wraps.
  EXPECT_FLOAT_EQ(size.y - m.y1 - m.y0,
                  FrGetPreferredSize(name, Vec2{0, 0}).y + FrGetPreferredSize(description, Vec2{size.x - m.x0 - m.x1, 0}).y + 5);
  FrDestroy(tip_);

  const uint32_t four = SkillOf(4);
  ASSERT_NE(four, 0u);
  Open({four, 0, 1, 0, 0});
  float expected = FrGetPreferredSize(FrGetChild(tip_, GM_TIPSKILL_CHILD_NAME), Vec2{0, 0}).x + 2;
  // Ids below the description's are statistics; name and description are skipped. A statistic
  // narrower than 35 counts as 35, so four that are 30 wide add 140.
  for (FrId c = FrGetRelative(tip_, 1, 0); c; c = FrGetRelative(tip_, 5, c))
    if (FrGetChildId(c) < GM_TIPSKILL_CHILD_DESCRIPTION)
      expected += std::max(FrGetPreferredSize(c, Vec2{0, 0}).x, 35.0f);
  expected = std::max(expected, FrGetPreferredSize(FrGetChild(tip_, GM_TIPSKILL_CHILD_DESCRIPTION), Vec2{200, 0}).x);
  size = FrGetPreferredSize(tip_, Vec2{0, 0});
  EXPECT_FLOAT_EQ(size.x - m.x0 - m.x1, expected);
}

// Mode 0 follows its agent's attribute of the skill and the skill's title;
// preference 50 rebuilds every mode.
TEST_F(GmTipSkillTest, DescriptionRebuilds) {
  // Both limits matter: the events below need a skill with an attribute and a title that can be
  // named.
  const uint32_t skill = GmSkFindSkill([](const ConstSkillRec& r) { return r.attribute < 51 && r.title < 48; });
  // Guarded because these lookups run before the assertion that a skill was found.
  const uint32_t attribute = skill ? ConstGetSkill(skill)->attribute : 0, title = skill ? ConstGetSkill(skill)->title : 0;
  ASSERT_NE(skill, 0u);
  Open({skill, 0, 0, kTipSkillAgent, 0});
  EXPECT_EQ(seam_->CallsOf("GmSkGetAttributeRank"), std::vector<std::string>{std::to_string(skill) + ", 7"});
  EXPECT_EQ(seam_->CallsOf("GmSkGetDescriptionAtRank"), std::vector<std::string>{std::to_string(skill) + ", 9"});
  const size_t built = Builds();
  auto attrib = [](uint32_t agent, uint32_t id) {
    // The slot and record are locals that live just for the send; the callers check the build
    // count straight afterwards, without a frame.
    AttribSlot slot{};
    slot.attributeId = id;
    GameEvtCharAttribSlotRec rec{agent, &slot};
    GameEvtSend<GameEvtCharAttribChanged>(&rec);
  };
  // Near misses: each of the three events differs from a matching one in a single id, so a tip
  // that ignored one of them would show an extra build.
  attrib(kTipSkillAgent, attribute + 1);
  attrib(kTipSkillAgent + 1, attribute);
  GameEvtSend<GameEvtCharTitleChanged>(title + 1);
  EXPECT_EQ(Builds(), built) << "another attribute, agent or title";
  attrib(kTipSkillAgent, attribute);
  EXPECT_EQ(Builds(), built + 1);
  GameEvtSend<GameEvtCharTitleChanged>(title);
  EXPECT_EQ(Builds(), built + 2);
  // Writes the opposite of the current value, so the preference really changes.
  PrSetBool(GM_TIPSKILL_PREF_CONCISE, !PrGetBool(GM_TIPSKILL_PREF_CONCISE));
  EXPECT_EQ(Builds(), built + 3);
  FrDestroy(tip_);

  for (uint32_t mode : {1u, 2u}) {
    Open({skill, 0, mode, kTipSkillAgent, 4});
    const size_t before = Builds();
    // The recorder still holds the calls of the mode 0 part, hence the last entry; its 4 is the
    // record's own rank, not the answered 9.
    if (mode == 2) EXPECT_EQ(seam_->CallsOf("GmSkGetDescriptionAtRank").back(), std::to_string(skill) + ", 4");
    attrib(kTipSkillAgent, attribute);
    GameEvtSend<GameEvtCharTitleChanged>(title);
    EXPECT_EQ(Builds(), before) << "mode " << mode << " follows no rank";
    PrSetBool(GM_TIPSKILL_PREF_CONCISE, !PrGetBool(GM_TIPSKILL_PREF_CONCISE));
    // The neighbouring preference is flipped there and back. Neither change may cause a build,
    // which is why the total rises by one, for the concise preference alone.
    PrSetBool(GM_TIPSKILL_PREF_CONCISE + 1, !PrGetBool(GM_TIPSKILL_PREF_CONCISE + 1));
    PrSetBool(GM_TIPSKILL_PREF_CONCISE + 1, !PrGetBool(GM_TIPSKILL_PREF_CONCISE + 1));
    EXPECT_EQ(Builds(), before + 1) << "mode " << mode;
    FrDestroy(tip_);
  }
}

// The hint follows string 7 and names the key of action 208, or key code 208
// when none is mapped.
TEST_F(GmTipSkillTest, HintNamesTheKey) {
  const uint32_t skill = SkillWith({});
  ASSERT_NE(skill, 0u);
  uint32_t map[FR_KEY_COUNT];
  FrGetKeyMap(FR_KEY_COUNT, map);
  // Takes the action off whatever keys carry it, which forces the fallback to the name of key code
  // 208.
  for (uint32_t& logical : map)
    if (logical == GM_TIPSKILL_HINT_ACTION) logical = 0;
  FrSetKeyMap(FR_KEY_COUNT, map);
  const std::string desc = std::to_string(kTipSkillDescText) + "{}";
  Open({skill, 1, 1, 0, 0});
  // Hint 1 appends string 54515 and hint 2 string 56680, in both cases after string 7 and with the
  // key's name as argument 10.
  EXPECT_EQ(Description(), desc + "+7{}+54515{10:" + GmTextSpy(ConstGetKeyName(208)) + "}");
  FrDestroy(tip_);
  // Built on the cleared map, so key 65 is the one key carrying the action.
  map[65] = GM_TIPSKILL_HINT_ACTION;
  FrSetKeyMap(FR_KEY_COUNT, map);
  Open({skill, 2, 1, 0, 0});
  EXPECT_EQ(Description(), desc + "+7{}+56680{10:" + GmTextSpy(ConstGetKeyName(65)) + "}");
  FrDestroy(tip_);
  // The key is still mapped here, so the missing hint can only be due to the 0 in the record.
  Open({skill, 0, 1, 0, 0});
  EXPECT_EQ(Description(), desc) << "no hint flag";
}

// Opens the upkeep tip on agents held by a recorder scope. The scope is a member, so it outlives
// TearDown, where a tip left over from a failed test is destroyed.
class GmUpkeepInfoTest : public GmUiKit {
 protected:
  void TearDown() override {
    if (tip_ && FrExists(tip_)) FrDestroy(tip_);
    GmUiKit::TearDown();
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < 3; ++i) {
      Array<wchar> source;
      // The lines are children 0 to 2, and message 70 fills the array with a line's source text;
      // an empty array is reported as an empty string.
      FrSendMsg(FrGetChild(tip_, i), 70, 0, reinterpret_cast<uintptr_t>(&source));
      out.push_back(source.Count() ? GmTextSpy(source.Data()) : "");
    }
    return out;
  }
  FrId tip_ = 0;
  AvRecorderScope av_;
};

TEST_F(GmUpkeepInfoTest, ThreeLinesByTheTargetsKind) {
  // The predicate accepts any record, because the test needs just a skill with a name.
  const uint32_t skill = GmSkFindSkill([](const ConstSkillRec&) { return true; });
  const std::string name = GmTextSpy(TextFromId(ConstGetSkill(skill)->nameId));
  av_->DeclareView(21);
  // The two targets are set up alike except for this kind: with 219 the second line is the agent's
  // name, with 512 it is string 704.
  av_->Edit(21)->agentKind = 219;
  av_->DeclareView(22);
  av_->Edit(22)->agentKind = 512;
  for (uint32_t target : {21u, 22u}) {
    const GmUpkeepInfoRec rec{5, skill, target};
    tip_ = view().Open(0x3200, GmUpkeepInfoProc, reinterpret_cast<uintptr_t>(&rec));
    const std::string second = target == 21 ? GmTextSpy(TextEncodedOrLiteral(ChCliGetAgentName(21))) : "704{}";
    EXPECT_EQ(Lines(), (std::vector<std::string>{name, second, "1114{}"})) << target;
    // Three lines stacked from the top edge; the preferred size is their extent.
    const Vec2 size = FrGetPreferredSize(tip_, Vec2{0, 0});
    // The tip takes exactly its preferred size, so that stacked lines must use up the height with
    // nothing left over.
    FrSetRect(tip_, Vec2{100, 100}, size);
    Frame();
    const FrRect m = FrGetMargins(tip_);
    // Walks down from the top edge: each line's upper edge must meet the lower edge of the one
    // before. Three lines of 15 would go 45, 30, 15 and end at 0.
    float top = size.y - m.y0 - m.y1, widest = 0;
    for (int32_t i = 0; i < 3; ++i) {
      const FrId line = FrGetChild(tip_, i);
      Vec2 s{0, 0};
      FrGetGeometry(line, nullptr, &s, nullptr, nullptr);
      const Vec2 at = FrMapPoint(line, Vec2{0, 0}, tip_);
      EXPECT_FLOAT_EQ(at.x, 0) << i;
      EXPECT_FLOAT_EQ(at.y + s.y, top) << i;
      top = at.y;
      widest = std::max(widest, s.x);
    }
    EXPECT_FLOAT_EQ(top, 0) << "the lines fill the height";
    EXPECT_FLOAT_EQ(widest, size.x - m.x0 - m.x1);
    FrDestroy(tip_);
  }
}

}  // namespace
