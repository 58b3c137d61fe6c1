// The location tags: their icon sets, the choice of an icon's picture layers
// as one function of its inputs, each layer's picture record, and the tag
// frame and icon control under a test parent over the map fixture's locations.
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Windows/Map/GmMapTagApi.h"
#include "support/TestAssert.h"
#include "support/gameui/GmMapKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Layers = std::vector<GmMapTagLayer>;
// With only a set number this gives cell 0 and no pulse, so S(7) is set 7 at rest, S(7, 1) its
// second cell, and S(8, 0, 1) the pulsing first cell of set 8.
GmMapTagLayer S(uint32_t set, uint32_t cell = 0, uint32_t pulse = 0) { return {GM_MAP_TAG_KIND_SET, set, cell, pulse}; }
// The hover state travels in the cell field, and the set field stays 0 because the kind alone
// names the picture.
GmMapTagLayer Placeholder(uint32_t hover) { return {GM_MAP_TAG_KIND_PLACEHOLDER, 0, hover, 0}; }
// Backing and emblem share one set number and differ only in kind, so a comparison that left the
// kind out could not tell them apart.
GmMapTagLayer Backing(uint32_t hover) { return {GM_MAP_TAG_KIND_BACKING, GM_MAP_TAG_GUILD_SET, hover, 0}; }
GmMapTagLayer Emblem(uint32_t hover) { return {GM_MAP_TAG_KIND_EMBLEM, GM_MAP_TAG_GUILD_SET, hover, 0}; }

// Turns a layer list into text such as "(kind,set,cell,pulse)(...)", so a failed comparison prints
// both lists. Order counts, since the layers are joined as they stand, and an empty list gives an
// empty string.
std::string Show(const Layers& ls) {
  std::string s;
  for (const GmMapTagLayer& l : ls)
    s += "(" + std::to_string(l.kind) + "," + std::to_string(l.set) + "," + std::to_string(l.cell) + "," +
         std::to_string(l.pulse) + ")";
  return s;
}

// Runs tags under one parent that is made on first use and records what its children notify. A
// test sets the map and the unlocked locations first, then asks for a tag or a bare icon, sends
// messages or input, and reads back layers, sizes or notes.
class GmMapTagTest : public GmMapKit {
 protected:
  // The hook goes in after the kit's own set-up and before any test body, because the
  // EXPECT_XQ_ASSERT checks need a failed assertion to come back as something they can catch.
  void SetUp() override {
    GmMapKit::SetUp();
    XqInstallThrowingAssertHook();
  }
  // Frames go first, while the icon sets their layers draw from still exist; then the sets, then
  // the kit. A test that never made a tag has no parent to destroy.
  void TearDown() override {
    if (parent_) FrDestroy(parent_);
    GmMapTagIconSetsDestroy();
    GmMapKit::TearDown();
  }
  // A plain parent that keeps its children's notifications.
  static uint32_t ParentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    // Child notifications are noted by code alone, in order of arrival, and then still passed on,
    // so the recording does not change how the parent behaves.
    if (msg->message == FR_MSG_CHILD_NOTIFY) {
      const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
      if (n) notes().push_back(n->code);
    }
    return FrCallNextProc(msg, p1, p2);
  }
  // The parent procedure is static and has no fixture to write to, so the codes live in one list
  // shared by the whole process. It outlives each test, which is why it is cleared when a parent
  // is made and again just before each click that is judged.
  static std::vector<uint32_t>& notes() {
    static std::vector<uint32_t> n;
    return n;
  }
  FrId Tag(uint32_t mission) {
    // The first tag of a test makes the parent; later tags join it, so two tags can be compared
    // under one frame.
    if (!parent_) {
      notes().clear();
      parent_ = FrCreate(view().frame(), 0, 9000, ParentProc, 0, nullptr);
      FrSetRect(parent_, Vec2{0, 0}, Vec2{800, 600});
    }
    // The child id is 8 plus the mission, and the mission also goes in as the creation parameter.
    // Two tags of one mission would therefore share an id, so a test that needs the same mission
    // twice destroys the first tag before making the second.
    const FrId tag = FrCreate(parent_, GM_MAP_TAG_STYLE, 8 + int32_t(mission), GmMapLocationTagFrameProc, mission, nullptr);
    // The tag gets the size it asks for at this moment. A later change of its label or icon does
    // not resize it here, so a test that changes them must set the rectangle again.
    FrSetRect(tag, Vec2{100, 100}, FrGetPreferredSize(tag, Vec2{0, 0}));
    Frame();
    return tag;
  }
  // The icon control alone under the test parent, 64 x 64 whatever its layers.
  FrId Icon(uint32_t mission) {
    // Without a parent this makes one through Tag, so the first call also leaves a whole tag of
    // the same mission at (100, 100). The icon stands at (300, 300) with an id from 7000 up, clear
    // of the tags' ids; later calls add only the icon.
    if (!parent_) Tag(mission);
    const FrId icon = FrCreate(parent_, GM_MAP_TAG_CHILD_STYLE, 7000 + int32_t(mission), GmMapLocationTagProc, mission, nullptr);
    FrSetRect(icon, Vec2{300, 300}, Vec2{64, 64});
    Frame();
    return icon;
  }
  FrId parent_ = 0;
};

// ---- Icon sets -------------------------------------------------------------------------------

TEST_F(GmMapTagTest, SetsBuildFromTheirRowsAndCloseLastFirst) {
  // The handle pool's count before the build is the mark to return to: the sets hold image lists,
  // and closing them must bring the count back exactly.
  uint32_t chunks = 0, before = 0, after = 0;
  HandleTestGetPool(&chunks, &before);
  GmMapTagIconSetsBuild();
  const auto& sets = GmMapTagIconSets();
  // The sets are numbered 0 to 57, which is also the limit the picture records check when they
  // refuse set 58.
  ASSERT_EQ(sets.size(), 58u);
  for (const GmMapTagIconSet& s : sets) EXPECT_NE(s.list, nullptr);
  // A second build without a destroy in between is refused by assertion instead of replacing the
  // lists.
  EXPECT_XQ_ASSERT(GmMapTagIconSetsBuild(), "exist already");

  // Shared files with other layouts.
  EXPECT_EQ(GmMapTagSetRow(27).file, GmMapTagSetRow(25).file);
  // Sets 27 and 28 cut the files of 25 and 26 by another layout, so a set's cells must come from
  // its own row and never from its file.
  EXPECT_EQ(GmMapTagSetRow(28).file, GmMapTagSetRow(26).file);
  EXPECT_NE(GmMapTagSetRow(27).layout, GmMapTagSetRow(25).layout);
  EXPECT_NE(GmMapTagSetRow(28).layout, GmMapTagSetRow(26).layout);
  EXPECT_EQ(GmMapTagSetRow(45).file, GmMapTagSetRow(46).file);

  struct Row {
    uint32_t set, cells;
    float cellW, cellH, anchorX, anchorY, insetL, insetT, insetR, insetB;
  };
  // The insets are the empty margins of a cell. Set 8 keeps 128 - 40 - 40 = 48 across and 128 - 27
  // - 27 = 74 down; set 1 keeps 32 - 2 - 2 = 28 across and its full 32 down.
  const Row rows[] = {
      {8, 1, 128, 128, 64, 64, 40, 27, 40, 27},  // one cell of its layout's cell size
      {1, 16, 32, 32, 16, 2, 2, 0, 2, 0},         // the overview dots
      {0, 2, 64, 64, 30, 40, 8, 2, 8, 2},
      {49, 2, 256, 64, 128, 56, 0, 0, 0, 0},
      {27, 1, 64, 64, 32, 32, 8, 8, 8, 8},  // set 25's file, layout 14's cells
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.set);
    // This refers into the live list, so every row is checked before the sets are destroyed below;
    // afterwards the list is asked for afresh.
    const GmMapTagIconSet& s = sets[r.set];
    EXPECT_EQ(s.cells, r.cells);
    EXPECT_EQ(s.cellW, r.cellW);
    EXPECT_EQ(s.cellH, r.cellH);
    EXPECT_EQ(s.anchorX, r.anchorX);
    EXPECT_EQ(s.anchorY, r.anchorY);
    EXPECT_EQ(s.insetL, r.insetL);
    EXPECT_EQ(s.insetT, r.insetT);
    EXPECT_EQ(s.insetR, r.insetR);
    EXPECT_EQ(s.insetB, r.insetB);
  }
  GmMapTagIconSetsDestroy();
  EXPECT_TRUE(GmMapTagIconSets().empty());
  HandleTestGetPool(&chunks, &after);
  EXPECT_EQ(after, before) << "every image list closed";
  // These sets are left standing on purpose: the fixture's tear-down closes them.
  GmMapTagIconSetsBuild();  // a start after an end builds again
  EXPECT_EQ(GmMapTagIconSets().size(), 58u);
}

// ---- Layer choice ----------------------------------------------------------------------------

TEST_F(GmMapTagTest, LayerChoiceTable) {
  // Two bits of the location's flags. The last row of the table sets both and still gets the
  // redirect's answer, so the redirect bit is looked at before the port bit.
  constexpr uint32_t kPort = 0x10000, kRedirect = 0x8000000;
  struct Row {
    const char* name;
    GmMapTagInputs in;
    Layers want;
  };
  // Fills only mission, region and display type. Everything else keeps the structure's defaults,
  // which count as detail look, normal mode, nothing done and no guild level.
  const auto In = [](uint32_t m, uint32_t region, uint32_t t) {
    GmMapTagInputs in;
    in.mission = m, in.region = region, in.display = t;
    return in;
  };
  // Takes the inputs by value and returns the changed copy, so the shared base below is the same
  // for each row that starts from it.
  const auto With = [](GmMapTagInputs in, auto&& change) {
    change(in);
    return in;
  };
  const GmMapTagInputs r0t5 = In(100, 0, 5);
  // Normal mode reads sets B and D or the pair A value, hard mode sets A and C or the pair B
  // value; a row with pair B at 2 and pair A at 3 in hard mode gets the list for 2. An overview
  // dot of type 5 or 6 takes the cell mission mod 5: 103 gives cell 3, 101 cell 1, 100 cell 0. An
  // undone location adds a pulsing layer where its region allows one: region 0 type 5 gives sets 7
  // and 8, region 1 type 5 only set 7.
  const Row rows[] = {
      // Region 0, type 5, normal mode: sets B and D.
      {"done, normal", With(r0t5, [](auto& i) { i.inB = true, i.hover = 1; }), {S(9), S(7, 1)}},
      {"undone, normal, pulsing", r0t5, {S(7), S(8, 0, 1)}},
      {"done and extra, normal", With(r0t5, [](auto& i) { i.inB = i.inD = true; }), {S(10), S(9), S(7)}},
      {"set A alone does not count in normal mode", With(r0t5, [](auto& i) { i.inA = true; }), {S(7), S(8, 0, 1)}},
      // Hard mode: sets A and C.
      {"hard, undone", With(r0t5, [](auto& i) { i.hard = 1; }), {S(50), S(51, 0, 1)}},
      {"hard, done", With(r0t5, [](auto& i) { i.hard = 1, i.inA = true; }), {S(52), S(50)}},
      {"hard, done and extra", With(r0t5, [](auto& i) { i.hard = 1, i.inA = i.inC = true; }), {S(53), S(52), S(55)}},
      // Table A's detail types.
      {"type 1", In(5, 1, 1), {S(11)}},
      {"type 4", In(5, 3, 4), {S(0)}},
      {"type 10 hovered", With(In(5, 0, 10), [](auto& i) { i.hover = 1; }), {S(12, 1)}},
      {"type 11", In(5, 0, 11), {S(5)}},
      {"type 13", In(5, 0, 13), {S(13)}},
      {"type 19", In(5, 0, 19), {S(6)}},
      {"type 2 normal: no layer", In(5, 0, 2), {}},
      {"type 2 hard, not in set E", With(In(5, 0, 2), [](auto& i) { i.hard = 1; }), {S(49, 1)}},
      {"type 2 hard, in set E", With(In(5, 0, 2), [](auto& i) { i.hard = 1, i.inE = true; }), {S(49, 0)}},
      {"type 17 normal, in B", With(In(5, 0, 17), [](auto& i) { i.inB = true; }), {S(47, 1)}},
      {"type 18 hard, in A", With(In(5, 0, 18), [](auto& i) { i.hard = 1, i.inA = true; }), {S(57, 1)}},
      {"unknown type", With(In(5, 0, 3), [](auto& i) { i.hover = 1; }), {Placeholder(1)}},
      {"region above 5", In(5, 6, 1), {Placeholder(0)}},
      // Flag 0x10000 and overview on table A.
      {"port", With(In(5, 0, 5), [](auto& i) { i.flags = 0x10000; }), {S(3)}},
      {"port, overview", With(In(5, 0, 5), [](auto& i) { i.flags = 0x10000, i.overview = 1; }), {S(4)}},
      {"overview dot, type 5, m mod 5", With(In(103, 0, 5), [](auto& i) { i.overview = 1; }), {S(1, 3), S(2, 3, 1)}},
      {"overview dot, type 12", With(In(7, 0, 12), [](auto& i) { i.overview = 1; }), {S(1, 12)}},
      {"overview dot, type 4", With(In(7, 0, 4), [](auto& i) { i.overview = 1; }), {S(1, 15)}},
      {"overview dot, type 19", With(In(9, 0, 19), [](auto& i) { i.overview = 1; }), {S(1, 9)}},
      {"overview, no dot for type 10", With(In(9, 0, 10), [](auto& i) { i.overview = 1; }), {}},
      // Other regions in overview and with flag 0x10000 use table A, their own pulse test.
      {"region 2 overview, pair 0 pulses", With(In(100, 2, 6), [](auto& i) { i.overview = 1; }), {S(1, 0), S(2, 0, 1)}},
      {"region 4 overview, pair 1 no pulse", With(In(101, 4, 5), [](auto& i) { i.overview = 1, i.pairA = 2; }), {S(1, 1)}},
      {"region 5 with flag 0x10000", With(In(5, 5, 9), [](auto& i) { i.flags = kPort; }), {S(3)}},
      {"region 1 type 5 never pulses", In(5, 1, 5), {S(7)}},
      // Table B.
      {"B type 7, no level", With(In(5, 2, 7), [](auto& i) { i.levelStatus = 4; }), {S(15)}},
      {"B type 7, level 0", With(In(5, 2, 7), [](auto& i) { i.levelStatus = 0, i.hover = 1; }),
       {S(15, 1), Backing(1), Emblem(1)}},
      {"B type 10, level 1", With(In(5, 2, 10), [](auto& i) { i.levelStatus = 1; }), {S(22), Backing(0), Emblem(0)}},
      {"B type 12", In(5, 2, 12), {S(21)}},
      {"B type 18 goes to A", With(In(5, 2, 18), [](auto& i) { i.inB = true; }), {S(48, 1)}},
      {"B type 5 normal, pair 0, no level", In(5, 2, 5), {S(16), S(17, 0, 1)}},
      {"B type 6 normal, pair 3, level 2", With(In(5, 2, 6), [](auto& i) { i.pairA = 3, i.levelStatus = 2; }),
       {S(16), Backing(0), Emblem(0), S(18), S(19), S(20)}},
      {"B type 5 hard, pair 2", With(In(5, 2, 5), [](auto& i) { i.hard = 1, i.pairB = 2, i.pairA = 3; }),
       {S(52), S(53), S(50)}},
      {"B type 5 hard, pair 3", With(In(5, 2, 5), [](auto& i) { i.hard = 1, i.pairB = 3; }), {S(52), S(53), S(54), S(55)}},
      {"B type 5 hard, pair 0", With(In(5, 2, 5), [](auto& i) { i.hard = 1; }), {S(51, 0, 1), S(50)}},
      {"B unknown type", In(5, 2, 3), {Placeholder(0)}},
      // Table C.
      {"C type 1", In(5, 4, 1), {S(34)}},
      {"C type 9", In(5, 4, 9), {S(29)}},
      {"C type 5 normal, pair 1", With(In(5, 4, 5), [](auto& i) { i.pairA = 1; }), {S(30), S(31)}},
      {"C type 5 normal, pair 0", In(5, 4, 5), {S(30), S(24, 0, 1)}},
      {"C type 5 hard, pair 3", With(In(5, 4, 5), [](auto& i) { i.hard = 1, i.pairB = 3, i.levelStatus = 0; }),
       {S(52), S(53), S(54), S(55)}},
      {"C type 7", In(5, 4, 7), {Placeholder(0)}},
      // Table D.
      {"D type 8", In(5, 5, 8), {S(37)}},
      {"D type 13", In(5, 5, 13), {S(44)}},
      {"D type 5 normal, pair 2", With(In(5, 5, 5), [](auto& i) { i.pairA = 2; }), {S(39), S(40), S(41)}},
      {"D type 5 hard, pair 0", With(In(5, 5, 5), [](auto& i) { i.hard = 1; }), {S(51, 0, 1), S(50)}},
      {"D type 1", In(5, 5, 1), {Placeholder(0)}},
      // Redirects, ahead of every region.
      {"redirect 374", With(In(374, 2, 5), [](auto& i) { i.flags = kRedirect, i.hover = 1; }), {S(25), S(26, 1)}},
      {"redirect 383, overview", With(In(383, 0, 5), [](auto& i) { i.flags = kRedirect, i.overview = 1; }),
       {S(27), S(28)}},
      {"redirect 758", With(In(758, 0, 5), [](auto& i) { i.flags = kRedirect; }), {S(45)}},
      {"redirect 756, overview", With(In(756, 0, 5), [](auto& i) { i.flags = kRedirect, i.overview = 1; }), {S(46)}},
      {"redirect elsewhere", With(In(600, 5, 5), [](auto& i) { i.flags = kRedirect | kPort; }), {Placeholder(0)}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Both sides go through Show, so a wrong order, cell or pulse fails as surely as a wrong set,
    // and the row's name stands beside the two lists.
    EXPECT_EQ(Show(GmMapTagChooseLayers(r.in)), Show(r.want));
  }
}

// ---- Picture records -------------------------------------------------------------------------

TEST_F(GmMapTagTest, PictureRecordsByKind) {
  // The sets are built before the handles are counted, so their own image lists do not blur the
  // counts taken around the measuring calls.
  GmMapTagIconSetsBuild();
  uint32_t chunks = 0, before = 0, after = 0;
  HandleTestGetPool(&chunks, &before);
  // Measuring makes no material, for every kind.
  for (const GmMapTagLayer& l : {S(7, 1), Placeholder(1), Backing(0), Emblem(1)}) {
    // The last argument 1 asks for measurements only. Even the backing, which is tinted when
    // drawn, then comes back without a material and without an adjustment.
    const GmMapTagPicture p = GmMapTagRender(kGdMapFixLevel, 0, l, 1);
    EXPECT_EQ(p.material, nullptr);
    EXPECT_EQ(p.adjusted, 0u);
  }
  HandleTestGetPool(&chunks, &after);
  EXPECT_EQ(after, before);

  // With 0 as the last argument the record carries a material that the caller owns, so each drawn
  // record in this test ends with a close.
  GmMapTagPicture set = GmMapTagRender(kGdMapFixLevel, 4, S(7, 1), 0);
  EXPECT_NE(set.material, nullptr);
  EXPECT_EQ(set.anchor.x, 64);
  EXPECT_EQ(set.cell.x, 128);
  EXPECT_EQ(set.insetT, 27);
  EXPECT_GT(set.texExtent.x, 0);
  HandleCloseSafe(set.material);

  // The placeholder uses a whole texture: extent 1 and offset 0, in a 64 x 64 cell anchored at its
  // middle, 32. Both hover states have the same geometry.
  for (uint32_t hover : {0u, 1u}) {
    GmMapTagPicture p = GmMapTagRender(kGdMapFixLevel, 4, Placeholder(hover), 0);
    EXPECT_NE(p.material, nullptr);
    EXPECT_EQ(p.cell.x, 64);
    EXPECT_EQ(p.cell.y, 64);
    EXPECT_EQ(p.anchor.x, 32);
    EXPECT_EQ(p.texExtent.x, 1);
    EXPECT_EQ(p.texOffset.x, 0);
    HandleCloseSafe(p.material);
  }

  // The backing's tint by level status: 0 colour 1, 1 colour 2, 2 and 3 colour 5.
  const uint32_t colours[4] = {1, 2, 5, 5};
  for (uint32_t level = 0; level < 4; ++level) {
    SCOPED_TRACE(level);
    GmMapTagPicture p = GmMapTagRender(kGdMapFixLevel, level, Backing(0), 0);
    // Checked first because the five adjustment values mean something only when the record says it
    // is adjusted. They must equal the colour record's values one for one.
    ASSERT_EQ(p.adjusted, 1u);
    const ConstColorRecord* c = ConstGetColor(colours[level]);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(p.adjust[i], c->v[i]);
    EXPECT_EQ(p.anchor.x, 32);  // set 14's
    EXPECT_EQ(p.insetL, 16);
    HandleCloseSafe(p.material);
  }

  // Without a guild entry the emblem draws nothing but keeps its place.
  const GmMapTagPicture emblem = GmMapTagRender(kGdMapFixLevel, 0, Emblem(0), 0);
  // This call asked for a picture, not a measurement, so the missing material comes from the
  // missing guild entry. The cell size and extra values are filled in all the same.
  EXPECT_EQ(emblem.material, nullptr);
  EXPECT_EQ(emblem.cell.x, 24);
  EXPECT_EQ(emblem.extraCount, 13u);
  EXPECT_EQ(emblem.extra[2], -1);
  EXPECT_EQ(emblem.extra[5], 1);

  // Each call goes one past a limit: 58 after the last set 57, cell 1 of set 8, which has a single
  // cell, and hover 2 where only 0 and 1 exist.
  EXPECT_XQ_ASSERT(GmMapTagRender(1, 4, S(58), 0), "above 57");
  EXPECT_XQ_ASSERT(GmMapTagRender(1, 4, S(8, 1), 0), "past its set");
  EXPECT_XQ_ASSERT(GmMapTagRender(1, 4, Emblem(2), 0), "above 1");
}

// ---- Frames ----------------------------------------------------------------------------------

TEST_F(GmMapTagTest, NearLocationShowsItsLabelOnly) {
  OnMap(kGdMapFixPlain);
  Unlock({kGdMapFixNear});
  const FrId tag = Tag(kGdMapFixNear);
  EXPECT_NE(FrGetChild(tag, GM_MAP_TAG_CHILD_LABEL), 0u);
  EXPECT_EQ(FrGetChild(tag, GM_MAP_TAG_CHILD_ICON), 0u);
  // The mission message answers through the pointer in its first parameter. Starting from 0 shows
  // that the tag really wrote it, and a null pointer is refused by assertion further down.
  uint32_t mission = 0;
  FrSendMsg(tag, GM_MAP_TAG_MSG_MISSION, reinterpret_cast<uintptr_t>(&mission), 0);
  EXPECT_EQ(mission, kGdMapFixNear);
  EXPECT_XQ_ASSERT(FrSendMsg(tag, GM_MAP_TAG_MSG_OVERVIEW, 2, 0), "other than 0 or 1");
  EXPECT_XQ_ASSERT(FrSendMsg(tag, GM_MAP_TAG_MSG_MISSION, 0, 0), "no out word");
}

TEST_F(GmMapTagTest, TaggedLocationWithoutLabelCarriesItsTitleAsTip) {
  OnMap(kGdMapFixPlain);
  Unlock({kGdMapFixTag, kGdMapFixPort});
  const FrId far = Tag(kGdMapFixTag);  // a tag, never near: no label
  EXPECT_EQ(FrGetChild(far, GM_MAP_TAG_CHILD_LABEL), 0u);
  const FrId icon = FrGetChild(far, GM_MAP_TAG_CHILD_ICON);
  ASSERT_NE(icon, 0u);
  EXPECT_TRUE(FrHasTooltip(icon));
  // A tag is as high as its icon plus twice its label. With no label both sizes must agree
  // exactly, which shows that no space is kept for one.
  const Vec2 i = FrGetPreferredSize(icon, Vec2{0, 0}), t = FrGetPreferredSize(far, Vec2{0, 0});
  EXPECT_EQ(t.x, i.x);
  EXPECT_EQ(t.y, i.y) << "no room for a label";
  // With a label the title shows there instead.
  const FrId port = FrGetChild(Tag(kGdMapFixPort), GM_MAP_TAG_CHILD_ICON);
  ASSERT_NE(port, 0u);
  // The tip only stands in for a missing label, so the same title is not shown twice.
  EXPECT_FALSE(FrHasTooltip(port));
}

TEST_F(GmMapTagTest, TaggedLocationStacksLabelOverIcon) {
  OnMap(kGdMapFixPort);
  const FrId tag = Tag(kGdMapFixPort);
  const FrId icon = FrGetChild(tag, GM_MAP_TAG_CHILD_ICON);
  const FrId label = FrGetChild(tag, GM_MAP_TAG_CHILD_LABEL);
  ASSERT_NE(icon, 0u);
  ASSERT_NE(label, 0u);
  // The fixture's strings have no title for the location: give the label words.
  CtlTextSetTextLayout(label, u"Port");
  // The tag was sized while its label was still empty. It is given its new preferred size and a
  // frame to lay out its children before any position is read.
  FrSetRect(tag, Vec2{100, 100}, FrGetPreferredSize(tag, Vec2{0, 0}));
  Frame();
  const Vec2 i = FrGetPreferredSize(icon, Vec2{0, 0}), l = FrGetPreferredSize(label, Vec2{0, 0});
  const Vec2 t = FrGetPreferredSize(tag, Vec2{0, 0});
  EXPECT_EQ(t.x, std::max(i.x, l.x));
  // The label's height counts twice because the icon stays in the middle: the room the label takes
  // above is matched by the same room below, and the icon's centre keeps to the location's point.
  EXPECT_EQ(t.y, i.y + 2 * l.y);
  // The port's layer in detail: set 3 (128 x 128 less insets 15 + 23 either way).
  EXPECT_EQ(i.x, 90);
  EXPECT_EQ(i.y, 90);
  // The list is tested for null before it is dereferenced for the comparison.
  ASSERT_NE(GmMapTagIconLayers(icon), nullptr);
  EXPECT_EQ(Show(*GmMapTagIconLayers(icon)), Show({S(3)}));
  // The icon sits in the middle, the label above it.
  const Vec2 ip = GmPosIn(icon), lp = GmPosIn(label);
  // A label of no height would let the stacking checks pass without showing anything. The
  // position's y grows upward here, so the label above has the larger one.
  ASSERT_GT(l.y, 0);
  EXPECT_FLOAT_EQ(ip.y + i.y / 2, t.y / 2);
  EXPECT_GT(lp.y, ip.y);

  // Overview: the label hides, the icon takes the overview look.
  FrSendMsg(tag, GM_MAP_TAG_MSG_OVERVIEW, 1, 0);
  // Only the label's visibility and the icon's set change, from 3 to 4; both must come back when
  // the overview look ends.
  EXPECT_FALSE(FrIsVisible(label));
  EXPECT_EQ(Show(*GmMapTagIconLayers(icon)), Show({S(4)}));
  FrSendMsg(tag, GM_MAP_TAG_MSG_OVERVIEW, 0, 0);
  EXPECT_TRUE(FrIsVisible(label));
  EXPECT_EQ(Show(*GmMapTagIconLayers(icon)), Show({S(3)}));
}

// The map asks every tag its size on each pan tick, so the tag keeps the
// size it worked out: each change of its parts must still show in the next
// answer, the size being asked between the changes.
TEST_F(GmMapTagTest, TagSizeFollowsEachChangeOfItsParts) {
  OnMap(kGdMapFixPort);
  const FrId tag = Tag(kGdMapFixPort);
  const FrId icon = FrGetChild(tag, GM_MAP_TAG_CHILD_ICON);
  const FrId label = FrGetChild(tag, GM_MAP_TAG_CHILD_LABEL);
  ASSERT_NE(icon, 0u);
  ASSERT_NE(label, 0u);
  // Works the size out from the two children at each call, with a hidden label counting as
  // nothing, so it can be held against the size the tag has kept.
  const auto expected = [&] {
    const Vec2 i = FrGetPreferredSize(icon, Vec2{0, 0});
    const Vec2 l = FrIsVisible(label) ? FrGetPreferredSize(label, Vec2{0, 0}) : Vec2{0, 0};
    return Vec2{std::max(i.x, l.x), i.y + 2 * l.y};
  };
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"words on the label", [&] { CtlTextSetTextLayout(label, u"Port"); }},
      {"longer words", [&] { CtlTextSetTextLayout(label, u"The port of the far western sea"); }},
      {"overview: label hidden, overview icon", [&] { FrSendMsg(tag, GM_MAP_TAG_MSG_OVERVIEW, 1, 0); }},
      {"back to detail", [&] { FrSendMsg(tag, GM_MAP_TAG_MSG_OVERVIEW, 0, 0); }},
      {"shorter words", [&] { CtlTextSetTextLayout(label, u"P"); }},
  };
  // Asking once before the first step makes the tag keep a size, so already the first change has
  // something stale to replace.
  Vec2 last = FrGetPreferredSize(tag, Vec2{0, 0});
  bool changed = false;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    Frame();
    // The comparison comes after a frame has run. The value read here is also the one the tag may
    // keep, which the next step must then overturn.
    const Vec2 want = expected(), got = FrGetPreferredSize(tag, Vec2{0, 0});
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    changed |= got.x != last.x || got.y != last.y;
    last = got;
  }
  // If no step altered the size, a tag that never refreshed its kept size would pass too; at least
  // one real change is therefore required.
  EXPECT_TRUE(changed) << "the steps changed no size: the test shows nothing";
}

TEST_F(GmMapTagTest, IconClicksReachTheMapAsTheTagsCodes) {
  OnMap(kGdMapFixPort);
  const FrId tag = Tag(kGdMapFixPort);
  const FrId icon = FrGetChild(tag, GM_MAP_TAG_CHILD_ICON);
  ASSERT_NE(icon, 0u);
  struct Row {
    uint32_t button, doubleClick;
    std::vector<uint32_t> want;
  };
  // Only button 0 is passed on, and a double click gives the double code alone, not a click as
  // well. Other buttons give nothing, even when pressed twice.
  const Row rows[] = {{0, 0, {GM_MAP_TAG_NOTIFY_CLICK}}, {0, 1, {GM_MAP_TAG_NOTIFY_DOUBLE}}, {1, 0, {}}, {2, 1, {}}};
  for (const Row& r : rows) {
    notes().clear();
    const FrRect rect = GmInputDriver::RootRect(icon);
    const Vec2 at{(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2};
    // The double-click mark goes with the press; the release follows at the same point so that no
    // button stays down for the next row.
    input().Press(r.button, at, r.doubleClick != 0);
    input().Release(r.button, at);
    std::vector<uint32_t> got;
    // The parent hears other notifications from its children too, so only the tag's two click
    // codes are kept. The whole list is then compared, which also catches a code sent twice.
    for (uint32_t n : notes())
      if (n == GM_MAP_TAG_NOTIFY_CLICK || n == GM_MAP_TAG_NOTIFY_DOUBLE) got.push_back(n);
    EXPECT_EQ(got, r.want) << "button " << r.button << " double " << r.doubleClick;
  }
}

TEST_F(GmMapTagTest, LayerChildrenFollowTheList) {
  OnMap(kGdMapFixPort);
  const FrId tag = Tag(kGdMapFixPort);
  const FrId icon = FrGetChild(tag, GM_MAP_TAG_CHILD_ICON);
  ASSERT_NE(icon, 0u);
  // Layer children are numbered from this id by their place in the list. The port has one layer in
  // detail, so the next id must be free.
  const FrId first = FrGetChild(icon, GM_MAP_TAG_CHILD_LAYER);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(FrGetChild(icon, GM_MAP_TAG_CHILD_LAYER + 1), 0u);
  // A rebuild with the same list keeps the child; a changed record reuses it.
  FrSendMsg(icon, 0x10000118, 0, 0);
  // The same frame id after a rebuild means the child was kept, not destroyed and made again.
  EXPECT_EQ(FrGetChild(icon, GM_MAP_TAG_CHILD_LAYER), first);
  FrSendMsg(tag, GM_MAP_TAG_MSG_OVERVIEW, 1, 0);
  EXPECT_EQ(FrGetChild(icon, GM_MAP_TAG_CHILD_LAYER), first);
  // The child is the same as before while the list already names set 4, so the new picture went
  // into the existing frame.
  EXPECT_EQ(Show(*GmMapTagIconLayers(icon)), Show({S(4)}));
}

// The index of the icon's first pulsing layer, or -1.
int PulsingLayer(FrId icon) {
  // A missing layer list ends the loop at once and gives -1, as does a list without a pulse. The
  // index found is also the offset of that layer's child id.
  const auto* layers = GmMapTagIconLayers(icon);
  for (size_t i = 0; layers && i < layers->size(); ++i)
    if ((*layers)[i].pulse) return int(i);
  return -1;
}

TEST_F(GmMapTagTest, UnfinishedLocationsPulseOutOfStep) {
  OnMap(kGdMapFixPlain);
  Unlock({kGdMapFixNoPos, kGdDemoLocations[3]});
  // The fixed seed goes in before the tags are made, so their random phases are the same on each
  // run.
  RandSeed(7, 11);
  // A braced list is evaluated from left to right, so the two tags also draw their random numbers
  // in a fixed order.
  const FrId icons[2] = {FrGetChild(Tag(kGdMapFixNoPos), GM_MAP_TAG_CHILD_ICON),
                         FrGetChild(Tag(kGdDemoLocations[3]), GM_MAP_TAG_CHILD_ICON)};
  FrId pulsing[2] = {};
  for (int k = 0; k < 2; ++k) {
    ASSERT_NE(icons[k], 0u);
    const int at = PulsingLayer(icons[k]);
    ASSERT_GE(at, 0) << "an unfinished mission has a pulsing layer";
    pulsing[k] = FrGetChild(icons[k], GM_MAP_TAG_CHILD_LAYER + at);
    // Before any time passes a pulsing layer stands at 0.2, the low end of its range.
    EXPECT_FLOAT_EQ(FrGetOpacity(pulsing[k]), 0.2f);
  }
  // The first rise of each, and the highest it reaches.
  float rise[2] = {-1, -1}, peak[2] = {0, 0};
  // Steps of 10 ms for 3 seconds, long enough to see the start delay and at least one full rise of
  // both layers.
  for (int step = 1; step <= 300; ++step) {
    Frame(10);
    for (int k = 0; k < 2; ++k) {
      const float o = FrGetOpacity(pulsing[k]);
      // The first step above 0.21, just clear of the resting 0.2, is taken as the start of the
      // pulse: step 130 is recorded as 1.30 seconds. The -1 means not yet risen, so later pulses
      // do not overwrite it.
      if (rise[k] < 0 && o > 0.21f) rise[k] = float(step) * 0.01f;
      peak[k] = std::max(peak[k], o);
      // The opacity must stay within 0.2 to 0.5 at each step and not only at its ends; the small
      // margin is for float rounding.
      EXPECT_LE(o, 0.5f + 1e-4f);
      EXPECT_GE(o, 0.2f - 1e-4f);
    }
  }
  for (int k = 0; k < 2; ++k) {
    EXPECT_GT(rise[k], 0) << k;
    // The rise must come within 1.3 seconds; the extra 0.03 allows three steps for the opacity to
    // climb past the mark.
    EXPECT_LE(rise[k], 1.3f + 0.03f) << k;
    EXPECT_NEAR(peak[k], 0.5f, 0.02f) << k;
  }
  // Rise times are multiples of 0.01, so a difference above 0.005 means at least one whole step
  // apart, whatever the rounding.
  EXPECT_GT(std::fabs(rise[0] - rise[1]), 0.005f) << "two tags of one frame pulse out of step";

}
// The ids of a frame's running timers.
std::vector<uint32_t> TimerIds(FrId frame) {
  // A frame without a record gives an empty list. A timer whose period is not finite still has a
  // node but counts as stopped, so it is left out.
  std::vector<uint32_t> ids;
  const FrameRec* f = FrGetRecord(frame);
  for (const FrTimerNode* t = f ? f->timer.timers.First() : nullptr; t; t = f->timer.timers.Next(t))
    if (std::isfinite(t->period)) ids.push_back(t->id);
  return ids;
}

TEST_F(GmMapTagTest, OnlyLocationsOpenToTravelTakeTheTravelCursor) {
  OnMap(kGdMapFixPlain);
  Unlock({kGdMapFixPort});
  struct Row {
    const char* name;
    uint32_t mission;
    bool cursor;
  };
  const Row rows[] = {
      {"a port (never locked) travels", kGdMapFixPort, true},
      {"a tag without travel", kGdMapFixTag, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Confirms what the fixture says about the location before the cursor is judged, so a changed
    // fixture is not mistaken for a fault of the icon.
    ASSERT_EQ((GmMapLocationStatus(r.mission) & GM_MAP_STATUS_TRAVEL) != 0, r.cursor) << "the fixture's status";
    const FrId icon = Icon(r.mission);
    ASSERT_NE(icon, 0u);
    EXPECT_EQ(FrGetRecord(icon)->cursor.cursor != nullptr, r.cursor);
  }
}

TEST_F(GmMapTagTest, ANearOnlyLocationsIconNeverTakesTheHit) {
  OnMap(kGdMapFixPlain);
  Unlock({kGdMapFixPort, kGdMapFixNear});
  struct Row {
    const char* name;
    uint32_t mission;
    bool heard;
  };
  const Row rows[] = {
      {"a port's icon takes clicks", kGdMapFixPort, true},
      {"a display type 2 location's icon lets them through", kGdMapFixNear, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const FrId icon = Icon(r.mission);
    ASSERT_NE(icon, 0u);
    const FrRect rect = GmInputDriver::RootRect(icon);
    // Cleared after the icon is made and laid out, so only what the click itself causes is
    // counted.
    notes().clear();
    input().Click(0, Vec2{(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2});
    const bool heard = std::find(notes().begin(), notes().end(), GM_MAP_TAG_NOTIFY_CLICK) != notes().end();
    EXPECT_EQ(heard, r.heard);
    // Every bare icon stands at (300, 300). If the port's icon stayed, it would lie where the next
    // row clicks and could answer in its place.
    FrDestroy(icon);
    Frame();
  }
}

uint32_t LabelColour(FrId tag) {
  // Message 71 writes the colour through its second parameter. The start value 1 keeps an
  // unanswered message from passing as 0, the value expected of an ordinary label.
  uint32_t colour = 1;
  FrSendMsg(FrGetChild(tag, GM_MAP_TAG_CHILD_LABEL), 71, 0, reinterpret_cast<uintptr_t>(&colour));
  return colour;
}

TEST_F(GmMapTagTest, CurrentMapsLabelIsGreen) {
  const uint32_t keep = kGdDemoLocations[3];
  OnMap(kGdMapFixPlain);
  Unlock({keep, 17});
  const FrId tag = Tag(keep), alias = Tag(17);
  // Neither location is the player's map yet, so the label reports no special colour.
  EXPECT_EQ(LabelColour(tag), 0u);
  Quest(keep);
  // The label is read after the tag has been told of the change by this event; below, 0x1000014B
  // does the same for the second change.
  FrSendMsg(tag, 0x1000014E, 0, 0);
  EXPECT_EQ(LabelColour(tag), GM_MAP_TAG_CURRENT_COLOUR);
  // Map 17 counts as current while the player's map is 837.
  Quest(837);
  for (FrId t : {tag, alias}) FrSendMsg(t, 0x1000014B, 0, 0);
  // The former current map must lose its colour again when the player's map moves on.
  EXPECT_EQ(LabelColour(tag), 0u);
  if (FrGetChild(alias, GM_MAP_TAG_CHILD_LABEL)) EXPECT_EQ(LabelColour(alias), GM_MAP_TAG_CURRENT_COLOUR);
}

TEST_F(GmMapTagTest, OverviewTakesClicksOnlyForPortsAndRedirects) {
  const uint32_t keep = kGdDemoLocations[3];
  OnMap(kGdMapFixPlain);
  Unlock({keep, kGdMapFixPort});
  struct Row {
    const char* name;
    uint32_t mission, overview;
    bool heard;
  };
  // The mission appears in both looks so that only the look can explain the difference; the port
  // shows that overview does not silence every tag.
  const Row rows[] = {
      {"a mission in detail", keep, 0, true},
      {"a mission in overview", keep, 1, false},
      {"a port in overview", kGdMapFixPort, 1, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const FrId tag = Tag(r.mission);
    // Sent for detail as well as overview, followed by a frame, so the icon's hit behaviour is
    // settled before the click.
    FrSendMsg(tag, GM_MAP_TAG_MSG_OVERVIEW, r.overview, 0);
    Frame();
    const FrId icon = FrGetChild(tag, GM_MAP_TAG_CHILD_ICON);
    ASSERT_NE(icon, 0u);
    const FrRect rect = GmInputDriver::RootRect(icon);
    const Vec2 at{(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2};
    notes().clear();
    input().Click(0, at);
    const bool heard = std::find(notes().begin(), notes().end(), GM_MAP_TAG_NOTIFY_CLICK) != notes().end();
    EXPECT_EQ(heard, r.heard);
    // The next row may use the same mission, and with it the same child id and place, so the old
    // tag has to be gone first.
    FrDestroy(tag);
    Frame();
  }
}

TEST_F(GmMapTagTest, EventsRebuildOnlyTheirLocations) {
  const uint32_t keep = kGdDemoLocations[3];
  OnMap(keep);
  Unlock({keep, kGdMapFixLevelGuild, kGdMapFixPort});
  const FrId icon = FrGetChild(Tag(keep), GM_MAP_TAG_CHILD_ICON);
  ASSERT_NE(icon, 0u);
  // The list of the unfinished mission serves as the mark below: equal means no rebuild with new
  // data took place, different means one did.
  const std::string pulsing = Show(*GmMapTagIconLayers(icon));
  // The normal pair's first set: the list changes only when an event rebuilds it.
  Send(150, {{1, N(keep)}, {2, "1"}});
  // The new progress is already in the client's data here, yet the icon still shows the old list.
  EXPECT_EQ(Show(*GmMapTagIconLayers(icon)), pulsing);
  FrSendMsg(icon, 0x1000014D, 0, 0);  // no record: nothing
  // One more than the location's own quest number, so the event names a quest that is certainly
  // not its own.
  uint32_t otherQuest = GmMapMissionOf(keep).word14() + 1;
  FrSendMsg(icon, 0x1000014D, reinterpret_cast<uintptr_t>(&otherQuest), 0);
  EXPECT_EQ(Show(*GmMapTagIconLayers(icon)), pulsing) << "another quest";
  FrSendMsg(icon, 0x100000CB, 0, 0);
  EXPECT_EQ(Show(*GmMapTagIconLayers(icon)), pulsing) << "word 10 is 0: the guild list is not its";
  // The player is on this very location, which is what lets this event rebuild it; the new
  // progress shows only now.
  FrSendMsg(icon, 0x10000152, 0, 0);
  const std::string marked = Show(*GmMapTagIconLayers(icon));
  EXPECT_NE(marked, pulsing) << "the current map rebuilds";
  EXPECT_EQ(PulsingLayer(icon), -1);
  EXPECT_EQ(TimerIds(icon), std::vector<uint32_t>{}) << "a list without pulse stops both pulse timers";

  // Off the current map, 0x10000153 does nothing; 0x10000118 rebuilds any tag.
  OnMap(kGdMapFixPlain);
  Send(150, {{1, N(keep)}, {2, "0"}});
  // The progress has gone back to unfinished, so a rebuild would bring the pulse back. The list
  // must stay as it was because the player is now on another map.
  FrSendMsg(icon, 0x10000153, 0, 0);
  EXPECT_EQ(Show(*GmMapTagIconLayers(icon)), marked);
  FrSendMsg(icon, 0x10000118, 0, 0);
  EXPECT_EQ(Show(*GmMapTagIconLayers(icon)), pulsing);
  // The rebuild has to start the pulse timers again as well as change the list, or the layer would
  // stand still.
  EXPECT_FALSE(TimerIds(icon).empty()) << "pulsing again";

  // Its own quest ending: a rebuild only once the quest's done bit is set.
  uint32_t quest = GmMapMissionOf(keep).word14();
  Send(150, {{1, N(keep)}, {2, "1"}});
  FrSendMsg(icon, 0x1000014D, reinterpret_cast<uintptr_t>(&quest), 0);
  // The event names the right quest and the progress has changed, but the done bit decides, so the
  // old list stays.
  EXPECT_EQ(Show(*GmMapTagIconLayers(icon)), pulsing) << "its quest, the bit clear";
  Send(74, {{1, N(quest)}});  // the server: quest done
  FrSendMsg(icon, 0x1000014D, reinterpret_cast<uintptr_t>(&quest), 0);
  // The same event with the same number now rebuilds; only the done bit, set by the message before
  // it, has changed.
  EXPECT_NE(Show(*GmMapTagIconLayers(icon)), pulsing) << "its quest, the bit set";

  // A location gated by the guild's value: 0x100000CB makes its children anew.
  const FrId gated = FrGetChild(Tag(kGdMapFixLevelGuild), GM_MAP_TAG_CHILD_ICON);
  ASSERT_NE(gated, 0u);
  const FrId before = FrGetChild(gated, GM_MAP_TAG_CHILD_LAYER);
  ASSERT_NE(before, 0u);
  FrSendMsg(gated, 0x100000CB, 0, 0);
  const FrId after = FrGetChild(gated, GM_MAP_TAG_CHILD_LAYER);
  EXPECT_NE(after, 0u);
  // Here the children are really replaced, so the id differs. A plain rebuild, as for the port
  // above, would have kept it.
  EXPECT_NE(after, before);
}
}  // namespace
