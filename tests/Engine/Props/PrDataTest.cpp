// Prop blocks: the expansion of the packed form, the import of the expanded
// form into a set, its keys and slot-3 names, and the refusal of malformed
// blocks.
#include "Engine/Props/PrApi.h"

#include "support/FuzzSeeds.h"
#include "support/LogLines.h"
#include "support/content/ContentProps.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// 24,576 units a side, which is 16 partition cells of 1,536 units, with a cell border running
// through 0 on both axes.
const MapRect kRect{-12288, -12288, 12288, 12288};
// Props refer to these names by position, 0 to 2; 3 is the first index beyond the list.
const std::u16string kNames = ContentPropsNameList({u"tree.mdl", u"gate.mdl", u"moss.dds"});

struct SetDeleter {
  void operator()(PrPropSet* s) const { PrDestroy(s); }
};
using SetPtr = std::unique_ptr<PrPropSet, SetDeleter>;

// The copy dies on return, so checks on the set also show that it does not depend on the block's
// memory. `keep` asks for the outline chunks to be stored.
SetPtr Import(const ContentBytes& bytes, bool keep = false, const std::u16string& names = kNames) {
  // An exact copy: a read past the block shows under the sanitizer.
  std::vector<uint8_t> exact(bytes);
  return SetPtr(PrImport(kRect, uint32_t(exact.size()), exact.data(), names.c_str(), keep));
}

// Returns whatever was written even when the expansion fails, so a test can check that a refusal
// leaves no partial output.
ContentBytes Bloat(const ContentBytes& packed, bool* ok = nullptr) {
  std::vector<uint8_t> exact(packed);
  Array<uint8_t> out;
  const bool done = PrBloat(uint32_t(exact.size()), exact.data(), kNames.c_str(), nullptr, &out);
  if (ok) *ok = done;
  return ContentBytes(out.begin(), out.end());
}

// Fields in the block are not aligned: the first record starts at byte 12 and its up vector at
// byte 26. The bytes are therefore copied out instead of read through a float pointer.
float F32At(const ContentBytes& b, size_t at) {
  uint32_t w;
  std::memcpy(&w, b.data() + at, 4);
  return std::bit_cast<float>(w);
}

// The default scale code of 128 does not expand to exactly 1 but to 1.005859375, the value the
// tests below expect.
ContentProp Packed(uint16_t name, float x, float y, std::array<uint8_t, 3> angles = {}, uint8_t scaleCode = 128) {
  ContentProp p;
  p.nameIndex = name;
  p.position = {x, y, -10};
  p.angles = angles;
  p.scaleCode = scaleCode;
  return p;
}

// Where the first expanded record starts: header, chunk header, count.
constexpr size_t kFirstRecord = 5 + 5 + 2;

// Angle bytes divide a full turn into 256 steps, so 64 is a quarter turn. The tested scale codes
// lie on one line, about 0.0078 a step, which starts at 1/128 and not at 0; a scale of 0 would be
// refused by the import.
TEST(PrDataTest, ExpansionDecodesAnglesScaleAndPoints) {
  struct Case {
    std::array<uint8_t, 3> angles;
    uint8_t scaleCode;
    std::array<float, 3> up, forward;
    float scale;
  };
  const Case cases[] = {
      {{0, 0, 0}, 0, {0, 0, -1}, {0, 1, 0}, 1.0f / 128},
      {{0, 0, 0}, 255, {0, 0, -1}, {0, 1, 0}, 1.9961f},
      // A quarter turn of a1 tips the up vector onto -x; of a2 turns forward onto +x.
      {{0, 64, 0}, 128, {-1, 0, 0}, {0, 1, 0}, 1.005859375f},
      {{0, 0, 64}, 128, {0, 0, -1}, {1, 0, 0}, 1.005859375f},
      {{64, 0, 0}, 128, {0, -1, 0}, {0, 0, -1}, 1.005859375f},
  };
  for (const Case& c : cases) {
    ContentProps props;
    props.props = {Packed(1, 100.5f, 20, c.angles, c.scaleCode)};
    props.props[0].offsets = {{-3, 5}, {7, -2}};
    bool ok = false;
    const ContentBytes out = Bloat(ContentPropsStripped(props), &ok);
    ASSERT_TRUE(ok);
    const size_t r = kFirstRecord;
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(F32At(out, r + 14 + 4 * k), c.up[k], 1e-6) << int(c.angles[0]) << int(c.angles[1]);
      EXPECT_NEAR(F32At(out, r + 26 + 4 * k), c.forward[k], 1e-6) << int(c.angles[2]);
    }
    EXPECT_NEAR(F32At(out, r + 38), c.scale, 5e-5);
    EXPECT_EQ(F32At(out, r + 42), 0.0f);  // no model file: radius 0
    // Packed points are offsets from the prop and expanded ones are absolute: 100.5 - 3 = 97.5 and
    // 20 + 5 = 25. Neither the angles nor the scale of the case touch them, so the same four
    // values hold for each case.
    EXPECT_EQ(F32At(out, r + 48), 97.5f);
    EXPECT_EQ(F32At(out, r + 52), 25.0f);
    EXPECT_EQ(F32At(out, r + 56), 107.5f);
    EXPECT_EQ(F32At(out, r + 60), 18.0f);
  }
}

// The expected block is a copy of the packed description with just the fields changed that the
// expansion computes. Comparing whole blocks also shows that flags, keys and slot entries pass
// through unchanged.
TEST(PrDataTest, ExpansionWritesTheExpandedFormWhole) {
  ContentProps packed;
  packed.version = 18;
  packed.props = {Packed(0, 10, 20), Packed(2, -300, 40)};
  packed.props[0].flags = 0x24;
  packed.props[1].offsets = {{1, 2}};
  packed.keys = {{7, 1}, {0xFFFF, 0}};
  packed.slotChunk = true;
  packed.slots = {{1, 2}};

  ContentProps expanded = packed;
  // The expanded form is written as version 17 even when the packed block says 18.
  expanded.version = 17;
  for (ContentProp& p : expanded.props) {
    // The decoded vectors' zeros carry the signs of their products.
    p.up = {-0.0f, -0.0f, -1};
    // The comparison is by bytes, where -0 and 0 differ although they are equal as floats, so the
    // signs matter here.
    p.forward = {0, 1, -0.0f};
    p.scale = 1.005859375f;
  }
  // The prop at (-300, 40) with the offset (1, 2) gives the point (-299, 42).
  expanded.props[1].points = {{-299, 42}};
  // Its footprint is a ground polyline of one point; the models give nothing.
  expanded.vertices = {{-299, 42, 0, 0, 0x02, 0, 0}};
  EXPECT_EQ(Bloat(ContentPropsStripped(packed)), ContentPropsBloated(expanded));

  // No props: a chunk 0 of count 0 and empty outline chunks.
  ContentProps none;
  EXPECT_EQ(Bloat(ContentPropsStripped(none)), ContentPropsBloated(none));
}

TEST(PrDataTest, MalformedPackedBlocksAreRefused) {
  struct Case {
    const char* name;
    std::function<void(ContentProps*)> spoil;
    size_t cut;
  };
  const Case cases[] = {
      {"magic", [](ContentProps* p) { p->magic ^= 1; }, 0},
      {"version", [](ContentProps* p) { p->version = 16; }, 0},
      {"no keys chunk", [](ContentProps* p) { p->keysChunk = false; }, 0},
      {"slot chunk's first byte", [](ContentProps* p) { p->slotChunk = true, p->slotZero = 1; }, 0},
      {"no end", [](ContentProps*) {}, 1},
      {"cut in the keys", [](ContentProps*) {}, 3},
      {"cut in the outline points", [](ContentProps* p) { p->keysChunk = false; }, 2},
  };
  // Each case starts from a sound block with one prop, two outline offsets and a key, so the named
  // change is the reason for the refusal. The cut is made after encoding and leaves the stored
  // counts as they were.
  for (const Case& c : cases) {
    ContentProps props;
    props.props = {Packed(0, 1, 2)};
    props.props[0].offsets = {{1, 1}, {2, 2}};
    props.keys = {{5, 0}};
    c.spoil(&props);
    ContentBytes bytes = ContentPropsStripped(props);
    bytes.resize(bytes.size() - c.cut);
    // Starts as the opposite of the expected answer, so a result that was not written would fail
    // the check.
    bool ok = true;
    EXPECT_TRUE(Bloat(bytes, &ok).empty()) << c.name;
    EXPECT_FALSE(ok) << c.name;
  }
}

// Up, forward and scale keep the builder's defaults, which the import accepts. A radius of 0 means
// that the record gives none and the partition uses its default.
ContentProp Expanded(uint16_t name, float x, float y, uint8_t flags = 0, float radius = 0) {
  ContentProp p;
  p.nameIndex = name;
  p.position = {x, y, -5};
  p.flags = flags;
  p.radius = radius;
  return p;
}

// An index to a prop or file name outside its list refuses the whole block, as does a scale that
// is 0, too large or not a number. Not-a-number fails every ordered comparison, so a range check
// that merely looks for values outside the limits would let it through.
TEST(PrDataTest, ImportAcceptsOrRefusesWholeBlocks) {
  struct Case {
    const char* name;
    std::function<void(ContentProps*)> change;
    size_t cut;
    bool imports;
  };
  const Case cases[] = {
      {"as made", [](ContentProps*) {}, 0, true},
      {"version 18", [](ContentProps* p) { p->version = 18; }, 0, true},
      {"no slot chunk", [](ContentProps* p) { p->slotChunk = false; }, 0, true},
      {"no props", [](ContentProps* p) { p->props.clear(), p->keys.clear(), p->slots.clear(); }, 0, true},
      {"version 19", [](ContentProps* p) { p->version = 19; }, 0, false},
      {"magic", [](ContentProps* p) { p->magic = 0; }, 0, false},
      {"no keys chunk", [](ContentProps* p) { p->keysChunk = false; }, 0, false},
      {"slot chunk's first byte", [](ContentProps* p) { p->slotZero = 2; }, 0, false},
      {"file name index beyond the list", [](ContentProps* p) { p->props[1].nameIndex = 3; }, 0, false},
      {"scale 0", [](ContentProps* p) { p->props[0].scale = 0; }, 0, false},
      {"scale not a number", [](ContentProps* p) { p->props[1].scale = std::nanf(""); }, 0, false},
      {"scale of 10,000", [](ContentProps* p) { p->props[1].scale = 10000; }, 0, false},
      {"key for a missing prop", [](ContentProps* p) { p->keys.push_back({9, 2}); }, 0, false},
      {"slot texture for a missing prop", [](ContentProps* p) { p->slots.push_back({2, 0}); }, 0, false},
      {"no end", [](ContentProps*) {}, 5, false},
      {"cut in the slot entries", [](ContentProps*) {}, 7, false},
  };
  for (const Case& c : cases) {
    ContentProps props;
    // With two props, 0 and 1 are the valid indices: the key for prop 9 and the slot texture for
    // prop 2 both point at nothing.
    props.props = {Expanded(0, 100, 100), Expanded(1, 2000, -500, 0x04)};
    props.keys = {{300, 0}, {301, 1}};
    props.slotChunk = true;
    props.slots = {{0, 2}};
    props.vertices = {{1, 2, 0, 0, 2, 0, 0}};
    props.planeOwners = {0};
    c.change(&props);
    ContentBytes bytes = ContentPropsBloated(props);
    // The end is a bare chunk header of 5 bytes. Cutting 5 removes exactly that, and cutting 7
    // also takes 2 bytes of the slot entries.
    bytes.resize(bytes.size() - c.cut);
    LogLines log;
    const SetPtr set = Import(bytes);
    EXPECT_EQ(set != nullptr, c.imports) << c.name;
    // A refusal must leave a line in the log as well as return null.
    if (!c.imports) EXPECT_TRUE(log.Has("Props:")) << c.name;
  }
}

TEST(PrDataTest, OutlineChunksAreKeptOnlyWhenAsked) {
  ContentProps props;
  props.props = {Expanded(0, 0, 0)};
  // The first vertex has a different number in each field, so two fields read in the wrong order
  // would show.
  props.vertices = {{1, 2, 3, 4, 5, 6, 7}, {-1, -2, 0, 0, 2, 0, 0}};
  props.planeOwners = {0, 0, 0};
  props.edgePoints = {{10, 20}, {30, 40}};
  const SetPtr dropped = Import(ContentPropsBloated(props), false);
  ASSERT_TRUE(dropped);
  // The counts are unsigned, so a sum of 0 means that each of the three arrays is empty.
  EXPECT_EQ(dropped->outlineVertices.Count() + dropped->planeOwners.Count() + dropped->linkEdges.Count(), 0u);

  const SetPtr kept = Import(ContentPropsBloated(props), true);
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->outlineVertices.Count(), 2u);
  const PrOutlineVertex& v = kept->outlineVertices[0];
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.z, 3.0f);
  EXPECT_EQ(v.plane, 4u);
  EXPECT_EQ(v.flags, 5u);
  EXPECT_EQ(v.link, 6u);
  EXPECT_EQ(v.otherPlane, 7u);
  EXPECT_EQ(kept->outlineVertices[1].x, -1.0f);
  EXPECT_EQ(kept->planeOwners.Count(), 3u);
  ASSERT_EQ(kept->linkEdges.Count(), 2u);
  EXPECT_EQ(kept->linkEdges[1].y, 40.0f);
}

TEST(PrDataTest, BothVersionsExpandAndImport) {
  for (uint8_t version : {17, 18}) {
    ContentProps packed;
    packed.version = version;
    packed.props = {Packed(1, 5, 5)};
    bool ok = false;
    const ContentBytes out = Bloat(ContentPropsStripped(packed), &ok);
    ASSERT_TRUE(ok);
    // Byte 4 is the version, right after the four bytes of the magic.
    EXPECT_EQ(out[4], 17);
    EXPECT_TRUE(Import(out, true)) << int(version);
  }
}

TEST(PrDataTest, PropsTakeTheirRecordsKeysAndSlotNames) {
  ContentProps props;
  props.props = {Expanded(0, 100, 200, 0x20), Expanded(1, 300, 400, 0x04), Expanded(0, 500, 600, 0x02),
                 Expanded(1, 700, 800)};
  props.props[0].up = {0, 0.6f, -0.8f};
  props.props[0].forward = {0, 0.8f, 0.6f};
  props.props[0].scale = 1.5f;
  // Key 0x8001 is stored in 16 bits; 0x8001 twice keeps the first entry.
  props.keys = {{0x8001, 0}, {12, 1}, {0x8001, 3}, {13, 2}};
  props.slotChunk = true;
  // Unlike a missing prop, a slot name index beyond the list (9) does not refuse the block: prop 1
  // just goes without a name.
  props.slots = {{3, 2}, {1, 9}};
  const SetPtr set = Import(ContentPropsBloated(props));
  ASSERT_TRUE(set);
  ASSERT_EQ(PrGetCount(set.get()), 4u);

  const IProps::Prop* p0 = set->props[0];
  EXPECT_EQ(p0->index, 0u);
  EXPECT_EQ(p0->position.y, 200.0f);
  EXPECT_EQ(p0->up.y, 0.6f);
  EXPECT_EQ(p0->forward.z, 0.6f);
  EXPECT_EQ(p0->scale, 1.5f);
  EXPECT_EQ(p0->opacity, 1.0f);
  EXPECT_EQ(p0->fadeDelay, 1.5f);
  EXPECT_EQ(p0->model, nullptr);
  // Props of one file share its record.
  EXPECT_EQ(p0->file, set->props[2]->file);
  EXPECT_NE(p0->file, set->props[1]->file);
  // Four props use two file names, so two file records are enough.
  EXPECT_EQ(set->files.Count(), 2u);

  // Both prop 0 and prop 3 have this key; the lookup answers with the earlier entry.
  EXPECT_EQ(PrFindProp(set.get(), 0x8001u), 0);
  EXPECT_EQ(PrFindProp(set.get(), 12), 1);
  EXPECT_EQ(PrFindProp(set.get(), 13), 2);
  // Its low 16 bits are 0x8001, so a lookup that shortened the key before comparing would wrongly
  // find prop 0.
  EXPECT_EQ(PrFindProp(set.get(), 0x18001u), -1);
  EXPECT_EQ(PrFindProp(set.get(), 14), -1);

  // Keyed props are marked unless they carry 0x04.
  EXPECT_EQ(set->props[0]->flags, 0x30u);
  EXPECT_EQ(set->props[1]->flags, 0x04u);
  EXPECT_EQ(set->props[2]->flags, 0x12u);
  EXPECT_EQ(set->props[3]->flags, 0x10u);

  ASSERT_TRUE(set->props[3]->slot3Name);
  EXPECT_EQ(std::u16string(set->props[3]->slot3Name), u"moss.dds");
  EXPECT_EQ(set->props[1]->slot3Name, nullptr);  // name index beyond the list: none
  EXPECT_EQ(set->props[0]->slot3Name, nullptr);

  // The always-drawn prop stays out of the partition.
  ASSERT_EQ(set->alwaysDrawn.Count(), 1u);
  EXPECT_EQ(set->alwaysDrawn[0], set->props[2]);
  EXPECT_TRUE(set->props[2]->link.tags.IsEmpty());
  // A prop in the partition carries tags for the cells it is linked into, so tags that are not
  // empty prove the link.
  EXPECT_FALSE(set->props[0]->link.tags.IsEmpty());

  Array<PrPropListEntry> list;
  PrGetPropList(set.get(), &list);
  ASSERT_EQ(list.Count(), 4u);
  EXPECT_EQ(std::u16string(list[1].fileName), u"gate.mdl");
  EXPECT_EQ(list[1].key, 12);
  EXPECT_EQ(list[1].position.x, 300.0f);
  EXPECT_EQ(list[0].up.z, -0.8f);
  EXPECT_EQ(list[0].scale, 1.5f);
  EXPECT_EQ(list[2].flags, 0x12u);
  EXPECT_EQ(list[3].index, 3u);
  // The list gives each prop the key of its own entry, so prop 3 shows 0x8001 although a lookup of
  // that key finds prop 0. The key stays positive, 32,769, and is not sign-extended from 16 bits.
  EXPECT_EQ(list[3].key, int32_t(0x8001));
}

TEST(PrDataTest, PartitionRadiusComesFromTheRecordOrTheDefault) {
  // Cells are 1,536 units; the prop stands 100 units inside a cell's corner,
  // so the default radius of 200 reaches the neighbours.
  struct Case {
    float radius;
    uint32_t cellsAcross;
  };
  // Along x the default reaches from -100 to 300 and crosses the border at 0, which makes 2 cells.
  // A radius of 50 covers 50 to 150 within one cell, and 1,500 covers -1,400 to 1,600, which
  // crosses 0 and 1,536 and makes 3.
  const Case cases[] = {{0, 2}, {50, 1}, {1500, 3}};
  for (const Case& c : cases) {
    ContentProps props;
    props.props = {Expanded(0, 100, -100, 0, c.radius)};
    const SetPtr set = Import(ContentPropsBloated(props));
    ASSERT_TRUE(set);
    const uint16_t* cells = set->props[0]->link.cells;
    // The first two entries are the lowest cell and the last two lie one past the highest, so the
    // difference is the number of cells.
    EXPECT_EQ(uint32_t(cells[2] - cells[0]), c.cellsAcross) << c.radius;
    EXPECT_EQ(uint32_t(cells[3] - cells[1]), c.cellsAcross) << c.radius;
  }
}

TEST(PrDataTest, SetsOverTooLargeMapsAreRefusedOrClipped) {
  // 600 columns are more than the partition allows, while 10 rows fit. PrImport is called directly
  // here because the helper above is tied to kRect.
  const MapRect huge{0, 0, 1536.0f * 600, 1536.0f * 10};
  ContentProps props;
  props.props = {Expanded(0, 10, 10)};
  const ContentBytes bytes = ContentPropsBloated(props);
  LogLines log;
  EXPECT_EQ(PrImport(huge, uint32_t(bytes.size()), bytes.data(), kNames.c_str(), false), nullptr);
  EXPECT_TRUE(log.Has("partition cells"));

  // Creating an empty set over the same map clips the columns to the limit instead of failing, and
  // leaves the rows alone.
  PrPropSet* empty = PrCreate(huge);
  EXPECT_EQ(empty->partition.columns, PARTITION_MAX_CELLS);
  EXPECT_EQ(empty->partition.rows, 10u);
  EXPECT_EQ(PrGetCount(empty), 0u);
  EXPECT_EQ(PrFindProp(empty, 0), -1);
  PrDestroy(empty);
}

}  // namespace

namespace {

// Builds the seed blocks with the same content builders as the tests above and compares them with
// the stored seeds, so a change in how blocks are written shows up here. The set covers both forms
// and a packed block without props.
TEST(PropsDataFuzz, SeedsAreCurrent) {
  ContentProps packed;
  packed.props = {Packed(0, 100.5f, 20, {3, 200, 17}, 90), Packed(2, -4000, 3000, {}, 255), Packed(1, 6000, -6000)};
  packed.props[0].offsets = {{-3, 5}, {40, 40}, {-40, 40}};
  packed.props[1].flags = 0x22;
  packed.props[2].flags = 0x49;
  packed.keys = {{7, 0}, {0xFFFF, 2}};
  packed.slotChunk = true;
  packed.slots = {{1, 2}};
  ContentProps expanded;
  expanded.props = {Expanded(0, 100, 100, 0x10, 300), Expanded(1, 2000, -500, 0x02)};
  expanded.props[0].points = {{90, 90}, {110, 110}};
  expanded.vertices = {{1, 2, 0, 0, 2, 0, 0}};
  expanded.planeOwners = {0, 1};
  expanded.edgePoints = {{5, 5}, {6, 6}};
  expanded.keys = {{300, 0}};
  expanded.slotChunk = true;
  expanded.slots = {{1, 2}};
  std::vector<FuzzSeed> seeds = {
      {"packed", ContentPropsStripped(packed)},
      {"packed-empty", ContentPropsStripped(ContentProps{})},
      {"expanded", ContentPropsBloated(expanded)},
  };
  // The leading byte tells the forms apart, 1 for packed and 0 for expanded. It is not part of the
  // block.
  seeds[0].second.insert(seeds[0].second.begin(), 1);
  seeds[1].second.insert(seeds[1].second.begin(), 1);
  seeds[2].second.insert(seeds[2].second.begin(), 0);
  ExpectFuzzSeedsCurrent("PropsData", seeds);
}

}  // namespace
