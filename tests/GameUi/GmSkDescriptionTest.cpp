// A skill's description as text ids and parameters: the quoted numbers over
// a range of ranks, the attribute line, the body's form and the type text;
// seconds in quarters.
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "support/fakes/AllocCounter.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/GmWinStub.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

constexpr uint32_t kSkDescSkill = 30;

class GmSkDescriptionTest : public GmUiKit {
 protected:
  // The skill of type 3 (text 956) without attribute, its three numbers.
  ConstSkillRec& Numbers(uint32_t a0, uint32_t a15, uint32_t b0 = 2, uint32_t b15 = 2, uint32_t c0 = 0,
                         uint32_t c15 = 0) {
    ConstSkillRec& s = w.Rec(kSkDescSkill);
    s.desc1[0] = a0;
    s.desc1[1] = a15;
    s.desc2[0] = b0;
    s.desc2[1] = b15;
    s.desc3[0] = c0;
    s.desc3[1] = c15;
    return s;
  }
  static std::string Number(uint32_t low, uint32_t high, uint32_t varies) {
    Array<wchar> out(64);
    return GmTextSpy(GmSkFormatNumber(&out, low, high, varies));
  }
  GmWinStub w;
};

// Equal record values are never coloured, even over a range; differing ones
// are coloured even at one rank; a range shows 859, a single value 4.
TEST_F(GmSkDescriptionTest, QuotedNumbers) {
  EXPECT_EQ(Number(5, 5, 0), "4{1:5}");
  EXPECT_EQ(Number(5, 9, 0), "859{1:5,2:9}");
  EXPECT_EQ(Number(7, 7, 1), "8{7:\"<c=#8fff8f>\"}+4{1:7}+8{7:\"</c>\"}");
  EXPECT_EQ(Number(3, 10, 1), "8{7:\"<c=#8fff8f>\"}+859{1:3,2:10}+8{7:\"</c>\"}");

  Numbers(4, 4, 0, 15);
  const std::string range = GmTextSpy(GmSkBuildDescription(kSkDescSkill, 0, 12, 0));
  EXPECT_NE(range.find("10:4{1:4}"), std::string::npos) << range;
  EXPECT_NE(range.find("11:8{7:\"<c=#8fff8f>\"}+859{1:0,2:12}+8{7:\"</c>\"}"), std::string::npos) << range;
  const std::string one = GmTextSpy(GmSkBuildDescription(kSkDescSkill, 7, 7, 0));
  EXPECT_NE(one.find("10:4{1:4}"), std::string::npos) << one;
  EXPECT_NE(one.find("11:8{7:\"<c=#8fff8f>\"}+4{1:7}+8{7:\"</c>\"}"), std::string::npos) << one;
}

TEST_F(GmSkDescriptionTest, BodyTypeAndAttributeLine) {
  ConstSkillRec& s = Numbers(1, 1, 2, 2, 3, 3);
  const std::string body = "9030{10:4{1:1},11:4{1:2},12:4{1:3}}";
  EXPECT_EQ(GmTextSpy(GmSkBuildDescription(kSkDescSkill, 0, 12, 0)), "876{10:956{},11:" + body + ",12:1{}}");
  EXPECT_EQ(GmTextSpy(GmSkBuildDescription(kSkDescSkill, 0, 12, 1)),
            "876{10:956{},11:8030{10:4{1:1},11:4{1:2},12:4{1:3}},12:1{}}")
      << "the concise body";
  s.attribute = 5;
  const std::string attrib = "878{10:" + std::to_string(ConstGetAttributeNameId(5)) + "{}}";
  EXPECT_EQ(GmTextSpy(GmSkBuildDescription(kSkDescSkill, 0, 12, 0)), "876{10:956{},11:" + body + ",12:" + attrib + "}");
  s.type = 8;
  s.flags = 0x4;
  EXPECT_EQ(GmTextSpy(GmSkBuildDescription(kSkDescSkill, 0, 12, 0)), "876{10:941{},11:" + body + ",12:1{}}")
      << "type 8 has no attribute line";
  s.type = 17;
  EXPECT_EQ(GmTextSpy(GmSkBuildDescription(kSkDescSkill, 0, 12, 0)), "877{10:" + body + ",11:" + attrib + "}")
      << "no type text";
  s.type = 3;
  s.title = 12;
  const std::string title = "97702{10:" + std::to_string(ConstGetTitle(12)->nameId) + "{}}";
  EXPECT_EQ(GmTextSpy(GmSkBuildDescription(kSkDescSkill, 0, 12, 0)), "876{10:957{},11:" + body + ",12:" + title + "}");
}

// The range runs to 15 for a title skill, else to 12; the whole description
// and the one at a rank take the player's form.
TEST_F(GmSkDescriptionTest, RangesAndForms) {
  ConstSkillRec& s = Numbers(0, 15);
  s.type = 17;
  EXPECT_EQ(GmTextSpy(GmSkGetDescriptionRange(kSkDescSkill, 0)).substr(0, 51),
            "877{10:9030{10:8{7:\"<c=#8fff8f>\"}+859{1:0,2:12}+8{7");
  s.title = 3;
  EXPECT_NE(GmTextSpy(GmSkGetDescriptionRange(kSkDescSkill, 0)).find("859{1:0,2:15}"), std::string::npos);
  EXPECT_NE(GmTextSpy(GmSkGetDescription(kSkDescSkill)).find("877{10:9030{"), std::string::npos);
  w.prefBool[50] = 1;
  EXPECT_NE(GmTextSpy(GmSkGetDescription(kSkDescSkill)).find("877{10:8030{"), std::string::npos);
  const std::string at = GmTextSpy(GmSkGetDescriptionAtRank(kSkDescSkill, 9));
  EXPECT_NE(at.find("877{10:8030{10:8{7:\"<c=#8fff8f>\"}+4{1:9}"), std::string::npos) << at;
  EXPECT_EQ(GmTextSpy(GmSkGetDescriptionRange(3000, 0)), "3{}");
  EXPECT_TRUE(log.Has("GmSkBuildDescription (skill 3000): no such skill"));
}

// The pieces a description is made of are kept from one call to the next:
// whichever description came before, each must come out whole and its own.
// Skills 30 to 33 share some pieces (numbers, type, body form) and differ in
// others; every ordered pair runs, the second compared with its words.
TEST_F(GmSkDescriptionTest, EachDescriptionIsWholeWhateverCameBefore) {
  const uint32_t attribName = ConstGetAttributeNameId(5), titleName = ConstGetTitle(12)->nameId;
  for (uint32_t skill = 30; skill <= 33; ++skill) {
    ConstSkillRec& s = w.Rec(skill);
    s.desc1[0] = s.desc1[1] = 1;
    s.desc2[0] = s.desc2[1] = 2;
    s.desc3[0] = s.desc3[1] = 3;
  }
  w.Rec(31).attribute = 5;
  w.Rec(32).type = 17;
  w.Rec(32).desc1[0] = 0;
  w.Rec(32).desc1[1] = 15;
  w.Rec(33).flags = 0x4;
  w.Rec(33).title = 12;
  const std::string plain = "10:4{1:1},11:4{1:2},12:4{1:3}}";
  struct Case {
    uint32_t skill, concise;
    std::string want;
  };
  const Case cases[] = {
      {30, 0, "876{10:956{},11:9030{" + plain + ",12:1{}}"},
      {30, 1, "876{10:956{},11:8030{" + plain + ",12:1{}}"},
      {31, 0, "876{10:956{},11:9031{" + plain + ",12:878{10:" + std::to_string(attribName) + "{}}}"},
      {32, 0, "877{10:9032{10:8{7:\"<c=#8fff8f>\"}+4{1:7}+8{7:\"</c>\"},11:4{1:2},12:4{1:3}},11:1{}}"},
      {33, 0, "876{10:957{},11:9033{" + plain + ",12:97702{10:" + std::to_string(titleName) + "{}}}"},
  };
  for (const Case& before : cases) {
    for (const Case& c : cases) {
      GmSkBuildDescription(before.skill, 7, 7, before.concise);
      EXPECT_EQ(GmTextSpy(GmSkBuildDescription(c.skill, 7, 7, c.concise)), c.want)
          << "skill " << c.skill << " after skill " << before.skill;
      TextFlushBuffers();
    }
  }

  // The skill list's fill, warm: no heap call for any description.
  const auto fill = [&cases] {
    for (const Case& c : cases) {
      for (uint32_t rank = 0; rank <= 12; ++rank) GmSkBuildDescription(c.skill, rank, rank, c.concise);
      TextFlushBuffers();
    }
  };
  fill();
  AllocCounter counter;
  fill();
  EXPECT_EQ(counter.Stop().allocs, 0u);
}

TEST_F(GmSkDescriptionTest, Quarters) {
  // The spy shows the fraction's character as '?': its code is checked apart.
  struct Case {
    float value;
    const char* text;
    char16_t fraction;  // 0: none
  };
  const Case cases[] = {
      {0.0f, "1{}", 0},
      {0.1f, "1{}+8{7:\"?\"}", 0x00BC},
      {0.5f, "1{}+8{7:\"?\"}", 0x00BD},
      {1.25f, "4{1:1}+8{7:\"?\"}", 0x00BC},
      {2.75f, "4{1:2}+8{7:\"?\"}", 0x00BE},
      {3.0f, "4{1:3}", 0},
  };
  for (const Case& c : cases) {
    const wchar* text = GmSkFormatQuarters(c.value);
    EXPECT_EQ(GmTextSpy(text), c.text) << c.value;
    const std::u16string words(text);
    for (char16_t f : {u'\u00BC', u'\u00BD', u'\u00BE'})
      EXPECT_EQ(words.find(f) != std::u16string::npos, f == c.fraction) << c.value;
  }
  for (float bad : {-0.25f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 2e6f}) {
    log.Clear();
    EXPECT_EQ(GmTextSpy(GmSkFormatQuarters(bad)), "1{}") << bad;
    EXPECT_TRUE(log.Has("GmSkFormatQuarters (value ")) << bad;
  }
}

}  // namespace
