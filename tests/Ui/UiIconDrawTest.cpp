// Icon lists and icon cells: the formats a list is made with, the shared
// decoration sheet, and the copies that compose a cell, in order.
#include "Client/Const/ConstApi.h"
#include "support/ui/UiIconKit.h"

#include <string>
#include <vector>

namespace {

// Every image-list call of the icons, in order, then made for real.
struct UiIconDrawTestCalls {
  // The state is static because the call table holds plain functions with no object behind them.
  // It therefore outlives a test, and SetUp has to clear it.
  static inline std::vector<std::string> log;
  // Kept for comparison alone: it tells the shared sheet from other lists in the log, and this
  // struct does not close it.
  static inline HFrameImageList decorations = nullptr;
  static inline std::vector<HGrTexture> copied;  // the sources of whole-cell copies
  static std::string Of(HFrameImageList list) { return list == decorations ? "deco" : "list"; }
  static HFrameImageList Create(PixelFormat format, uint32_t op, uint32_t flags, uint32_t w, uint32_t h,
                                uint32_t count) {
    // The fields are format, op, flags, cell size and count, so a list of eight cells reads
    // "create 15 7 18 56x56 8". The expected strings in the tests depend on this exact spelling.
    log.push_back("create " + std::to_string(format) + " " + std::to_string(op) + " " + std::to_string(flags) +
                  " " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(count));
    return FrImgListCreate(format, op, flags, w, h, count);
  }
  static HFrameImageList Load(PixelFormat format, uint32_t op, uint32_t flags, uint32_t w, uint32_t h,
                              uint32_t pageW, uint32_t pageH, const wchar* texture, uint32_t used) {
    wchar expected[FILE_NAME_CHARS];
    // The name is worked out from the file number, so the log can show 104946 for the right sheet
    // and "?" for another one.
    FileIdToName(104946, expected);
    log.push_back("load " + std::to_string(format) + " " + std::to_string(op) + " " + std::to_string(flags) + " " +
                  std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(pageW) + "x" +
                  std::to_string(pageH) + " " + (std::u16string(texture) == expected ? "104946" : "?") + " " +
                  std::to_string(used));
    // Remembers the sheet while passing it on; from here on, copies out of it are logged as
    // "deco".
    return decorations = FrImgListLoad(format, op, flags, w, h, pageW, pageH, texture, used);
  }
  static void AddPlane(HFrameImageList list, PixelFormat format, uint32_t op, uint32_t flags) {
    log.push_back("plane " + std::to_string(format) + " " + std::to_string(op) + " " + std::to_string(flags));
    FrImgListAddPlane(list, format, op, flags);
  }
  static void SetParams(HFrameImageList list, uint32_t a, uint32_t b) {
    log.push_back("params " + std::to_string(a) + " " + std::to_string(b));
    FrImgListSetParams(list, a, b);
  }
  static void CopyTexture(HFrameImageList list, uint32_t cell, HGrTexture source, ImgPoint origin, uint32_t arg,
                          uint32_t flags) {
    log.push_back("texture " + std::to_string(cell) + " at " + std::to_string(origin.x) + "," +
                  std::to_string(origin.y));
    // The bare handle is noted without a reference of its own, so it may be compared later but not
    // used as a texture.
    copied.push_back(source);
    FrImgListCopyTexture(list, cell, source, origin, arg, flags);
  }
  static void SetCell(HFrameImageList list, uint32_t cell, ImgPoint offset, HGrTexture source, ImgRect rect,
                      uint32_t arg, uint32_t flags) {
    // The cell and the offset are logged; the rectangle, arg and flags are passed on but do not
    // show in the log, so the tests do not check them.
    log.push_back("icon " + std::to_string(cell) + " at " + std::to_string(offset.x) + "," +
                  std::to_string(offset.y));
    FrImgListSetCell(list, cell, offset, source, rect, arg, flags);
  }
  static void CopyCell(HFrameImageList dst, uint32_t dstCell, HFrameImageList src, uint32_t srcCell,
                       uint32_t mode) {
    // The destination comes first: "cell 2 from deco 0 mode 2" puts the sheet's cell 0 onto cell 2
    // of the list.
    log.push_back("cell " + std::to_string(dstCell) + " from " + Of(src) + " " + std::to_string(srcCell) +
                  " mode " + std::to_string(mode));
    FrImgListCopyCell(dst, dstCell, src, srcCell, mode);
  }
  static HGrTexture CellTexture(HFrameImageList list, uint32_t cell, Vec2* size, Vec2* origin) {
    log.push_back("take " + std::to_string(cell));
    return FrImgListCellTexture(list, cell, size, origin);
  }
  static void Adjust(HGrTexture t, float a, float b, float c, float d, float e) {
    // to_string writes six decimals, which is why 0.25 is expected as "0.250000".
    log.push_back("adjust " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
                  std::to_string(d) + " " + std::to_string(e));
    GrTextureAdjustColor(t, a, b, c, d, e);
  }
};

// The first skill whose flag byte has bit 4 set (or clear).
uint32_t UiIconDrawTestSkill(bool marked) {
  // Skill 0 is left out because it draws the empty slot. That also lets 0 report that nothing was
  // found, which the caller asserts against.
  for (uint32_t skill = 1; skill <= 3421; ++skill)
    if (bool(ConstGetSkill(skill)->flags & 0x10) == marked) return skill;
  return 0;
}

class UiIconDrawTest : public UiIconKit {
 protected:
  void SetUp() override {
    UiIconKit::SetUp();
    // The real calls must be saved before the table is overwritten, or TearDown would have nothing
    // to put back.
    saved = g_uiIconListCalls;
    using C = UiIconDrawTestCalls;
    // The table is filled by position, so this order must match the order of its members.
    g_uiIconListCalls = {C::Create,   C::Load,     C::AddPlane,    C::SetParams, C::CopyTexture,
                         C::SetCell,  C::CopyCell, C::CellTexture, C::Adjust};
    C::log.clear();
    C::decorations = nullptr;
    C::copied.clear();
  }
  void TearDown() override {
    // Put back before the kit shuts down, so its clean-up and later tests do not run through the
    // logging versions.
    g_uiIconListCalls = saved;
    UiIconKit::TearDown();
  }
  static std::vector<std::string>& Log() { return UiIconDrawTestCalls::log; }
  // An icon list with cells 0 to count - 1 handed out, as a window keeps one.
  static HFrameImageList Cells(uint32_t count) {
    HFrameImageList list = UiIconListCreate(count, 1);
    // The cells are drawn to by number, so the handles of the allocation are not kept. The caller
    // closes the list.
    for (uint32_t i = 0; i < count; ++i) FrImgListAlloc(list);
    return list;
  }
  UiIconListCalls saved{};
};

TEST_F(UiIconDrawTest, ListsAreMadeInTheFormatsTheirFlagAsksFor) {
  // The flag changes the formats and flags of the list and its extra plane, while the cell size of
  // 56x56, the count and the parameters stay the same.
  struct Case {
    uint32_t flags;
    std::vector<std::string> calls;
  } cases[] = {
      {1, {"create 15 7 18 56x56 8", "plane 0 7 18", "params 2 0"}},
      {0, {"create 21 0 1048576 56x56 8", "plane 0 7 0", "params 2 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Log().clear();
    HFrameImageList list = UiIconListCreate(8, c.flags);
    EXPECT_EQ(Log(), c.calls);
    // Closed after the comparison, so a list does not outlive its row.
    HandleClose(list);
  }
}

TEST_F(UiIconDrawTest, DecorationSheetIsMadeOnceAndGoesWithTheRest) {
  const uint32_t base = LiveHandles();
  UiIconCreateImageList();
  // A page of 256x128 has room for four cells of 56 across and two down, eight places, of which
  // five are used: the cells 0 to 4 that the drawing test below copies from.
  EXPECT_EQ(Log(), std::vector<std::string>{"load 0 7 18 56x56 256x128 104946 5"});
  // A second sheet is refused while the first exists. UiIconReleaseAll must come between two
  // creations, as the rest of this test does it.
  EXPECT_XQ_ASSERT(UiIconCreateImageList(), "second decoration list");
  UiIconReleaseAll();
  EXPECT_EQ(LiveHandles(), base);
  UiIconCreateImageList();  // a UI started again makes it again
}

TEST_F(UiIconDrawTest, CellIsComposedOfPictureFrameAndMarkersInOrder) {
  const uint32_t marked = UiIconDrawTestSkill(true), plain = UiIconDrawTestSkill(false);
  ASSERT_TRUE(marked && plain);
  // The frame, the empty slot and the markers are copied from this sheet, so it must exist before
  // the first draw.
  UiIconCreateImageList();
  HFrameImageList list = Cells(4);
  // Later copies go on top of earlier ones, so the order is part of the result: picture, then
  // frame, then markers. A skill's icon sits 4 in from the corner, while the fixed picture starts
  // at 0,0. An empty slot takes sheet cell 1 in place of frame 0. A disabled cell is composed
  // first, then taken out as a texture, recoloured and copied back whole, so the change covers the
  // frame too.
  struct Case {
    const char* name;
    uint32_t skill, flags;
    std::vector<std::string> calls;
  } cases[] = {
      {"fixed picture", plain, UI_ICON_DRAW_FIXED, {"texture 2 at 0,0", "cell 2 from deco 0 mode 2"}},
      {"skill", plain, 0, {"icon 2 at 4,4", "cell 2 from deco 0 mode 2"}},
      {"marked skill", marked, 0, {"icon 2 at 4,4", "cell 2 from deco 0 mode 2", "cell 2 from deco 2 mode 3"}},
      {"empty slot", 0, 0, {"cell 2 from deco 1 mode 2"}},
      {"both markers", 0, UI_ICON_DRAW_MARK_A | UI_ICON_DRAW_MARK_B,
       {"cell 2 from deco 1 mode 2", "cell 2 from deco 4 mode 3", "cell 2 from deco 3 mode 3"}},
      {"disabled",
       0,
       UI_ICON_DRAW_DISABLED,
       {"cell 2 from deco 1 mode 2", "take 2", "adjust 0.000000 1.000000 0.000000 0.250000 1.000000",
        "texture 2 at 0,0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the sheet's load, the list's creation and the previous row's calls.
    Log().clear();
    UiIconDraw(list, 2, c.skill, c.flags);
    EXPECT_EQ(Log(), c.calls);
  }
  HandleClose(list);
}

TEST_F(UiIconDrawTest, FixedPictureIsLoadedOnceOverManyDraws) {
  UiIconCreateImageList();
  HFrameImageList list = Cells(4);
  // The skill is 0, yet a picture is expected for each cell: the fixed flag goes before the empty
  // slot.
  for (uint32_t cell = 0; cell < 4; ++cell) UiIconDraw(list, cell, 0, UI_ICON_DRAW_FIXED);
  const std::vector<HGrTexture>& copied = UiIconDrawTestCalls::copied;
  // Four copies must have been made, or the loop below would compare too few handles to prove
  // anything.
  ASSERT_EQ(copied.size(), 4u);
  for (HGrTexture t : copied) EXPECT_EQ(t, copied[0]) << "one texture, kept";
  HandleClose(list);
}

TEST_F(UiIconDrawTest, SkillIconsAreCachedSixtyFourAtATime) {
  UiIconCreateImageList();
  HFrameImageList list = Cells(1);
  // Drawn before the count is taken, because pages made along with the first icon would otherwise
  // be counted as icons. Skill 1 is therefore already part of the base.
  UiIconDraw(list, 0, 1, 0);  // the list's pages made with the first icon
  const uint32_t base = LiveHandles();
  // Skills 2 to 64 add 63 icons to the one in the base, which is the capacity less one.
  for (uint32_t skill = 2; skill <= UI_ICON_SKILL_CAPACITY; ++skill) UiIconDraw(list, 0, skill, 0);
  EXPECT_EQ(LiveHandles(), base + UI_ICON_SKILL_CAPACITY - 1);
  // The 65th skill adds one texture and pushes one out, so the number of live handles stays where
  // it was.
  UiIconDraw(list, 0, UI_ICON_SKILL_CAPACITY + 1, 0);
  EXPECT_EQ(LiveHandles(), base + UI_ICON_SKILL_CAPACITY - 1) << "the oldest icon released";
  HandleClose(list);
}

TEST_F(UiIconDrawTest, FileIsCopiedUnderTheFrameAndEmptyNamesAreFatal) {
  UiIconCreateImageList();
  HFrameImageList list = Cells(2);
  // Clears away the creation of the sheet and the list, leaving the two copies of the draw.
  Log().clear();
  // The file covers the cell from 0,0, as the fixed picture does, and the frame follows so that it
  // lies on top.
  UiIconDrawFile(list, 1, u"test/icon.dds");
  EXPECT_EQ(Log(), (std::vector<std::string>{"texture 1 at 0,0", "cell 1 from deco 0 mode 2"}));
  // An empty name and a null one are refused with the same assertion, so callers must have a file
  // name before they draw.
  EXPECT_XQ_ASSERT(UiIconDrawFile(list, 1, u""), "no file name");
  EXPECT_XQ_ASSERT(UiIconDrawFile(list, 1, nullptr), "no file name");
  HandleClose(list);
}

}  // namespace
