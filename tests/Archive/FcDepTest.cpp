// The dependency table: expansion order, cycles and dangling dependencies,
// load errors, and a large builder-made table.
#include "Archive/ArchiveTestUtil.h"
#include "Archive/FcDepApi.h"
#include "support/content/Content.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace {

// The dependency table is shared by the whole process, so it is emptied on both sides of each
// test; otherwise base ids left by one test would be refused as duplicates in the next.
class FcDepTest : public ::testing::Test {
 protected:
  void SetUp() override { FcDepFree(); }
  void TearDown() override {
    FcDepExpandFree(state_);
    FcDepFree();
  }

  // The base ids an expansion of `bases` gives, checking each version id.
  std::vector<uint32_t> Expand(const std::vector<uint32_t>& bases, bool noDeps) {
    Array<FcDepPair> pairs;
    // The version id goes in as a dummy and must be replaced by the expansion: a request for base
    // 2 has to come back as version 1002, so a leftover 0xDEAD fails the check below.
    for (uint32_t b : bases) pairs.Add({0xDEAD, b});
    // The array is both request and result: the requested pairs are replaced by the expanded list.
    FcDepExpand(&pairs, &state_, noDeps);
    std::vector<uint32_t> out;
    for (const FcDepPair& p : pairs) {
      EXPECT_EQ(p.versionId, p.baseId + 1000) << p.baseId;
      out.push_back(p.baseId);
    }
    return out;
  }

  // Starts null and is passed by address, so the first expansion can fill it in. Later calls in
  // the same test reuse it, even after the table was freed and loaded again.
  FcDepExpandState* state_ = nullptr;
};

// Records with version id = base id + 1000.
ContentBytes Table(const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& records) {
  std::vector<ContentRecord> r;
  for (const auto& [base, deps] : records) r.push_back({base + 1000, base, deps});
  return ContentDepTable(r);
}

TEST_F(FcDepTest, ExpansionOrdersDependenciesFirstAndEmitsEachFileOnce) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> table;
    std::vector<uint32_t> request;
    bool noDeps;
    std::vector<uint32_t> want;
    const char* log;  // a line the expansion must log, or null for none
  };
  // In the last case file 1 handles 4 before 2, then 2 leads to 3, whose dependencies are already
  // emitted (4) or under way (2), giving 4, 3, 2, 1. The logged line of the dangling case holds
  // 999 as 0x3e7, then the record that needs it as version 0x3ea (1002) and base 0x2.
  const Case cases[] = {
      {"chain", {{2, {3}}, {3, {4}}, {4, {}}}, {2}, false, {4, 3, 2}, nullptr},
      {"shared dependency before the first that needs it",
       {{10, {30}}, {20, {30}}, {30, {}}}, {10, 20}, false, {30, 10, 20}, nullptr},
      {"a requested file needed by one requested before it",
       {{10, {20}}, {20, {}}}, {10, 20}, false, {20, 10}, nullptr},
      {"the last dependency is handled first", {{1, {2, 3}}, {2, {}}, {3, {}}}, {1}, false, {3, 2, 1}, nullptr},
      {"no-dependencies flag: requested files with records, request order",
       {{2, {3}}, {3, {}}, {5, {}}}, {5, 77, 2, 5}, true, {5, 2}, nullptr},
      {"unknown requests are skipped quietly", {{2, {}}}, {9, 2, 8}, false, {2}, nullptr},
      {"dangling dependency skipped and logged", {{2, {999, 3}}, {3, {}}}, {2}, false, {3, 2},
       "FcDep (0x3e7, 0x3ea:0x2)"},
      {"cycle of one", {{1, {1}}}, {1}, false, {1}, nullptr},
      {"cycle of two", {{1, {2}}, {2, {1}}}, {1}, false, {2, 1}, nullptr},
      {"cycle of three", {{1, {2}}, {2, {3}}, {3, {1}}}, {1, 2, 3}, false, {3, 2, 1}, nullptr},
      {"cycle below a shared file", {{1, {2, 4}}, {2, {3}}, {3, {2, 4}}, {4, {}}}, {1}, false, {4, 3, 2, 1},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases reuse the same small base ids, so the previous table must go first or the load
    // would report a duplicate.
    FcDepFree();
    ContentBytes table = Table(c.table);
    ASSERT_EQ(FcDepLoad(uint32_t(table.size()), table.data()), FC_DEP_OK);
    LogCollector log;
    EXPECT_EQ(Expand(c.request, c.noDeps), c.want);
    if (c.log) EXPECT_TRUE(log.Has(c.log));
    else EXPECT_TRUE(LogCollector::texts().empty());
    // The emitted set emptied itself: the same input gives the same output.
    EXPECT_EQ(Expand(c.request, c.noDeps), c.want);
  }
}

TEST_F(FcDepTest, ATableOfTheSingleWordZeroLoadsEmpty) {
  ContentBytes table = ContentDepTable({});
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(FcDepLoad(4, table.data()), FC_DEP_OK);
  Array<FcDepPair> all;
  FcDepListAll(&all);
  EXPECT_TRUE(all.IsEmpty());
  EXPECT_TRUE(Expand({1, 2}, false).empty());
}

// Each case loads a good table, then the bad one on top, and checks that the good one is still all
// there is.
TEST_F(FcDepTest, MalformedTablesAreRefusedWholeWithTheirCodes) {
  using W = std::vector<uint32_t>;
  struct Case {
    const char* name;
    W words;
    // Allows sizes that are not whole words: {0} with 1 cut off is a table of three bytes.
    size_t cut;  // bytes taken off the end
    uint32_t load;
  };
  const uint32_t R = FC_DEP_RETIRED_BIT;
  // After the head word 0, a record is its version id, base id, dependencies and a closing 0. In
  // "version id 0" the record 1006, 6 ends at the fourth word, so the next 0 is read as a new
  // record's version id.
  const Case cases[] = {
      {"empty", {}, 0, FC_DEP_ERROR_SHORT},
      {"three bytes", {0}, 1, FC_DEP_ERROR_SHORT},
      {"a record's base id cut off", {0, 1006}, 0, FC_DEP_ERROR_SHORT},
      {"bytes after the last record", {0, 1006, 6, 0, 0}, 1, FC_DEP_ERROR_SHORT},
      {"first word not 0", {1, 1006, 6, 0}, 0, FC_DEP_ERROR_HEAD},
      {"version id 0", {0, 1006, 6, 0, 0, 5, 0}, 0, FC_DEP_ERROR_VERSION},
      {"base id 0", {0, 1006, 0, 0}, 0, FC_DEP_ERROR_BASE},
      {"dependency list without its 0", {0, 1006, 6, 7, 8}, 0, FC_DEP_ERROR_UNTERMINATED},
      {"dependency cut inside a word", {0, 1006, 6, 7, 0}, 2, FC_DEP_ERROR_UNTERMINATED},
      {"base id twice", {0, 1006, 6, 0, 1007, 6, 0}, 0, FC_DEP_ERROR_DUPLICATE},
      {"base id loaded before", {0, 1050, 50, 0}, 0, FC_DEP_ERROR_DUPLICATE},
      {"version below base", {0, 5, 6, 0}, 0, FC_DEP_ERROR_RANGE},
      {"retired version id", {0, R | 1006, 6, 0}, 0, FC_DEP_ERROR_RANGE},
      {"retired base id", {0, R | 1006, R | 6, 0}, 0, FC_DEP_ERROR_RANGE},
      {"retired dependency", {0, 1006, 6, R | 7, 0}, 0, FC_DEP_ERROR_RANGE},
  };
  // Base 50 is the one that "base id loaded before" collides with; the other cases stay clear of
  // 50 and 51, so they fail only for their own reason.
  ContentBytes before = Table({{50, {51}}, {51, {}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FcDepFree();
    ASSERT_EQ(FcDepLoad(uint32_t(before.size()), before.data()), FC_DEP_OK);
    ContentBytes bytes(c.words.size() * 4);
    // An empty vector may give a null pointer, which memcpy must not be handed even for zero
    // bytes.
    if (!bytes.empty()) memcpy(bytes.data(), c.words.data(), bytes.size());
    bytes.resize(bytes.size() - c.cut);
    EXPECT_EQ(FcDepLoad(uint32_t(bytes.size()), bytes.data()), c.load);
    // Nothing of the bad table was kept.
    Array<FcDepPair> all;
    FcDepListAll(&all);
    ASSERT_EQ(all.Count(), 2u);
    EXPECT_EQ(all[0].baseId, 50u);
    EXPECT_EQ(all[1].baseId, 51u);
    // Base 6 appears in many of the bad tables, so asking for it shows that no record from them
    // can be found.
    EXPECT_EQ(Expand({6, 50}, false), (std::vector<uint32_t>{51, 50}));
    // The parser knows nothing of what is loaded: a duplicate is not its fault.
    Array<FcDepPair> parsed;
    // A pair put in beforehand shows that a failed parse adds nothing, not even the records read
    // before the error.
    parsed.Add({1, 1});
    // This covers a base id repeated inside one table too: only the load compares base ids.
    uint32_t parse = c.load == FC_DEP_ERROR_DUPLICATE ? FC_DEP_OK : c.load;
    EXPECT_EQ(FcDepParse(uint32_t(bytes.size()), bytes.data(), &parsed), parse);
    if (parse) EXPECT_EQ(parsed.Count(), 1u);
  }
}

TEST_F(FcDepTest, ParseCheckedLogsTheCodeInsteadOfStopping) {
  const uint32_t words[] = {0, 1006, 0, 0};
  Array<FcDepPair> pairs;
  LogCollector log;
  EXPECT_EQ(FcDepParseChecked(sizeof(words), words, &pairs), FC_DEP_ERROR_BASE);
  EXPECT_TRUE(log.Has("2:FcDep2 (4)"));
  EXPECT_TRUE(pairs.IsEmpty());
}

// 10,000 records with random dependencies on lower base ids: the list and
// the parse give load order, and expanding everything puts every file after
// all it depends on, each once.
TEST_F(FcDepTest, ALargeTableListsParsesAndExpandsInOrder) {
  std::mt19937 rng(7);
  std::vector<ContentRecord> records;
  std::vector<uint32_t> bases;
  for (uint32_t i = 0; i < 10000; ++i) {
    // 7919 shares no factor with 10000, so the remainders are all different and no base id
    // repeats, which the load would refuse. The first ids are 8192, 31949 and 25706.
    uint32_t base = 8192 + ((i * 7919u) % 10000u) * 3;  // load order differs from id order
    std::vector<uint32_t> deps;
    // Dependencies are drawn only from records already made, whatever their ids, so there are no
    // cycles and an order with every dependency first exists. The same one may be drawn twice for
    // a record.
    for (uint32_t d = rng() % 4; d-- > 0 && !bases.empty();) deps.push_back(bases[rng() % bases.size()]);
    records.push_back({base + 1000, base, deps});
    bases.push_back(base);
  }
  ContentBytes table = ContentDepTable(records);
  ASSERT_EQ(FcDepLoad(uint32_t(table.size()), table.data()), FC_DEP_OK);

  Array<FcDepPair> all, parsed;
  FcDepListAll(&all);
  ASSERT_EQ(FcDepParse(uint32_t(table.size()), table.data(), &parsed), FC_DEP_OK);
  ASSERT_EQ(all.Count(), records.size());
  ASSERT_EQ(parsed.Count(), records.size());
  for (uint32_t i = 0; i < all.Count(); ++i) {
    EXPECT_EQ(all[i].baseId, records[i].baseId);
    EXPECT_EQ(all[i].versionId, records[i].versionId);
    EXPECT_EQ(parsed[i].baseId, records[i].baseId);
    EXPECT_EQ(parsed[i].versionId, records[i].versionId);
  }

  // Asks for the 500 records loaded last, newest first, so a requested dependency stands behind
  // the file that needs it and the expansion has to reorder them.
  std::vector<uint32_t> request(bases.rbegin(), bases.rbegin() + 500);
  std::vector<uint32_t> out = Expand(request, false);
  std::map<uint32_t, size_t> at;
  // emplace reports false for a base id already seen, which catches a file emitted twice.
  for (size_t i = 0; i < out.size(); ++i) EXPECT_TRUE(at.emplace(out[i], i).second) << out[i];
  std::map<uint32_t, const ContentRecord*> byBase;
  for (const ContentRecord& r : records) byBase[r.baseId] = &r;
  std::set<uint32_t> needed;
  std::vector<uint32_t> todo = request;
  // Walks the dependencies independently of the expansion, visiting each needed file once and
  // comparing positions for every dependency.
  while (!todo.empty()) {
    uint32_t b = todo.back();
    todo.pop_back();
    if (!needed.insert(b).second) continue;
    for (uint32_t d : byBase[b]->deps) {
      todo.push_back(d);
      // Must come before the lookups below: operator[] would insert a missing id at position 0 and
      // hide its absence.
      ASSERT_TRUE(at.count(d) && at.count(b));
      EXPECT_LT(at[d], at[b]) << d << " before " << b;
    }
  }
  // Repeats were ruled out above, so a longer output would mean files that nothing requested
  // needs.
  EXPECT_EQ(needed.size(), out.size());
}

}  // namespace
