// The texture-stage pass builder and the completion of its records: worked
// examples, and a cross-check against the independent model in
// tests/support/stage_model.py over a generated corpus of stage lists.
#include "Engine/Graphics/GrMatInternal.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <tuple>
#include <vector>

namespace {

// Fields 1-4 of a record: colour op, alpha op, stage flags, texture.
using Rec = std::tuple<int32_t, int32_t, int32_t, int32_t>;
struct Pass {
  uint32_t count;
  int last;
  std::vector<Rec> records;
  bool operator==(const Pass&) const = default;
};

constexpr uint32_t kMaxLimit = 8;

// Every pass in order until the last-pass flag, each asked with `limit`;
// empty when the builder refuses.
std::vector<Pass> BuildAll(const std::vector<uint32_t>& codes, const std::vector<uint32_t>& flags, uint32_t limit) {
  std::vector<Pass> passes;
  std::vector<uint32_t> limits;
  const size_t most = 4 * codes.size() + 4;
  while (passes.size() < most) {
    limits.push_back(limit);
    GrPassRecord out[kMaxLimit];
    int last = 0;
    if (GrStageBuildPass(uint32_t(codes.size()), codes.data(), flags.data(), uint32_t(passes.size()), limits.data(),
                         out, &last) != GR_STAGE_OK)
      return {};
    Pass p{limits.back(), last, {}};
    for (uint32_t r = 0; r < p.count; ++r)
      p.records.emplace_back(out[r].colorOp, out[r].alphaOp, out[r].stageFlags, out[r].texture);
    passes.push_back(p);
    if (last) return passes;
  }
  return {};
}

TEST(GrStage, WorkedExamples) {
  struct Row {
    const char* name;
    std::vector<uint32_t> codes, flags;
    uint32_t limit;
    std::vector<Pass> passes;
  };
  const std::vector<Row> rows = {
      {"replace then modulate fits one pass", {0, 13}, {0, 0}, 3,
       {{3, 1, {{0, 16, 0, 0}, {13, 16, 0, 1}, {0, 24, 0, -1}}}}},
      {"a limit of two splits it; the second pass blends with the last code", {0, 13}, {0, 0}, 2,
       {{2, 0, {{0, 16, 0, 0}, {0, 24, 0, -1}}}, {2, 1, {{0, 16, 0, 1}, {13, 24, 0, -1}}}}},
      {"a stage of its own pass starts one and marks its end record", {0, 13}, {0, GR_STAGE_OWN_PASS}, 8,
       {{2, 0, {{0, 16, 0, 0}, {0, 24, 0, -1}}},
        {2, 1, {{0, 16, 0x400000, 1}, {13, 24, 0x400000, -1}}}}},
      {"an extra input that cannot fold leads the pass with its join code", {0}, {0x1 | 0x8}, 4,
       {{2, 1, {{3, 16, 0x9, 0}, {0, 24, 0, -1}}}}},
      {"the lit mark is carried into the later records and the end record", {0, 13}, {GR_STAGE_LIT, 0}, 4,
       {{3, 1, {{0, 16, 0x80000, 0}, {13, 16, 0x80000, 1}, {0, 24, 0x80000, -1}}}}},
      // Blend 7 reads the alpha the stages leave, so the first stage selects it.
      {"a translucent first code reads alpha in the stages", {7}, {0}, 4,
       {{2, 1, {{0, 0, 0, 0}, {7, 24, 0, -1}}}}},
      // The extra-only stage stays in the pass instead of being left behind.
      {"an extra-only stage is drawn in the pass it belongs to", {0, 13}, {0, 0x200000 | 0x2 | 0x8}, 4,
       {{3, 1, {{0, 16, 0, 0}, {13, 16, 0x20000A, -1}, {0, 24, 0, -1}}}}},
  };
  for (const Row& row : rows) EXPECT_EQ(BuildAll(row.codes, row.flags, row.limit), row.passes) << row.name;
}

TEST(GrStage, RefusesLimitsThatWereNotEchoed) {
  const uint32_t codes[] = {0, 13}, flags[] = {0, 0};
  uint32_t limits[] = {3, 2};  // pass 0 got 2 records at a limit of 2, not 3
  GrPassRecord out[kMaxLimit];
  int last = 0;
  EXPECT_EQ(GrStageBuildPass(2, codes, flags, 1, limits, out, &last), GR_STAGE_IMPOSSIBLE);
  uint32_t one[] = {1};  // no room for a stage and the end record
  EXPECT_EQ(GrStageBuildPass(2, codes, flags, 0, one, out, &last), GR_STAGE_IMPOSSIBLE);
}

// Input sources and ops set from the stage flags, on the first record of a
// pass and after it, with and without a texture.
TEST(GrStage, CompletionSetsInputSources) {
  struct Row {
    const char* name;
    GrPassRecord in;
    bool first;
    int32_t arguments, colorOp, alphaOp;
  };
  const std::vector<Row> rows = {
      {"first textured, diffuse colour", {0, 3, 16, 0x20 | 0x1, 0, 0, 0, 0, 0}, true, 0x401, 3, 16},
      {"first textured, factor colour", {0, 3, 16, 0x8 | 0x1, 0, 0, 0, 0, 0}, true, 0x101, 3, 16},
      {"first textured, blend by alpha takes the factor", {0, 7, 16, 0x100000, 0, 0, 0, 0, 0}, true, 0x101, 7, 16},
      {"first textured, no extra input selects the texture", {0, 13, 16, 0, 0, 0, 0, 0, 0}, true, 0x1, 0, 16},
      {"later textured keeps its op", {0, 13, 16, 0, 0, 0, 0, 0, 0}, false, 0x1, 13, 16},
      {"first textured alpha from factor", {0, 3, 3, 0x10 | 0x8 | 0x1, 0, 0, 0, 0, 0}, true, 0x303, 3, 3},
      {"first textured alpha from diffuse", {0, 3, 3, 0x40 | 0x8 | 0x1, 0, 0, 0, 0, 0}, true, 0x903, 3, 3},
      {"first textured alpha without source selects it", {0, 3, 3, 0x8 | 0x1, 0, 0, 0, 0, 0}, true, 0x103, 3, 0},
      {"untextured diffuse colour and alpha", {0, 13, 13, 0x20 | 0x40 | 0x2, -1, 0, 0, 0, 0}, false, 0x30, 13, 13},
      {"untextured factor colour and alpha", {0, 13, 13, 0x8 | 0x10 | 0x2, -1, 0, 0, 0, 0}, false, 0xC, 13, 13},
      {"untextured without sources keeps current", {0, 13, 13, 0, -1, 0, 0, 0, 0}, false, 0, 16, 16},
  };
  const int32_t sets[] = {2}, transforms[] = {5};
  for (const Row& row : rows) {
    GrPassRecord recs[2] = {row.in, {0, 0, GR_PASS_END, 0, -1, 0, 0, 0, 0}};
    GrPassRecord* at = row.first ? &recs[0] : &recs[1];
    if (!row.first) recs[0] = {0, 0, 16, 0, 0, 0, 0, 0, 0}, recs[1] = row.in;
    GrStageCompletePass(recs, 2, sets, transforms);
    EXPECT_EQ(at->arguments, row.arguments) << row.name;
    EXPECT_EQ(at->colorOp, row.colorOp) << row.name;
    EXPECT_EQ(at->alphaOp, row.alphaOp) << row.name;
    EXPECT_EQ(at->programA, -1) << row.name;
    EXPECT_EQ(at->coordSet, row.in.texture == -1 ? GR_PASS_NONE : 2) << row.name;
    EXPECT_EQ(at->transform, row.in.texture == -1 ? -1 : 5) << row.name;
  }
}

// ---- Cross-check -------------------------------------------------------------------------------

// Stage flags that keep the stage rules: no extra input, blend by alpha,
// or a join with its sources (optionally extra-only); each alone in its pass or not.
std::vector<uint32_t> FlagAlphabet() {
  std::vector<uint32_t> out = {0, 0x100000, GR_STAGE_LIT};
  for (uint32_t join : {0x1u, 0x2u, 0x4u})
    for (uint32_t color : {0u, 0x8u, 0x20u})
      for (uint32_t alpha : {0u, 0x10u, 0x40u}) {
        if (!color && !alpha) continue;
        out.push_back(join | color | alpha);
        out.push_back(join | color | alpha | GR_STAGE_EXTRA_ONLY);
      }
  const size_t n = out.size();
  for (size_t i = 0; i < n; ++i) out.push_back(out[i] | GR_STAGE_OWN_PASS);
  return out;
}

bool KeepsMaterialRule(const std::vector<uint32_t>& flags) {
  bool blend = false, factor = false;
  for (uint32_t f : flags) blend |= (f & 0x100000) != 0, factor |= (f & 0x18) != 0;
  return !(blend && factor);
}

void WriteCase(std::ofstream& out, const std::vector<uint32_t>& codes, const std::vector<uint32_t>& flags,
               uint32_t limit) {
  out << "case " << codes.size() << ' ' << limit;
  for (uint32_t c : codes) out << ' ' << c;
  for (uint32_t f : flags) out << ' ' << f;
  out << '\n';
  const std::vector<Pass> passes = BuildAll(codes, flags, limit);
  if (passes.empty()) out << "fail\n";
  for (const Pass& p : passes) {
    out << "pass " << p.count << ' ' << p.last;
    for (const Rec& r : p.records)
      out << ' ' << std::get<0>(r) << ' ' << std::get<1>(r) << ' ' << std::get<2>(r) << ' ' << std::get<3>(r);
    out << '\n';
  }
  out << "end\n";
}

TEST(GrStageModel, AgreesWithTheIndependentModel) {
  namespace fs = std::filesystem;
  const fs::path file = fs::temp_directory_path() / ("xq-stage-model-" + std::to_string(getpid()) + ".txt");
  const std::vector<uint32_t> alphabet = FlagAlphabet();
  {
    std::ofstream out(file);
    // One stage: every code, every flag set, every limit.
    for (uint32_t c = 0; c < 16; ++c)
      for (uint32_t f : alphabet)
        for (uint32_t limit = 2; limit <= kMaxLimit; ++limit) WriteCase(out, {c}, {f}, limit);
    // Two stages: every pair of codes over a few flag sets.
    const uint32_t few[] = {0, 0x1 | 0x8, 0x2 | 0x10, 0x4 | 0x20 | 0x40, 0x200000 | 0x2 | 0x8, 0x400000, 0x100000};
    for (uint32_t c0 = 0; c0 < 16; ++c0)
      for (uint32_t c1 = 0; c1 < 16; ++c1)
        for (uint32_t f0 : few)
          for (uint32_t f1 : few)
            for (uint32_t limit : {2u, 3u, 8u}) {
              if (!KeepsMaterialRule({f0, f1})) continue;
              WriteCase(out, {c0, c1}, {f0, f1}, limit);
            }
    // Two to four stages drawn at random from the whole alphabet.
    std::mt19937 rng(6801);
    for (int i = 0; i < 12000; ++i) {
      const uint32_t n = 2 + rng() % 3;
      std::vector<uint32_t> codes(n), flags(n);
      for (uint32_t s = 0; s < n; ++s) {
        // Favour the codes that fold, so long groups come up.
        const uint32_t folding[] = {0, 3, 4, 6, 13};
        codes[s] = rng() % 2 ? folding[rng() % 5] : rng() % 16;
        flags[s] = rng() % 3 ? alphabet[rng() % alphabet.size()] : 0;
      }
      if (!KeepsMaterialRule(flags)) continue;
      WriteCase(out, codes, flags, 2 + rng() % (kMaxLimit - 1));
    }
  }
  const std::string cmd = "python3 tests/support/stage_model.py check '" + file.string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << "the model disagrees with the builder";
  fs::remove(file);
}

}  // namespace
