// Cross-check against the independent model in tests/support/template_model.py:
// the model encodes our templates and decodes our codes, and we decode the
// model's codes.
#include "Net/Proto/AcctTemplateApi.h"
#include "ProtoFakes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Builds 600 templates and writes each with our encoder's code to a corpus file, has the Python
// model check that file, then decodes the model's own codes and compares the structs byte for
// byte. Order ties the two sides together: line i of the model's output belongs to corpus item i.
// Lenient rules are installed for the run and the previous ones put back at the end.
std::string Narrow(const StrCharArrayW& w) { return std::string(w.begin(), w.end() - 1); }

// Only the member that isSkill selects is filled. The rest stays zero, which the later memcmp
// against a zeroed struct relies on.
struct Item {
  bool isSkill;
  TemplateSkill skill{};
  TemplateEquip equip{};
};

// Templates of every shape the format allows, including the widest fields:
// attribute 50, skill 3,421 and the fullest equipment.
std::vector<Item> Corpus() {
  std::vector<Item> items;
  // The fixed seed gives the same corpus on each run, so a failure can be repeated.
  std::mt19937 rng(4711);
  for (int i = 0; i < 300; ++i) {
    Item it{true};
    TemplateSkill& t = it.skill;
    t.primary = 1 + rng() % 10;
    t.secondary = rng() % 11;
    t.attribCount = rng() % 12;
    for (uint32_t k = 0; k < t.attribCount; ++k) {
      // Every third template draws ids from 0 to 50, the others from 0 to 15; an id may occur
      // twice.
      t.attribIds[k] = rng() % (i % 3 ? 16 : 51);
      t.attribValues[k] = rng() % 13;
    }
    for (uint32_t& s : t.skills) s = rng() % 3 ? rng() % (i % 2 ? 256 : 3422) : 0;
    items.push_back(it);
  }
  for (int i = 0; i < 300; ++i) {
    Item it{false};
    TemplateEquip& t = it.equip;
    // Item 0 is the fullest case by construction: 7 entries, each with item 339, three extras of
    // 389 and style 13.
    t.count = i == 0 ? 7 : rng() % 8;
    for (uint32_t k = 0; k < t.count; ++k) {
      TemplateEquipEntry& e = t.entries[k];
      e.slot = rng() % 8;
      e.item = i == 0 ? 339 : rng() % 340;
      e.extraCount = i == 0 ? 3 : rng() % 4;
      for (uint32_t x = 0; x < e.extraCount; ++x) e.extras[x] = i == 0 ? 389 : rng() % 390;
      e.style = i == 0 ? 13 : 2 + rng() % 12;
    }
    items.push_back(it);
  }
  return items;
}

// A skill line reads like "S 1 2 5:12 | 40 0 ... = code", an equipment line like "E 3,339,13,389 =
// code". Style comes before the extras, so their number follows from the fields left.
std::string Line(const Item& it, std::string* code) {
  std::ostringstream s;
  StrCharArrayW out;
  if (it.isSkill) {
    const TemplateSkill& t = it.skill;
    s << "S " << t.primary << ' ' << t.secondary;
    for (uint32_t k = 0; k < t.attribCount; ++k) s << ' ' << t.attribIds[k] << ':' << t.attribValues[k];
    s << " |";
    for (uint32_t sk : t.skills) s << ' ' << sk;
    TemplateSkillEncode(&t, &out);
  } else {
    s << 'E';
    for (uint32_t k = 0; k < it.equip.count; ++k) {
      const TemplateEquipEntry& e = it.equip.entries[k];
      s << ' ' << e.slot << ',' << e.item << ',' << e.style;
      for (uint32_t x = 0; x < e.extraCount; ++x) s << ',' << e.extras[x];
    }
    TemplateEquipEncode(&it.equip, &out);
  }
  *code = Narrow(out);
  s << " = " << *code;
  return s.str();
}

// The rules bend to the template at hand, so the C++ decoders read the raw
// fields of every shape the format allows.
uint32_t s_primary = 0;
constexpr TemplateRuleProcs kLenient = {[](uint32_t) { return ConstSkillRule{0, 1}; },
                                        [](uint32_t) { return s_primary; }, [](uint32_t) { return false; }};

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

TEST(TemplateModel, BothDirectionsAgreeOnTheCorpus) {
  const TemplateRuleProcs* previous = TemplateSetRules(&kLenient);

  fs::path dir = fs::temp_directory_path() / ("xq-template-model-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::vector<Item> corpus = Corpus();
  std::vector<std::string> codes;
  {
    // The block's end closes the stream, so the whole corpus is on disk before the model reads it.
    std::ofstream out(dir / "corpus.txt");
    for (const Item& it : corpus) {
      std::string code;
      out << Line(it, &code) << '\n';
      codes.push_back(code);
    }
  }
  // The script path is relative, so the test has to run from the directory that holds tests/.
  std::string cmd = "python3 tests/support/template_model.py check '" + (dir / "corpus.txt").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "the model disagrees with our codes";

  std::ifstream in(dir / "corpus.txt.model");
  std::string modelCode;
  size_t i = 0;
  while (std::getline(in, modelCode)) {
    // Extra lines stop here before corpus is indexed past its end; missing lines show in the final
    // count.
    ASSERT_LT(i, corpus.size());
    const Item& it = corpus[i++];
    uint32_t result = 0;
    if (it.isSkill) {
      TemplateSkill back{};
      // Set before decoding, because kLenient's lambdas capture nothing and read the primary from
      // this global.
      s_primary = it.skill.primary;
      ASSERT_EQ(TemplateSkillDecode(Wide(modelCode).c_str(), &back, &result), 1) << modelCode;
      EXPECT_EQ(0, std::memcmp(&back, &it.skill, sizeof back)) << modelCode;
    } else {
      TemplateEquip back{};
      ASSERT_EQ(TemplateEquipDecode(Wide(modelCode).c_str(), &back, &result), 1) << modelCode;
      EXPECT_EQ(0, std::memcmp(&back, &it.equip, sizeof back)) << modelCode;
    }
  }
  EXPECT_EQ(i, corpus.size());
  fs::remove_all(dir);
  TemplateSetRules(previous);
}
