// Zone definitions (levels, fades, ids, refusals) and the groundcover model
// table (texture size codes, level-0 names, model information read from
// collision streams of model files kept in an archive in memory).
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Map/ZnDefApi.h"
#include "Engine/Map/ZnModelApi.h"
#include "Engine/Model/MdlApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/content/Content.h"
#include "support/fakes/MemArchive.h"
#include "support/fixtures/CollisionArchiveFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One definition as the data gives it: entries and one name per model.
struct DefData {
  std::vector<ZnDefEntryData> entries;
  // One flat run for all entries: each entry takes as many names as its model count, in order, so
  // the counts must add up to the size of this list or the definition is refused.
  std::vector<std::u16string> names;
};

// Every model gets weight 1 and flags 0. The arrays built here are locals and some callers pass a
// temporary DefData, so none of this storage outlives the call.
ZnDefinition* Make(ZnDefs* defs, uint32_t id, const DefData& d, const wchar* name = nullptr) {
  std::vector<float> weights(d.names.size(), 1.0f);
  std::vector<uint32_t> flags(d.names.size(), 0);
  std::vector<const wchar*> names;
  for (const auto& n : d.names) names.push_back(n.c_str());
  return ZnDefCreate(defs, id, name, static_cast<uint32_t>(d.entries.size()), d.entries.data(),
                     static_cast<uint32_t>(names.size()), weights.data(), flags.data(), names.data());
}

// The 0.25 is the scale variance, inside the accepted range of 0 to 0.5, and the 0 after it is the
// noise kind, so an entry from here is refused only for its id or its model counts.
ZnDefEntryData Entry(float size, uint32_t models = 1, uint32_t fadeClass = 0) {
  return {fadeClass, size, 10, 0.5f, 0.25f, 0, models};
}

// The expected fade start is the level's distance D less the fade length, but at least D / 2. The
// length is 500 for class 0, 1000 for class 1 and 2000 for class 2. Size 9.6 in class 0 gives 4416
// - 500 = 3916; size 1 in class 2 gives 1920 - 2000 = -80, so 960 is used.
TEST(ZnDef, LevelsAndFadeStarts) {
  struct Case {
    float size;
    uint32_t fadeClass, scale;
    uint32_t level;
    float fadeStart;
  } cases[] = {
      {9.5f, 0, 1, 0, 1420},     // 1920 - 500
      {9.6f, 0, 1, 1, 3916},     // the test is strict
      {20, 2, 1, 2, 5296},       // 7296 - 2000
      {153.6f, 2, 1, 4, 13360},  // and anything larger
      {5000, 2, 1, 4, 13360},
      {9.6f, 3, 1, 1, 3416},     // class 3 acts as 1
      {9.6f, 1, 2, 1, 7832},     // 8832 - 1000
      {1, 2, 2, 0, 5680},        // level 0 doubles its base at 2: 7680 - 2000
      {1, 2, 1, 0, 960},         // D / 2 wins over 1920 - 2000
  };
  for (const Case& c : cases) {
    ZnDefs defs;
    // Must be set before Make, because the fade start is read straight from the created entry with
    // no later call to recompute it.
    defs.distanceScale = c.scale;
    DefData d{{Entry(c.size, 1, c.fadeClass)}, {u"a"}};
    ZnDefinition* def = Make(&defs, 0, d);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->entries[0].level, c.level) << c.size;
    EXPECT_EQ(def->entries[0].fadeStart, c.fadeStart) << c.size << " class " << c.fadeClass;
  }
}

TEST(ZnDef, LayoutAndNames) {
  ZnDefs defs;
  // The counts 2, 0 and 3 split the names into Tree and Bush, nothing, then the three grasses. The
  // empty middle entry takes up no room, so the last entry's weights start at index 2.
  DefData d{{Entry(50, 2), Entry(1, 0), Entry(1, 3)}, {u"Tree", u"Bush", u"grass1", u"GRASS2", u"grass1"}};
  ZnDefinition* def = Make(&defs, 0, d, u"Forest");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(ZnDefFind(&defs, u"FOREST"), def);
  EXPECT_EQ(std::u16string(def->entries[0].names[1]), u"Bush");
  EXPECT_EQ(std::u16string(def->entries[2].names[0]), u"grass1");
  EXPECT_EQ(def->entries[2].weights, def->entries[0].weights + 2);
  // Creating a definition only records names: the model pointers are still null and the draw
  // distances 0.
  EXPECT_EQ(def->entries[2].models[2], nullptr);
  EXPECT_EQ(def->entries[2].drawDistances[2], 0.0f);
  Array<const wchar*> names;
  ZnDefAddZone(def);
  // Differs from GRASS2 only in case, so it must add no third name, and the spelling met first is
  // the one kept. Tree and Bush are missing from the list because size 50 is above level 0.
  Make(&defs, 0, {{Entry(1, 1)}, {u"Grass2"}});
  ZnDefsLevel0Names(&defs, false, &names);
  ASSERT_EQ(names.Count(), 2u);
  EXPECT_EQ(std::u16string(names[0]), u"grass1");
  EXPECT_EQ(std::u16string(names[1]), u"GRASS2");
  // The same array is passed again without being cleared; the count must stay at 2 rather than
  // grow to 4.
  ZnDefsLevel0Names(&defs, true, &names);
  EXPECT_EQ(names.Count(), 2u);
  ZnDefRelease(def);
}

TEST(ZnDef, IdsAreGivenFreedAndReused) {
  LogLines log;
  ZnDefs defs;
  const DefData one{{Entry(1)}, {u"m"}};
  ZnDefinition* a = Make(&defs, 0, one);
  ZnDefinition* b = Make(&defs, 0, one);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->id, 1u);
  EXPECT_EQ(b->id, 2u);
  // A definition without models is accepted and only logged. Naming id 6 leaves 3 to 5 empty, and
  // the next automatic id is 7, so skipped ids are not handed out.
  ZnDefinition* c = Make(&defs, 6, {{Entry(1, 0)}, {}});
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(log.Has("Zones: Zone id #6 has zero models"));
  EXPECT_EQ(ZnDefGet(&defs, 4), nullptr);
  EXPECT_EQ(Make(&defs, 0, one)->id, 7u);
  // The zone keeps b alive through the next call, which frees ids 1, 6 and 7.
  ZnDefAddZone(b);
  ZnDefsReleaseUnused(&defs);
  EXPECT_EQ(ZnDefGet(&defs, 1), nullptr);
  EXPECT_EQ(ZnDefGet(&defs, 2), b);
  // Freed ids come back before the array grows; an id the data names leaves
  // the free list.
  EXPECT_EQ(Make(&defs, 6, one)->id, 6u);
  // Either order of the two freed ids is accepted. With both taken the free list is empty, so the
  // next definition gets the new id 8.
  const uint32_t x = Make(&defs, 0, one)->id, y = Make(&defs, 0, one)->id;
  EXPECT_TRUE((x == 1 && y == 7) || (x == 7 && y == 1)) << x << " " << y;
  EXPECT_EQ(Make(&defs, 0, one)->id, 8u);
  XqInstallThrowingAssertHook();
  // Finishing is fatal while a zone still holds b. Definitions without a zone do not block it, as
  // the later call shows once b is released.
  EXPECT_XQ_ASSERT(ZnDefsFinish(&defs), "ZnDef");
  ZnDefRelease(b);
  EXPECT_XQ_ASSERT(ZnDefRelease(b), "ZnDef");
  ZnDefsFinish(&defs);
  EXPECT_EQ(ZnDefGet(&defs, 2), nullptr);
}

// Each case breaks one rule. NaN has its own case because it compares false against both limits,
// so a test for "below 0 or above 0.5" would let it through.
TEST(ZnDef, DataItCannotHoldIsRefused) {
  struct Case {
    const char* what;
    uint32_t id;
    DefData data;
  } cases[] = {
      {"scale variance above 0.5", 0, {{{0, 1, 1, 1, 0.51f, 0, 1}}, {u"m"}}},
      {"scale variance below 0", 0, {{{0, 1, 1, 1, -0.01f, 0, 1}}, {u"m"}}},
      {"scale variance NaN", 0, {{{0, 1, 1, 1, NAN, 0, 1}}, {u"m"}}},
      {"noise kind 5", 0, {{{0, 1, 1, 1, 0, 5, 1}}, {u"m"}}},
      {"occupied id", 1, {{Entry(1)}, {u"m"}}},
      {"id too large", ZN_DEF_ID_LIMIT, {{Entry(1)}, {u"m"}}},
      {"model counts that do not add up", 0, {{Entry(1, 2)}, {u"m"}}},
  };
  for (const Case& c : cases) {
    LogLines log;
    ZnDefs defs;
    // Takes id 1, which makes the "occupied id" case collide.
    ASSERT_NE(Make(&defs, 0, {{Entry(1)}, {u"first"}}), nullptr);
    EXPECT_EQ(Make(&defs, c.id, c.data), nullptr) << c.what;
    EXPECT_FALSE(log.Lines().empty()) << c.what;
    // Slot 0 belongs to no definition and slot 1 to the first one, so 2 means the refused
    // definition left no slot behind, even when it named a huge id.
    EXPECT_EQ(defs.slots.Count(), 2u) << c.what;
  }
}

TEST(ZnModel, TextureSizeCodesAndLevel0Table) {
  const uint32_t want[16][2] = {{8, 8},     {16, 8},    {16, 16},   {32, 16},  {32, 32},   {64, 32},
                                {64, 64},   {128, 64},  {128, 128}, {256, 128}, {256, 256}, {512, 256},
                                {512, 512}, {1024, 512}, {1024, 1024}, {2048, 1024}};
  // Width and height double in turn, width first: code k gives 8 << ((k + 1) / 2) by 8 << (k / 2).
  // For k = 5 that is 64 x 32.
  for (uint32_t k = 0; k < 16; ++k) {
    uint32_t w = 0, h = 0;
    ZnTextureSize(k, &w, &h);
    EXPECT_EQ(w, want[k][0]) << k;
    EXPECT_EQ(h, want[k][1]) << k;
  }
  ZnModels models;
  // The third name repeats the first, as lookups ignore case; its 32 x 16 must not replace 8 x 8.
  const wchar* names[3] = {u"a", u"B", u"A"};
  const uint32_t widths[3] = {8, 16, 32}, heights[3] = {8, 8, 16};
  ZnLevel0ModelsLoad(&models, 3, names, widths, heights);
  ASSERT_NE(ZnLevel0ModelFind(&models, u"b"), nullptr);
  EXPECT_EQ(ZnLevel0ModelFind(&models, u"b")->id, 2u);
  // Two values per name, width then height, so the second name's width is at index 2.
  uint32_t sizes[4] = {};
  const wchar* ask[2] = {u"A", u"b"};
  ZnLevel0ModelSizes(&models, 2, ask, sizes);
  EXPECT_EQ(sizes[0], 8u);  // the first occurrence's size
  EXPECT_EQ(sizes[2], 16u);
  // Loading zero names empties the table. After that a find returns null, while asking for sizes
  // of unknown names is fatal.
  ZnLevel0ModelsLoad(&models, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(ZnLevel0ModelFind(&models, u"a"), nullptr);
  XqInstallThrowingAssertHook();
  EXPECT_XQ_ASSERT(ZnLevel0ModelSizes(&models, 2, ask, sizes), "ZnModel");
}

class ZnModelInfoTest : public CollisionArchiveFixture {
 protected:
  std::u16string Put(uint32_t id, const std::vector<std::array<uint8_t, 16>>& bounds, uint32_t fileFlags) {
    ContentModel m = ContentModelTriangle();
    m.fileFlags = fileFlags;
    m.collisionShapes = bounds;
    return PutCollision(id, m);
  }
  // Packs a 16-byte record: kind at byte 0, the two floats at 4 and 8, the rest zero. Copying raw
  // bytes keeps NaN and -0 exactly as given.
  static std::array<uint8_t, 16> Bound(uint32_t kind, float a, float b) {
    std::array<uint8_t, 16> r{};
    std::memcpy(&r[0], &kind, 4);
    std::memcpy(&r[4], &a, 4);
    std::memcpy(&r[8], &b, 4);
    return r;
  }
};

// For kind 1 the first float is the collision radius and the second the bounding radius; kind 0
// gives only a bounding radius, and kind 1 wins in either order. The draw distance grows with the
// larger float and is held between 3000 and 16000: 300 gives 600 * 5.2083335 * 1.3032253, about
// 4073.
TEST_F(ZnModelInfoTest, BoundRecordsGiveRadiiAndDrawDistance) {
  ZnModels models;
  struct Case {
    const char* what;
    std::vector<std::array<uint8_t, 16>> bounds;
    uint32_t fileFlags;
    float collision, bounding, distance;
    bool exempt;
    bool logged = false;  // the radius refused
  } cases[] = {
      {"kind 0, small: clamped up", {Bound(0, 100, 50)}, 0, 0, 50, 3000, false},
      {"kind 0, mid", {Bound(0, 300, 50)}, 0x40, 0, 50, 600 * 5.2083335f * 1.3032253f, true},
      {"kind 0, huge: clamped down", {Bound(0, 10, 5000)}, 0, 0, 5000, 16000, false},
      {"kind 1 then kind 0", {Bound(1, 7, 9), Bound(0, 1, 2)}, 0, 7, 9, 3000, false},
      {"kind 0 then kind 1", {Bound(0, 1, 2), Bound(1, 7, 9)}, 0, 7, 9, 3000, false},
      {"other kinds ignored", {Bound(2, 700, 900)}, 0, 0, 0, 3000, false},
      // A collision radius that is no size is none (logged): the path build
      // would file a circle of it.
      {"kind 1, negative radius", {Bound(1, -7, 9)}, 0, 0, 9, 3000, false, true},
      {"kind 1, radius not a number", {Bound(1, std::nanf(""), 9)}, 0, 0, 9, 3000, false, true},
      {"kind 1, infinite radius", {Bound(1, INFINITY, 9)}, 0, 0, 9, 3000, false, true},
      {"kind 1, radius -0", {Bound(1, -0.0f, 9)}, 0, 0, 9, 3000, false},
  };
  // Each case needs a new id, because the shared table would answer a repeated name from its first
  // read.
  uint32_t id = 0x300;
  for (const Case& c : cases) {
    LogLines log;
    const std::u16string name = Put(++id, c.bounds, c.fileFlags);
    const ZnModelInfo* info = ZnModelInfoGet(&models, name.c_str());
    EXPECT_EQ(info->collisionRadius, c.collision) << c.what;
    EXPECT_EQ(info->boundingRadius, c.bounding) << c.what;
    EXPECT_FLOAT_EQ(info->drawDistance, c.distance) << c.what;
    EXPECT_EQ(info->occlusionExempt, c.exempt) << c.what;
    EXPECT_EQ(log.Count("collision radius"), c.logged ? 1u : 0u) << c.what;
  }
  EXPECT_EQ(mem.OpenFiles(), 0);
}

TEST_F(ZnModelInfoTest, EachFileIsOpenedOnceAndMissingOnesKeepDefaults) {
  ZnModels models;
  const std::u16string name = Put(0x400, {Bound(1, 3, 4)}, 0);
  ZnModelInfo* first = ZnModelInfoGet(&models, name.c_str());
  // With the stream gone, a second read could not find the radius 3, so the same pointer and
  // radius show that the stored record was used.
  mem.Remove(0x400, MDL_STREAM_COLLISION);
  std::u16string upper = name;
  for (char16_t& ch : upper)
    if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - 32);
  EXPECT_EQ(ZnModelInfoGet(&models, upper.c_str()), first);
  EXPECT_EQ(first->collisionRadius, 3.0f);
  LogLines log;
  wchar missing[FILE_NAME_CHARS];
  FileIdToName(0x777, missing);
  // A missing file still yields a record, not null: zero radii, the lowest draw distance and no
  // exemption.
  const ZnModelInfo* none = ZnModelInfoGet(&models, missing);
  EXPECT_EQ(none->collisionRadius, 0.0f);
  EXPECT_EQ(none->boundingRadius, 0.0f);
  EXPECT_EQ(none->drawDistance, 3000.0f);
  EXPECT_FALSE(none->occlusionExempt);
}

}  // namespace
