// Template codes: the fixed codes, round trips, and every rejection a code
// from a chat link or a template file can meet.
#include "Net/Proto/AcctTemplateApi.h"
#include "ProtoFakes.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>

namespace {

// Returns the code without its closing zero. The encoder counts that zero as an element of the
// array, so Count() is one more than the length of the text.
std::u16string Encode(const TemplateSkill& t) {
  StrCharArrayW out;
  TemplateSkillEncode(&t, &out);
  EXPECT_EQ(out[out.Count() - 1], 0);
  return std::u16string(out.Data(), out.Count() - 1);
}

std::u16string Encode(const TemplateEquip& t) {
  StrCharArrayW out;
  TemplateEquipEncode(&t, &out);
  EXPECT_EQ(out[out.Count() - 1], 0);
  return std::u16string(out.Data(), out.Count() - 1);
}

// A code from raw fields, for codes no encoder would write.
std::u16string Spell(const std::vector<std::pair<uint32_t, uint32_t>>& fields) {
  BitByteArray bytes;
  BitWriter w;
  BitWriterInit(&w, &bytes);
  // A pair is a width in bits and then a value: {4, 14} puts 14 into four bits.
  for (auto [width, value] : fields) BitWriterPut(&w, width, value);
  BitWriterFlush(&w);
  StrCharArrayA text;
  AcctTemplateBitsToText(&text, bytes);
  return std::u16string(text.begin(), text.end());
}

// The fields of a skill code, valid as given; cases change one thing.
struct RawSkill {
  // The kind, 14 for skills, and then the version, 0, in four bits each.
  std::vector<std::pair<uint32_t, uint32_t>> head = {{4, 14}, {4, 0}};
  uint32_t primary = 1, secondary = 2;
  // g widens the attribute ids: they take g + 4 = 6 bits, enough for the invalid id 51 to be
  // written as it is.
  uint32_t count = 2, g = 2;
  std::vector<std::pair<uint32_t, uint32_t>> attribs = {{0, 12}, {6, 3}};
  // Skill ids take s + 8 = 12 bits, so both 3421 and the invalid 3422 fit.
  uint32_t s = 4;
  std::vector<uint32_t> skills = {1, 2, 11, 0, 0, 0, 0, 3421};  // professions 1, 2, 0 and 0
  std::u16string Code() const {
    auto f = head;
    f.insert(f.end(), {{2, 0}, {4, primary}, {4, secondary}, {4, count}, {4, g}});
    for (auto [id, value] : attribs) f.insert(f.end(), {{g + 4, id}, {4, value}});
    f.push_back({4, s});
    for (uint32_t k : skills) f.push_back({s + 8, k});
    return Spell(f);
  }
};

struct RawEquip {
  std::vector<std::pair<uint32_t, uint32_t>> head = {{4, 15}, {4, 0}};
  // The highest values the decoder accepts. One more of any still fits its field, so a case built
  // that way is refused for its range and not for a cut-off number.
  uint32_t item = 339, style = 13, extra = 389;
  std::u16string Code() const {
    auto f = head;
    // The two nines are the widths of the item and extra ids below, and 2 is the number of
    // entries.
    f.insert(f.end(), {{4, 9}, {4, 9}, {3, 2}});
    // An entry is slot, item, number of extras, style and then the extras.
    f.insert(f.end(), {{3, 7}, {9, item}, {2, 1}, {4, style}, {9, extra}});
    // The second entry has no extras, so it ends after its style.
    f.insert(f.end(), {{3, 0}, {9, 0}, {2, 0}, {4, 0}});
    return Spell(f);
  }
};

int DecodeSkill(const std::u16string& code, TemplateSkill* t = nullptr) {
  TemplateSkill local{};
  // 99 is neither expected outcome, so the decoder has to write the result on success and on
  // failure alike.
  uint32_t result = 99;
  int ok = TemplateSkillDecode(code.c_str(), t ? t : &local, &result);
  EXPECT_EQ(result, ok ? 3u : 0u);
  return ok;
}

int DecodeEquip(const std::u16string& code, TemplateEquip* t = nullptr) {
  TemplateEquip local{};
  uint32_t result = 99;
  int ok = TemplateEquipDecode(code.c_str(), t ? t : &local, &result);
  EXPECT_EQ(result, ok ? 3u : 0u);
  return ok;
}

// Takes the code through its bits, because TemplateDecodeAny reads from a bit reader and tells the
// kind itself. The two decoders above start from the text.
int DecodeAny(const std::u16string& code) {
  BitByteArray bytes;
  AcctTemplateTextToBits(&bytes, std::string(code.begin(), code.end()).c_str());
  BitReader r;
  BitReaderInitArray(&r, bytes);
  TemplateSkill s{};
  TemplateEquip e{};
  return TemplateDecodeAny(&r, &s, &e);
}

// Builds a template that the decoder must accept. Whatever is not drawn stays zero, which the byte
// comparison after a round trip relies on.
TemplateSkill RandomSkill(std::mt19937& rng) {
  TemplateSkill t{};
  t.primary = 1 + rng() % 10;
  t.secondary = rng() % 11;
  // A secondary equal to the primary becomes 0, no secondary.
  if (t.secondary == t.primary) t.secondary = 0;
  t.attribCount = rng() % 12;
  for (uint32_t i = 0; i < t.attribCount; ++i) {
    // An attribute of the primary, or a shared one of the secondary.
    const bool useSecondary = t.secondary && rng() % 2;
    const uint32_t prof = useSecondary ? t.secondary : t.primary;
    // Profession p has the five attribute ids from (p - 1) * 5, and the first of them is open to
    // the primary only. For a secondary of 2 the draw gives 6 to 9 and leaves out 5. The same id
    // can be drawn twice.
    t.attribIds[i] = (prof - 1) * 5 + (useSecondary ? 1 + rng() % 4 : rng() % 5);
    t.attribValues[i] = rng() % 13;
  }
  for (uint32_t& k : t.skills) {
    // About one slot in four stays empty.
    if (rng() % 4 == 0) continue;
    // Draws again until the skill may stand in a template and belongs to no profession or to one
    // of the two chosen.
    do k = 1 + rng() % 3421;
    while (!FakeTemplateRules::Skill(k).templateFlag ||
           (FakeTemplateRules::Skill(k).profession != 0 && FakeTemplateRules::Skill(k).profession != t.primary &&
            FakeTemplateRules::Skill(k).profession != t.secondary));
  }
  return t;
}

TemplateEquip RandomEquip(std::mt19937& rng) {
  TemplateEquip t{};
  t.count = rng() % 8;
  for (uint32_t i = 0; i < t.count; ++i) {
    TemplateEquipEntry& e = t.entries[i];
    e.slot = rng() % 8;
    e.item = rng() % 340;
    e.extraCount = rng() % 4;
    for (uint32_t k = 0; k < e.extraCount; ++k) e.extras[k] = rng() % 390;
    // Style 1 lies inside the range 0 to 13 but is refused by the decoder, so it is drawn again.
    do e.style = rng() % 14;
    while (e.style == 1);
  }
  return t;
}

class Template : public testing::Test {
 protected:
  FakeTemplateRules rules;
};

}  // namespace

TEST_F(Template, FixedCodesBothWays) {
  TemplateSkill skill{};
  skill.primary = 1;
  // Characters carry six bits, lowest first. O is 14: the kind and two zero bits of the version. Q
  // is 16: the version's other two bits and two unused ones are zero, and the primary, 1, starts
  // at the fifth bit. The 94 bits fill 12 bytes, which take 16 characters.
  EXPECT_EQ(Encode(skill), u"OQAAAAAAAAAAAAAA");
  TemplateSkill back{};
  ASSERT_EQ(DecodeSkill(u"OQAAAAAAAAAAAAAA", &back), 1);
  EXPECT_EQ(0, std::memcmp(&back, &skill, sizeof skill));

  TemplateEquip equip{};
  // P is 15, the kind with version bits of 0. The next characters, k = 36 and J = 9, hold the rest
  // of the version, the widths 9 and 9 and the start of the count, which is 0.
  EXPECT_EQ(Encode(equip), u"PkJA");
  TemplateEquip equipBack{};
  // A count left over from before must be overwritten with 0.
  equipBack.count = 5;
  ASSERT_EQ(DecodeEquip(u"PkJA", &equipBack), 1);
  EXPECT_EQ(equipBack.count, 0u);

  // Each decoder refuses the other kind.
  EXPECT_EQ(DecodeSkill(u"PkJA"), 0);
  EXPECT_EQ(DecodeEquip(u"OQAAAAAAAAAAAAAA"), 0);
}

TEST_F(Template, RandomTemplatesRoundTripAndStartWithTheirKind) {
  // The fixed seed gives the same templates on every run.
  std::mt19937 rng(47);
  for (int i = 0; i < 500; ++i) {
    const TemplateSkill skill = RandomSkill(rng);
    const std::u16string code = Encode(skill);
    // The kind fills the low four bits of the first character and version 0 adds nothing, so the
    // letter alone tells the kind.
    ASSERT_EQ(code[0], u'O');
    // The spelling covers the whole bytes of the stream.
    EXPECT_EQ(code.size() % 4 == 1, false) << "a length no byte count gives";
    TemplateSkill back{};
    ASSERT_EQ(DecodeSkill(code, &back), 1) << std::string(code.begin(), code.end());
    // Compares the unused attribute places too, so the decoder must leave them zero.
    EXPECT_EQ(0, std::memcmp(&back, &skill, sizeof skill));
    EXPECT_EQ(DecodeAny(code), TEMPLATE_DECODED_SKILL);

    const TemplateEquip equip = RandomEquip(rng);
    const std::u16string equipCode = Encode(equip);
    ASSERT_EQ(equipCode[0], u'P');
    TemplateEquip equipBack{};
    ASSERT_EQ(DecodeEquip(equipCode, &equipBack), 1);
    EXPECT_EQ(0, std::memcmp(&equipBack, &equip, sizeof equip));
    EXPECT_EQ(DecodeAny(equipCode), TEMPLATE_DECODED_EQUIP);
  }
}

TEST_F(Template, DecodersRejectInvalidCodes) {
  // The unchanged raw codes are valid: each case below fails for its one change.
  ASSERT_EQ(DecodeSkill(RawSkill().Code()), 1);
  ASSERT_EQ(DecodeEquip(RawEquip().Code()), 1);

  auto skill = [](auto change) {
    RawSkill r;
    change(r);
    return std::make_pair(true, r.Code());
  };
  auto equip = [](auto change) {
    RawEquip r;
    change(r);
    return std::make_pair(false, r.Code());
  };
  // This code has 146 bits in 26 characters. Without the last four characters 132 bits remain, and
  // the skills run out.
  const std::u16string valid = RawSkill().Code();
  // No attributes and no skills: only the professions are left to check.
  auto bare = [](RawSkill& r) {
    // With attributes and skills present, a changed profession could also be refused because they
    // no longer belong to it, which would hide the check under test.
    r.count = 0;
    r.attribs.clear();
    r.skills.assign(8, 0);
  };
  ASSERT_EQ(DecodeSkill([&] { RawSkill r; bare(r); return r.Code(); }()), 1);
  struct Case {
    const char* name;
    std::pair<bool, std::u16string> code;  // skill code?, text
  };
  // Most changes step just past a limit. With professions 1 and 2, attribute 11 is (3 - 1) * 5 + 1
  // and so belongs to profession 3, while 5 is the first attribute of profession 2 and open to a
  // primary only. The equipment code cut to five characters has 30 bits and ends inside its first
  // item.
  const Case cases[] = {
      {"version 1", skill([](RawSkill& r) { r.head = {{4, 14}, {4, 1}}; })},
      {"equipment version 1", equip([](RawEquip& r) { r.head = {{4, 15}, {4, 1}}; })},
      {"skill code cut short", {true, valid.substr(0, valid.size() - 4)}},
      {"equipment code cut short", {false, RawEquip().Code().substr(0, 5)}},
      {"primary 0", skill([&](RawSkill& r) { bare(r), r.primary = 0, r.secondary = 1; })},
      {"primary 11", skill([&](RawSkill& r) { bare(r), r.primary = 11; })},
      {"secondary 11", skill([&](RawSkill& r) { bare(r), r.secondary = 11; })},
      {"attribute count 12",
       skill([](RawSkill& r) { r.count = 12, r.attribs.assign(12, {1, 1}); })},
      {"attribute id 51", skill([](RawSkill& r) { r.attribs[1].first = 51; })},
      {"attribute value 13", skill([](RawSkill& r) { r.attribs[0].second = 13; })},
      {"attribute of a third profession", skill([](RawSkill& r) { r.attribs[1].first = 11; })},
      {"primary-only attribute of the secondary", skill([](RawSkill& r) { r.attribs[1].first = 5; })},
      {"skill 3,422", skill([](RawSkill& r) { r.skills[3] = 3422; })},
      {"skill with template byte 0", skill([](RawSkill& r) { r.skills[3] = 13; })},
      {"skill of a third profession", skill([](RawSkill& r) { r.skills[3] = 3; })},
      {"item 340", equip([](RawEquip& r) { r.item = 340; })},
      {"style 1", equip([](RawEquip& r) { r.style = 1; })},
      {"style 14", equip([](RawEquip& r) { r.style = 14; })},
      {"extra 390", equip([](RawEquip& r) { r.extra = 390; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& [isSkill, code] = c.code;
    EXPECT_EQ(isSkill ? DecodeSkill(code) : DecodeEquip(code), 0);
    EXPECT_EQ(DecodeAny(code), TEMPLATE_DECODED_NONE);
  }
  // Skill 13 belongs to the secondary; only its template byte is wrong.
  EXPECT_EQ(FakeTemplateRules::Skill(13).profession, 2);
  EXPECT_EQ(FakeTemplateRules::Skill(13).templateFlag, 0);
}

TEST_F(Template, CodesWithoutAVersion) {
  // Older codes: the first nibble is no kind of ours and the fields follow.
  RawSkill skill;
  // The version goes along with the kind: a single nibble now stands before the fields.
  skill.head = {{4, 3}};
  TemplateSkill back{};
  ASSERT_EQ(DecodeSkill(skill.Code(), &back), 1);
  EXPECT_EQ(back.primary, 1u);
  EXPECT_EQ(back.skills[7], 3421u);
  EXPECT_EQ(DecodeAny(skill.Code()), TEMPLATE_DECODED_SKILL);

  RawEquip equip;
  // TemplateDecodeAny takes a leading 1 as equipment without a version.
  equip.head = {{4, 1}};
  TemplateEquip equipBack{};
  ASSERT_EQ(DecodeEquip(equip.Code(), &equipBack), 1);
  EXPECT_EQ(equipBack.count, 2u);
  EXPECT_EQ(equipBack.entries[0].item, 339u);
  EXPECT_EQ(DecodeAny(equip.Code()), TEMPLATE_DECODED_EQUIP);
  // The same equipment fields behind another nibble are a skill code to
  // TemplateDecodeAny, and not a valid one.
  equip.head = {{4, 2}};
  // The equipment decoder itself accepts the nibble 2; the choice by nibble is made in
  // TemplateDecodeAny.
  EXPECT_EQ(DecodeEquip(equip.Code()), 1);
  EXPECT_NE(DecodeAny(equip.Code()), TEMPLATE_DECODED_EQUIP);
}

TEST_F(Template, TextAfterTheCodeIsIgnored) {
  const std::u16string cases[] = {u"PkJA", u"PkJA=", u"PkJA rest of the line", u"PkJA\u00e9AAAA", u"PkJA\u4e00"};
  // The first character outside the alphabet ends the code. The letters after the accented one are
  // not picked up again.
  for (const std::u16string& text : cases) EXPECT_EQ(DecodeEquip(text), 1) << std::string(text.begin(), text.end());
  // A stranger inside the code cuts it short.
  EXPECT_EQ(DecodeSkill(u"OQAAAA AAAAAAAAAA"), 0);
  // An empty text has no bits, not even for the kind.
  EXPECT_EQ(DecodeSkill(u""), 0);
}

TEST_F(Template, EncodersAssertTheirRanges) {
  TemplateSkill t{};
  t.primary = 11;
  StrCharArrayW out;
  EXPECT_XQ_ASSERT(TemplateSkillEncode(&t, &out), "PROFESSION");
  // The earlier fault is put right before the next one is set, so each assertion meets its own.
  t.primary = 1;
  t.attribCount = 12;
  EXPECT_XQ_ASSERT(TemplateSkillEncode(&t, &out), "ATTRIB_COUNT");
  t.attribCount = 0;
  t.skills[0] = 3422;
  EXPECT_XQ_ASSERT(TemplateSkillEncode(&t, &out), "SKILL_ID");
  // The bad skill is still in place, so the missing output must be noticed before the skill ids
  // are checked.
  EXPECT_XQ_ASSERT(TemplateSkillEncode(&t, nullptr), "out");
}

TEST_F(Template, DropUnusedSecondary) {
  TemplateSkill t{};
  t.primary = 1;
  t.secondary = 2;
  t.attribCount = 1;
  t.attribIds[0] = 1;  // the primary's
  t.skills[0] = 1;     // the primary's
  t.skills[1] = 11;    // no profession
  // False means that nothing used the secondary and it was cleared; true means that it stays.
  EXPECT_FALSE(TemplateSkillDropUnusedSecondary(&t));
  EXPECT_EQ(t.secondary, 0u);

  // A skill in the last slot, or an attribute, keeps the secondary.
  t.secondary = 2;
  // Skill 2 belongs to profession 2, the secondary.
  t.skills[7] = 2;
  EXPECT_TRUE(TemplateSkillDropUnusedSecondary(&t));
  EXPECT_EQ(t.secondary, 2u);
  t.skills[7] = 0;
  t.attribCount = 2;
  // Attribute 6 is the second of profession 2, whose ids are 5 to 9.
  t.attribIds[1] = 6;
  EXPECT_TRUE(TemplateSkillDropUnusedSecondary(&t));
  // Attributes past the count do not count.
  t.attribCount = 1;
  // attribIds[1] still holds 6 but now lies past the count.
  EXPECT_FALSE(TemplateSkillUsesSecondary(&t));
}
