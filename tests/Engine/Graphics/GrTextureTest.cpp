// Texture objects, 2D and cube data: copy on write, the budgeted queue of
// pixel work, change marks, the back end's pulls and the device operations.
#include "Base/rtl/MemApi.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "support/TestAssert.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Checks texture objects through their handles, while a capturing back end notes the records
// devices send and the pixels it pulls. Tests build solid textures, queue or run pixel work on
// them, and compare texels, ids, queue state and captured records. The spent budget outlives a
// single texture, so it is reset around each test, and a test that wants work to stay queued first
// spends it. Reading a texel goes through the back end's own callbacks, which run queued work and
// clear the whole-changed mark, so queue and mark checks come before such a read. Handles go
// through one list that is closed at teardown.
class GrTextureTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    // Neither call names a texture or device, so what they set would carry over from one test to
    // the next. Starting at 0 spent units lets tests count exact costs.
    GrTextureSetUnpackBudget(1);
    GrTex2dBudgetResetHook(0);
  }
  void TearDown() override {
    // The handles must close before the pending count is checked: dropping the last user of a
    // texture cancels the queued work nobody can see, so work left over after this loop is a leak.
    // The base fixture goes down last.
    for (HandleRec* h : m_handles) HandleClose(h);
    GrTextureSetUnpackBudget(1);
    GrTex2dBudgetResetHook(0);
    EXPECT_EQ(GrTex2dTestPendingCount(), 0u);
    GrFixture::TearDown();
  }

  // A texture of a solid ARGB colour, converted to `format`; closed at the end.
  HGrTexture Solid(uint32_t argb, ImgSize size = {8, 8}, uint32_t flags = GR_TEX_MODIFIABLE,
                   PixelFormat format = PIXEL_ARGB8888, uint32_t levels = 1) {
    // The level count is how many levels this image supplies, not how many the texture ends up
    // with. Without GR_TEX_ONE_LEVEL the texture gets a full chain, so an 8x8 image with one level
    // becomes a texture of four.
    ImgLevelTable argbMem = ImgMemAlloc(PIXEL_ARGB8888, size, levels, nullptr);
    for (uint32_t k = 0; k < levels; ++k) {
      // The floor of 1 matters for sizes that are not square: level 4 of 16x8 shifts to 1 by 0,
      // and the floor makes that one texel instead of none.
      const uint32_t n = std::max(1u, size.width >> k) * std::max(1u, size.height >> k);
      std::fill_n(static_cast<uint32_t*>(argbMem[k]), n, argb);
    }
    // For ARGB 8888 this is a second name for the same table, released once after the create. For
    // other formats the conversion gives a new table and the ARGB one is freed at once. The
    // release below also means a caller must not pass GR_TEX_TAKE_OVER.
    ImgLevelTable mem = argbMem;
    if (format != PIXEL_ARGB8888) {
      mem = ImgMemAlloc(format, size, levels, nullptr);
      ImgBlt(mem, nullptr, format, nullptr, argbMem, nullptr, PIXEL_ARGB8888, nullptr, size, levels, 0, nullptr);
      MemFree(argbMem);
    }
    HGrTexture t = GrTextureCreate(mem, format, size, levels, flags);
    MemFree(mem);
    return Keep(t);
  }
  // Hands the handle back, so a create call can be wrapped where it stands. From here on the list
  // owns the handle, and a test must not call HandleClose on it directly while it is still listed.
  HandleRec* Keep(HandleRec* h) {
    m_handles.push_back(h);
    return h;
  }
  // Takes the handle off the list first, so that TearDown does not close it again. The handle must
  // have come through Keep: the search result is erased without a check, and erasing the end
  // iterator is undefined.
  void Close(HandleRec* h) {
    m_handles.erase(std::find(m_handles.begin(), m_handles.end(), h));
    HandleClose(h);
  }
  static CIGrTexture2dData* Data(HGrTexture t) { return static_cast<CIGrTexture2dData*>(GrTexFromHandle(t)->data); }
  static uint32_t Id(HGrTexture t) { return GrTexGetId(GrTexFromHandle(t)); }
  // Reads one texel along the back end's route, which forces the texture's queued work and clears
  // its whole-changed mark. The level is copied whole, tightly packed: level 2 of an 8x8 texture
  // is 2x2 with a pitch of 8 bytes. x and y are in that level's texels.
  static uint32_t Texel(HGrTexture t, uint32_t x, uint32_t y, uint32_t level = 0) {
    CIGrTexture2dData* d = Data(t);
    uint32_t size[2], levels, flags;
    GrTexCbGetSize(d->id, size, &levels, &flags);
    const uint32_t w = std::max(1u, size[0] >> level), h = std::max(1u, size[1] >> level);
    std::vector<uint32_t> pixels(size_t{w} * h);
    DdiTextureBlt(d->id, pixels.data(), PIXEL_ARGB8888, w * 4, level);
    return pixels[y * w + x];
  }
  // What the back end reads: clears whole-changed as a device's re-read does.
  static void Read(HGrTexture t) {
    // The values are thrown away; the call matters for its side effect. Rectangles are recorded
    // only while the whole-changed mark is clear, so a test that expects update records calls this
    // first.
    uint32_t size[2], levels, flags;
    GrTexCbGetSize(Id(t), size, &levels, &flags);
  }
  // Keeps the captured order but mixes the devices together. A test that needs to know which
  // device got a record has to walk the captured buffers itself.
  std::vector<GrTypedRecord> RecordsOf(uint32_t type) {
    std::vector<GrTypedRecord> out;
    for (const GrTypedRecord& r : capture->Records())
      if (r.type == type) out.push_back(r);
    return out;
  }
  // Uses up the budget with one unit of work on a scratch texture.
  void SpendBudget() {
    // Each adjustment of this 8x8 texture costs one unit, so from 0 the loop makes 60 calls. After
    // that, new pixel work queues until the budget is reset, which is what the callers rely on.
    GrTextureSetUnpackBudget(1);
    HGrTexture scratch = Solid(0xFF000000u);
    while (GrTex2dTestBudgetSpent() < 60) GrTextureAdjustColor(scratch, 0.1f, 1, 0, 1, 1);
  }

  // Open handles in the order they were kept, which is also the order TearDown closes them in.
  std::vector<HandleRec*> m_handles;
};

// ---- Copy on write ------------------------------------------------------------------------
TEST_F(GrTextureTest, DuplicateSharesUntilAChangeThenCopies) {
  // Without the modifiable flag the pixels cannot change through a handle, so a duplicate is
  // simply another handle to the same texture object.
  HGrTexture fixed = Solid(0xFF112233u, {8, 8}, 0);
  HGrTexture same = Keep(GrTextureDuplicate(fixed));
  EXPECT_EQ(GrTexFromHandle(same), GrTexFromHandle(fixed));

  // Modifiable textures get a texture object each, but both point at one data object. The id
  // belongs to the data, which is why the ids agree while the objects differ.
  HGrTexture first = Solid(0xFF112233u);
  HGrTexture second = Keep(GrTextureDuplicate(first));
  EXPECT_NE(GrTexFromHandle(second), GrTexFromHandle(first));
  EXPECT_EQ(Id(second), Id(first));  // one data object until a change
  const uint32_t copies = GrTexGetCopyCount();
  const uint32_t oldId = Id(first);

  HGrTexture red = Solid(0xFFFF0000u);
  // The data has two users here, so the write goes to a private copy with a new id. The first
  // texture keeps the old id and its old pixels. After this each data object has one user, and the
  // next write needs no copy.
  GrTextureCopy(second, {0, 0}, red, 0);
  EXPECT_EQ(GrTexGetCopyCount(), copies + 1);
  EXPECT_EQ(Id(first), oldId);
  EXPECT_NE(Id(second), oldId);  // a texture list refreshed by the count sees it
  EXPECT_EQ(Texel(first, 3, 3), 0xFF112233u);
  EXPECT_EQ(Texel(second, 3, 3), 0xFFFF0000u);

  // The only user changes in place.
  GrTextureCopy(second, {0, 0}, first, 0);
  EXPECT_EQ(GrTexGetCopyCount(), copies + 1);
}

TEST_F(GrTextureTest, ChangesNeedTheModifiableFlagAndTwoDimensionalData) {
  HGrTexture fixed = Solid(0xFF112233u, {8, 8}, 0);
  EXPECT_XQ_ASSERT(GrTextureAdjustColor(fixed, 0.5f, 1, 0, 1, 1), "GrTexture");
  // One 4x4 face at 4 bytes a texel is 64 bytes.
  const uint32_t side = 4 * 4 * 4;
  ImgLevelTable* cube = ImgMemAllocCube(PIXEL_ARGB8888, {4, 4}, 1);
  for (int f = 0; f < 6; ++f) std::memset(cube[f][0], 0x10 * (f + 1), side);
  HGrTextureCube c = Keep(GrTextureCubeCreate(cube, PIXEL_ARGB8888, {4, 4}, 1, 0));
  MemFree(cube);
  // The key is the same: only the data's type tells.
  EXPECT_XQ_ASSERT(GrTextureAdjustColor(c, 0.5f, 1, 0, 1, 1), "GrTexture");
  EXPECT_XQ_ASSERT(GrTextureCubeCreate(nullptr, PIXEL_ARGB8888, {4, 4}, 1, 0), "GrTexture");
}

// ---- Budget and queue ----------------------------------------------------------------------
TEST_F(GrTextureTest, BlendingBlitsRunWithinTheBudgetAndTheRestQueue) {
  HGrDevice device = MakeDevice();
  const uint32_t devId = GrDeviceFromHandle(device)->id;
  HGrTexture source = Solid(0x80FF0000u, {128, 128});
  std::vector<HGrTexture> dst;
  // All seven blits have the same size and six of them use up the 60 units, so each costs 10. The
  // seventh finds nothing left and has to queue.
  for (int i = 0; i < 7; ++i) {
    dst.push_back(Solid(0xFF0000FFu, {128, 128}));
    // Makes the device count as a holder of the texture. A device that is not marked gets no
    // change records for it, so the record checks below would find nothing.
    GrIdMarkUsed(devId, GR_ID_TEXTURE, Id(dst.back()));
    Read(dst.back());
  }
  // Sends what the setup left waiting, so that after the clear the capture holds only what the
  // blits cause.
  GrDeviceFlush(GrDeviceFromHandle(device));
  capture->Clear();
  for (HGrTexture d : dst) GrTextureCopy(d, {0, 0}, source, GR_BLT_BLEND);
  EXPECT_EQ(GrTex2dTestBudgetSpent(), 60u);
  for (int i = 0; i < 6; ++i) EXPECT_NE(Data(dst[i])->pixels && Data(dst[i])->queueFirst, true);
  EXPECT_NE(Data(dst[6])->queueFirst, nullptr);
  // A queued blit has no finished pixels to offer, so the whole texture is marked instead of a
  // rectangle. That turns into a forget record at the flush, while the six finished blits go out
  // as rectangle updates.
  EXPECT_TRUE(Data(dst[6])->wholeChanged);

  GrDeviceFlush(GrDeviceFromHandle(device));
  const auto forgets = RecordsOf(GR_CMD_FORGET_OBJECT);
  ASSERT_EQ(forgets.size(), 1u);
  EXPECT_EQ(forgets[0].fields, (std::vector<uint64_t>{GR_ID_TEXTURE, Id(dst[6])}));
  EXPECT_EQ(RecordsOf(GR_CMD_UPDATE_TEXTURE).size(), 6u);

  // The back end asking for it runs the work whatever the budget.
  const uint32_t blended = Texel(dst[0], 5, 5);
  // The first blit's result serves as the expected value for the queued one. This check keeps the
  // next comparison from passing with both textures still plain blue.
  EXPECT_NE(blended, 0xFF0000FFu);
  EXPECT_EQ(Texel(dst[6], 5, 5), blended);
  EXPECT_EQ(Data(dst[6])->queueFirst, nullptr);
}

TEST_F(GrTextureTest, EndOfFrameRunsQueuedWorkInListOrderWithinTheBudget) {
  HGrDevice device = MakeDevice();
  HGrTexture source = Solid(0x80FF0000u, {128, 128});
  std::vector<HGrTexture> dst;
  for (int i = 0; i < 8; ++i) dst.push_back(Solid(0xFF0000FFu, {128, 128}));
  // With nothing left to spend, all eight blits queue, including the six that would otherwise have
  // run at once.
  SpendBudget();
  for (HGrTexture d : dst) GrTextureCopy(d, {0, 0}, source, GR_BLT_BLEND);
  for (HGrTexture d : dst) EXPECT_NE(Data(d)->queueFirst, nullptr);

  // The reset gives 60 units and each blit costs 10, so the first present finishes the six queued
  // earliest and leaves two. The second present finishes those.
  GrDevicePresent(device);  // budget reset, then the upkeep
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Data(dst[i])->queueFirst, nullptr) << i;
  EXPECT_NE(Data(dst[6])->queueFirst, nullptr);
  EXPECT_NE(Data(dst[7])->queueFirst, nullptr);
  GrDevicePresent(device);
  EXPECT_EQ(GrTex2dTestPendingCount(), 0u);
  EXPECT_EQ(Texel(dst[7], 1, 1), Texel(dst[0], 1, 1));
}

TEST_F(GrTextureTest, TheLastUserCancelsOnlyWorkNobodyCanSee) {
  HGrTexture live = Solid(0xFF0000FFu);
  HGrTexture red = Solid(0xFFFF0000u);
  // Spent up front so that every operation below queues; work that ran at once would leave nothing
  // to cancel.
  SpendBudget();

  // Only work into it: cancelled, the data goes.
  HGrTexture alone = Solid(0xFF00FF00u);
  // Both operations write only into this texture, and the red source has its own open handle. With
  // the last handle gone nobody could see either result.
  GrTextureAdjustColor(alone, 0.5f, 1, 0, 1, 1);
  GrTextureCopy(alone, {0, 0}, red, GR_BLT_BLEND);
  // Taken before the close, because the handle cannot be used afterwards to find the data.
  const uint32_t aloneId = Id(alone);
  Close(alone);
  EXPECT_FALSE(GrTexCbExists(aloneId));

  // A blit out of it into a live texture stops the cancelling and still runs;
  // the adjustment queued behind it does not.
  HGrTexture green = Solid(0xFF00FF00u);
  // The order matters: the blit out of green is queued ahead of the adjustment. Closing green
  // drops work from the back of its queue until it meets the blit, whose result the live texture
  // still needs.
  GrTextureCopy(live, {0, 0}, green, GR_BLT_BLEND);
  GrTextureAdjustColor(green, -1.0f, 1, 0, 1, 1);
  const uint32_t greenId = Id(green);
  Close(green);
  EXPECT_TRUE(GrTexCbExists(greenId));  // the blit's source reference keeps it
  // This read forces the blit. An opaque source replaces what lies under it, so the exact green
  // arrives, and finishing the blit gives up the last reference to green's data. The check that
  // the data is gone must therefore follow this line.
  EXPECT_EQ(Texel(live, 2, 2), 0xFF00FF00u);
  EXPECT_FALSE(GrTexCbExists(greenId));
}

// ---- Blits ------------------------------------------------------------------------------------
TEST_F(GrTextureTest, BlitClipsRefusesAndMarksAsTheTableSays) {
  HGrDevice device = MakeDevice();
  const uint32_t devId = GrDeviceFromHandle(device)->id;
  struct Case {
    const char* name;
    ImgPoint point;
    // Far edges of ~0u ask for the whole source and rely on clipping to bring them down to the
    // real size.
    ImgRect rect;
    uint32_t srcLevel;
    const char* log;                // expected log line, or null
    std::vector<uint64_t> update;   // expected rectangle record fields, or empty
    uint32_t flags = 0;
  } cases[] = {
      {"point at the right edge", {8, 0}, {0, 0, ~0u, ~0u}, 0, "ProcessBlt(): Rectangle entirely outside bounds", {}},
      {"empty rectangle", {0, 0}, {4, 4, 4, 8}, 0, "ProcessBlt(): Rectangle entirely outside bounds", {}},
      {"level beyond the source", {0, 0}, {0, 0, ~0u, ~0u}, 5, "ProcessBlt(): Level offset beyond available level data",
       {}},
      {"clipped to what fits", {4, 0}, {0, 0, ~0u, ~0u}, 0, nullptr, {0, 4, 0, 8, 8}},
      {"source level 1 dirties all of level 0", {0, 0}, {0, 0, 2, 2}, 1, nullptr, {0, 0, 0, 8, 8}},
      // ARGB 8888 has no writer that keeps its colour: refused, not fatal.
      {"no conversion for the flags", {0, 0}, {0, 0, ~0u, ~0u}, 0,
       "ProcessBlt(): No conversion from format 0 to format 0 with blit flags 4", {}, GR_BLT_PRESERVE_COLOR},
      {"preserve alpha and colour together", {0, 0}, {0, 0, ~0u, ~0u}, 0,
       "ProcessBlt(): No conversion from format 0 to format 0 with blit flags 6", {},
       GR_BLT_PRESERVE_COLOR | GR_BLT_PRESERVE_ALPHA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both textures are made anew for each case, so a blit that succeeds cannot affect the next
    // row. The 16x16 source has levels 0 to 4, which makes level 5 the first one beyond it.
    HGrTexture dst = Solid(0xFF0000FFu);
    HGrTexture src = Solid(0xFFFF0000u, {16, 16}, GR_TEX_MODIFIABLE, PIXEL_ARGB8888, 5);
    GrIdMarkUsed(devId, GR_ID_TEXTURE, Id(dst));
    Read(dst);
    // Drops anything logged while the textures were made, so exactly the blit's own line can be
    // counted below.
    TakeLog();
    capture->Clear();
    GrTextureCopyRect(dst, c.point, src, c.rect, c.srcLevel, c.flags);
    GrDeviceFlush(GrDeviceFromHandle(device));
    const auto log = TakeLog();
    if (c.log) {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0], c.log);
    } else {
      EXPECT_TRUE(log.empty());
    }
    const auto updates = RecordsOf(GR_CMD_UPDATE_TEXTURE);
    if (c.update.empty()) {
      EXPECT_TRUE(updates.empty());
      // A refused blit must leave the destination as it was, so the far corner is still blue.
      EXPECT_EQ(Texel(dst, 7, 7), 0xFF0000FFu);
    } else {
      ASSERT_EQ(updates.size(), 1u);
      // The table is written before the textures exist, so its first field is a filler that takes
      // the real id here. In the clipped case a 16-wide source placed at x 4 in an 8x8 texture
      // leaves 4,0 to 8,8.
      std::vector<uint64_t> expect = c.update;
      expect[0] = Id(dst);
      EXPECT_EQ(updates[0].fields, expect);
    }
  }
}

TEST_F(GrTextureTest, BlankTexturesTakeTheirFirstBlit) {
  HGrTexture white = Solid(0xFFFFFFFFu);
  // A smaller rectangle: zero outside it.
  HGrTexture part = Keep(GrTextureCreateBlank(PIXEL_ARGB8888, {8, 8}, 0, 0));
  // Texels 0 to 3 are covered each way, so (3,3) is the last white one and (4,3) the first
  // outside. The first blit has to define the uncovered part too, as zero.
  GrTextureCopyRect(part, {0, 0}, white, {0, 0, 4, 4}, 0, 0);
  EXPECT_EQ(Texel(part, 3, 3), 0xFFFFFFFFu);
  EXPECT_EQ(Texel(part, 4, 3), 0u);
  EXPECT_EQ(Texel(part, 7, 7), 0u);
  // A full chain from a one-level source: the lower levels by mip generation.
  HGrTexture chain = Keep(GrTextureCreateBlank(PIXEL_ARGB8888, {8, 8}, 0, 0));
  // 8, 4, 2 and 1: the blank texture has its full chain before any pixels are given.
  EXPECT_EQ(Data(chain)->levels, 4u);
  // GR_TEX_ONE_LEVEL keeps the source from getting a chain of its own, so levels 1 to 3 of the
  // destination cannot have been copied from it.
  HGrTexture red = Solid(0xFFFF0000u, {8, 8}, GR_TEX_ONE_LEVEL | GR_TEX_MODIFIABLE);
  GrTextureCopy(chain, {0, 0}, red, 0);
  for (uint32_t level = 0; level < 4; ++level) EXPECT_EQ(Texel(chain, 0, 0, level), 0xFFFF0000u) << level;
  // A refused first blit still leaves defined pixels, and every device reads them again.
  HGrTexture refused = Keep(GrTextureCreateBlank(PIXEL_ARGB8888, {8, 8}, 0, 0));
  // Clears the whole-changed mark, so finding it set further down shows that the refused blit set
  // it.
  Read(refused);
  TakeLog();
  GrTextureCopyRect(refused, {0, 0}, white, {0, 0, ~0u, ~0u}, 7, 0);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"ProcessBlt(): Level offset beyond available level data"});
  ASSERT_NE(Data(refused)->pixels, nullptr);
  EXPECT_TRUE(Data(refused)->wholeChanged);
  for (uint32_t level = 0; level < 4; ++level) EXPECT_EQ(Texel(refused, 0, 0, level), 0u) << level;
  EXPECT_XQ_ASSERT(GrTextureCreateBlank(PIXEL_ARGB8888, {8, 8}, 2, 0), "GrTexture");
}

// An image list's page in a block format takes a picture a cell smaller than
// itself: the copied blocks hold the picture and the rest stays clear.
TEST_F(GrTextureTest, BlitIntoPartOfABlankBlockPageKeepsThePicture) {
  struct Case {
    const char* name;
    PixelFormat page;
    PixelFormat source;
  } cases[] = {
      {"ARGB into DXT1", PIXEL_DXT1, PIXEL_ARGB8888},
      {"DXT1 into DXT1", PIXEL_DXT1, PIXEL_DXT1},
      {"DXT5 into DXT1", PIXEL_DXT1, PIXEL_DXT5},
      {"DXT5 into ARGB", PIXEL_ARGB8888, PIXEL_DXT5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HGrTexture picture = Solid(0xFFFF0000u, {64, 64}, GR_TEX_MODIFIABLE, c.source);
    constexpr uint32_t kPageFlags = GR_TEX_NO_LOD | GR_TEX_ONE_LEVEL | GR_TEX_MODIFIABLE;
    HGrTexture page = Keep(GrTextureCreateBlank(c.page, {64, 64}, 0, kPageFlags));
    // 56 texels are exactly 14 blocks of 4. Texel 55 lies in the last copied block, number 13, and
    // texel 60 in block 15, which the blit does not touch.
    GrTextureCopyRect(page, {0, 0}, picture, {0, 0, 56, 56}, 0, 0);
    EXPECT_EQ(Texel(page, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Texel(page, 55, 55), 0xFFFF0000u);
    // Alpha is masked off because the formats differ there: a zeroed DXT1 block decodes to opaque
    // black, while a zeroed ARGB texel has alpha 0. The colour is 0 in both.
    EXPECT_EQ(Texel(page, 60, 60) & 0x00FFFFFFu, 0u);
  }
}

TEST_F(GrTextureTest, UnpackAndAdjustCostOneUnitAndQueueWithTheirArguments) {
  HGrTexture now = Solid(0x40123456u);
  HGrTexture later = Solid(0x40123456u);
  GrTextureUnpack(now, 1);
  EXPECT_EQ(GrTex2dTestBudgetSpent(), 1u);
  EXPECT_EQ(Texel(now, 1, 1) >> 24, ImgUnpackAlpha(0x40, 1));
  // Arguments that change nothing still cost a unit, so the spent count goes from 1 to 2. The
  // colour is compared without alpha, which the unpack has already rewritten.
  GrTextureAdjustColor(now, 0, 1, 0, 1, 1);  // neutral
  EXPECT_EQ(GrTex2dTestBudgetSpent(), 2u);
  EXPECT_EQ(Texel(now, 1, 1) & 0xFFFFFF, 0x123456u);

  SpendBudget();
  // The key has to travel with the queued work. The read below runs it, and the result must match
  // the texture that was unpacked at once with key 1.
  GrTextureUnpack(later, 5);  // queued: any non-zero key is 1
  ASSERT_NE(Data(later)->queueFirst, nullptr);
  EXPECT_EQ(Texel(later, 1, 1), Texel(now, 1, 1));
}

TEST_F(GrTextureTest, DestroyCallbackRunsWithTheLastReferenceBeforeTheDataGoes) {
  HGrTexture t = Solid(0xFF000000u);
  // Static because the callback is a lambda without captures and can reach no locals. The count is
  // set again by hand, since a static keeps its value if the test runs twice in one process.
  static uint32_t s_calls, s_idSeen;
  s_calls = 0;
  GrTexSetDestroyCallback(
      GrTexFromHandle(t),
      [](CIGrTexture* texture, void* user) {
        ++s_calls;
        s_idSeen = GrTexGetId(texture);
        EXPECT_EQ(user, &s_calls);
      },
      &s_calls);
  const uint32_t id = Id(t);
  // Not handed to Keep, since it is closed by hand below. The callback must stay quiet while this
  // second handle is open, so two closes give one call. It can still read the id because the data
  // is released after it.
  HGrTexture same = GrTextureDuplicate(t);
  Close(t);
  HandleClose(same);
  EXPECT_EQ(s_calls, 1u);
  EXPECT_EQ(s_idSeen, id);
  EXPECT_FALSE(GrTexCbExists(id));
}

// ---- Change marks -----------------------------------------------------------------------------
TEST_F(GrTextureTest, DirtyRectanglesMergeAndGoToEveryDeviceHoldingTheTexture) {
  HGrDevice a = MakeDevice();
  HGrDevice b = MakeDevice();
  HGrDevice c = MakeDevice();
  HGrTexture t = Solid(0xFF0000FFu, {16, 16});
  HGrTexture red = Solid(0xFFFF0000u);
  // Devices a and b count as holders of the texture and c does not, so the flushes must give two
  // update records from two different devices.
  GrIdMarkUsed(GrDeviceFromHandle(a)->id, GR_ID_TEXTURE, Id(t));
  GrIdMarkUsed(GrDeviceFromHandle(b)->id, GR_ID_TEXTURE, Id(t));
  Read(t);
  capture->Clear();
  // The rectangles cover 0,4 to 4,8 and 8,0 to 12,4. They merge into one bounding box, 0,0 to
  // 12,8, which also takes in texels neither blit touched.
  GrTextureCopyRect(t, {0, 4}, red, {0, 0, 4, 4}, 0, 0);
  GrTextureCopyRect(t, {8, 0}, red, {0, 0, 4, 4}, 0, 0);
  for (HGrDevice d : {a, b, c}) GrDeviceFlush(GrDeviceFromHandle(d));
  std::vector<uint32_t> devices;
  for (const GrCapturedBuffer& buf : capture->Buffers())
    for (const GrTypedRecord& r : GrDecodeAll(buf.bytes))
      if (r.type == GR_CMD_UPDATE_TEXTURE) {
        devices.push_back(buf.device);
        EXPECT_EQ(r.fields, (std::vector<uint64_t>{Id(t), 0, 0, 12, 8}));
      }
  EXPECT_EQ(devices.size(), 2u);
  EXPECT_NE(devices[0], devices[1]);

  // While the whole texture is marked, rectangles add nothing.
  capture->Clear();
  // Removing a level changes the texture's size, so the whole of it is marked. The blit after it
  // adds no rectangle, and the device gets a single forget record.
  GrTextureRemoveLevel(t, 1);
  GrTextureCopyRect(t, {0, 0}, red, {0, 0, 4, 4}, 0, 0);
  GrDeviceFlush(GrDeviceFromHandle(a));
  EXPECT_TRUE(RecordsOf(GR_CMD_UPDATE_TEXTURE).empty());
  EXPECT_EQ(RecordsOf(GR_CMD_FORGET_OBJECT).size(), 1u);
}

// ---- Upload alternatives ------------------------------------------------------------------------
TEST(GrTextureUpload, AlternativesFollowTheirRuleForEveryFormat) {
  // The rule, written out: luminance first to AL 88; one format-specific first
  // choice; 565 and 555 without alpha; 1555 without smooth alpha; 4444; 888 and
  // X888 without alpha (888 itself stops there); 8888 last; never the format itself.
  auto has = [](std::initializer_list<PixelFormat> set, PixelFormat f) {
    return std::find(set.begin(), set.end(), f) != set.end();
  };
  const std::initializer_list<PixelFormat> noAlpha = {PIXEL_XRGB8888, PIXEL_RGB888, PIXEL_RGB565, PIXEL_RGB555,
                                                      PIXEL_R32F,     PIXEL_L8,     PIXEL_DXTL,   PIXEL_DXTN};
  const std::initializer_list<PixelFormat> smooth = {PIXEL_ARGB8888, PIXEL_ARGB4444, PIXEL_AL88, PIXEL_AL44,
                                                     PIXEL_AL8,      PIXEL_A8,       PIXEL_DXT2, PIXEL_DXT3,
                                                     PIXEL_DXT4,     PIXEL_DXT5,     PIXEL_DXTA};
  for (uint32_t fi = 0; fi < PIXEL_FORMAT_COUNT; ++fi) {
    const PixelFormat f = PixelFormat(fi);
    SCOPED_TRACE(fi);
    std::vector<PixelFormat> rule;
    auto add = [&](PixelFormat g) {
      // Order counts, and a format goes in once, at its earliest place. The format itself is left
      // out: for XRGB 8888 the step that adds 888 and X888 contributes only 888.
      if (g != f && std::find(rule.begin(), rule.end(), g) == rule.end()) rule.push_back(g);
    };
    // VU 88 gets an empty list: no other format is offered for it.
    if (f != PIXEL_VU88) {
      if (has({PIXEL_AL88, PIXEL_AL44, PIXEL_AL8, PIXEL_L8}, f)) add(PIXEL_AL88);
      if (f == PIXEL_RGB888) add(PIXEL_ARGB8888);
      if (f == PIXEL_RGB555) add(PIXEL_ARGB1555);
      if (f == PIXEL_DXTA) add(PIXEL_DXT5);
      if (f == PIXEL_DXT1) add(PIXEL_DXT3);
      if (has(noAlpha, f)) add(PIXEL_RGB565), add(PIXEL_RGB555);
      if (!has(smooth, f)) add(PIXEL_ARGB1555);
      add(PIXEL_ARGB4444);
      if (f != PIXEL_RGB888) {
        if (has(noAlpha, f)) add(PIXEL_RGB888), add(PIXEL_XRGB8888);
        add(PIXEL_ARGB8888);
      }
    }
    std::vector<PixelFormat> got;
    // Attempt 0 is the format itself and the alternatives start at 1. PIXEL_NONE ends the list, so
    // the loop below needs no count.
    EXPECT_EQ(GrTexUploadAlternative(f, 0), f);
    for (uint32_t attempt = 1; GrTexUploadAlternative(f, attempt) != PIXEL_NONE; ++attempt)
      got.push_back(GrTexUploadAlternative(f, attempt));
    EXPECT_EQ(got, rule);
  }
  // Spot rows of the published table.
  const std::vector<PixelFormat> xrgb = {PIXEL_RGB565,   PIXEL_RGB555, PIXEL_ARGB1555,
                                         PIXEL_ARGB4444, PIXEL_RGB888, PIXEL_ARGB8888};
  for (uint32_t i = 0; i < xrgb.size(); ++i) EXPECT_EQ(GrTexUploadAlternative(PIXEL_XRGB8888, i + 1), xrgb[i]);
  EXPECT_EQ(GrTexUploadAlternative(PIXEL_AL88, 1), PIXEL_ARGB4444);
}

TEST_F(GrTextureTest, UploadFormatCallbackEndsWithFormatNone) {
  ImgLevelTable mem = ImgMemAlloc(PIXEL_VU88, {8, 8}, 1, nullptr);
  // Two bytes a texel, 128 in all, which agrees with the 16 bits reported below. The image is not
  // freed here because GR_TEX_TAKE_OVER gives it to the texture.
  std::memset(mem[0], 0, 8 * 8 * 2);
  HGrTexture vu = Keep(GrTextureCreate(mem, PIXEL_VU88, {8, 8}, 1, GR_TEX_TAKE_OVER | GR_TEX_ONE_LEVEL));
  uint32_t format = 0, bits = 0;
  EXPECT_EQ(GrTexCbGetUploadFormat(Id(vu), 0, &format, &bits), 1);
  EXPECT_EQ(format, uint32_t(PIXEL_VU88));
  EXPECT_EQ(bits, 16u);
  EXPECT_EQ(GrTexCbGetUploadFormat(Id(vu), 1, &format, &bits), 0);
  EXPECT_EQ(format, uint32_t(PIXEL_NONE));
  EXPECT_EQ(bits, 0u);
  EXPECT_EQ(GrTexCbGetType(Id(vu)), 0u);
}

// ---- Placeholder and refusals ------------------------------------------------------------------
TEST_F(GrTextureTest, WrongCursorSizeLeavesThePlaceholderForTheBackEnd) {
  HGrDevice device = MakeDevice();
  // The create still returns a handle, but the 16x16 pixels are refused and the data stays without
  // content. The back end is then given a 4x4 placeholder of 8 bytes, all 0xFF.
  HGrTexture cursor = Solid(0xFFFFFFFFu, {16, 16}, GR_TEX_CURSOR);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"Cursor dimensions must be 32x32"});
  const int32_t hot[2] = {1, 2};
  GrDeviceSetCursor(device, cursor, hot);
  GrDeviceFlush(GrDeviceFromHandle(device));
  const auto set = RecordsOf(GR_CMD_SET_CURSOR);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].fields, (std::vector<uint64_t>{Id(cursor), 1, 2}));
  ASSERT_EQ(capture->pulls.size(), 1u);
  EXPECT_EQ(capture->pulls[0], "texture " + std::to_string(Id(cursor)) + " 4x4 format 15");
  EXPECT_EQ(capture->pulledPixels[0], std::vector<uint8_t>(8, 0xFF));
  // Takes the cursor off the device before the fixture closes the texture's handle.
  GrDeviceSetCursor(device, nullptr, hot);
}

TEST_F(GrTextureTest, LastLevelStaysAndSamplingClampsTheLevel) {
  HGrTexture dxt1 = Solid(0xFFFFFFFFu, {4, 4}, GR_TEX_MODIFIABLE, PIXEL_DXT1, 3);
  TakeLog();
  // Three levels exist, and the removal is refused all the same with the last-level message. The
  // level count alone does not decide whether one may go.
  GrTextureRemoveLevel(dxt1, 1);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"ProcessRemoveLevel(): Attempted to remove last level"});
  EXPECT_EQ(Data(dxt1)->levels, 3u);

  // Four levels are supplied for 16x8, whose full chain is 16, 8, 4, 2 and 1 wide. The missing
  // fifth is filled in, and removing one level leaves four with 8x4 at the top.
  HGrTexture big = Solid(0xFFFFFFFFu, {16, 8}, GR_TEX_MODIFIABLE, PIXEL_ARGB8888, 4);
  EXPECT_EQ(Data(big)->levels, 5u);  // the full chain without flag 0x100
  GrTextureRemoveLevel(big, 1);
  EXPECT_EQ(Data(big)->levels, 4u);
  EXPECT_EQ(Data(big)->size.width, 8u);
  EXPECT_EQ(Data(big)->size.height, 4u);

  HGrTexture alpha = Solid(0x40FFFFFFu, {8, 8}, GR_TEX_ONE_LEVEL, PIXEL_DXT5);
  const uint32_t a0 = GrTextureSampleAlpha(alpha, 0.5f, 0.5f, 0);
  // The texture has only level 0, so asking for level 2 samples level 0 and gives the same value.
  // Alpha 0x40 is 64, with a little room for the block compression.
  EXPECT_EQ(GrTextureSampleAlpha(alpha, 0.5f, 0.5f, 2), a0);
  EXPECT_NEAR(double(a0), 64.0, 2.0);
  EXPECT_XQ_ASSERT(GrTextureSampleAlpha(alpha, 1.5f, 0.5f, 0), "GrTexture");
  EXPECT_XQ_ASSERT(GrTextureSampleAlpha(dxt1, 0.5f, 0.5f, 0), "GrTexture");
}

// ---- The loader seam ---------------------------------------------------------------------------------
struct FakeLoader : GrTexLoader {
  // Points back at the data that owns this loader, so it is not freed here. It must be set before
  // ReadNow, which writes the content through it.
  CIGrTexture2dData* data = nullptr;
  bool unread = false, pending = false, unlisted = false;
  int reloads = 0, reads = 0;
  // Points at a flag of the test's own, since the loader cannot be asked anything once it is
  // deleted. The flag has to outlive the loader.
  bool* destroyed = nullptr;
  ~FakeLoader() override {
    if (destroyed) *destroyed = true;
  }
  bool OpenUnread() override { return unread; }
  void ReadNow() override {
    ++reads;
    unread = false;
    pending = false;
    // Not freed here, because SetContent takes the image over.
    ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, {8, 8}, 1, nullptr);
    std::fill_n(static_cast<uint32_t*>(mem[0]), 64, 0xFF445566u);
    data->SetContent(mem, PIXEL_ARGB8888, {8, 8}, 1, 1, 1, nullptr);
  }
  void Reload(bool forced) override {
    ++reloads;
    // Without force this only notes that a read is due, as a loader working in the background
    // would; the test then calls ReadNow when it wants the pixels to arrive. With force the read
    // happens before the call returns.
    unread = pending = true;
    if (forced) ReadNow();
  }
  bool Pending() override { return pending; }
  void Unlist() override { unlisted = true; }
};

TEST_F(GrTextureTest, DiscardedPixelsAreReloadedWhenTheBackEndAsks) {
  auto* d = new CIGrTexture2dData(GR_TEX_DISCARDABLE);
  auto* loader = new FakeLoader;
  loader->data = d;
  d->loader = loader;
  HGrTexture t = Keep(GrTexMakeHandle(new CIGrTexture(d, 1), "HGrTexture"));
  loader->ReadNow();
  EXPECT_EQ(Texel(t, 0, 0), 0xFF445566u);

  // The three callbacks through which the back end can ask for pixels. Each of them has to notice
  // on its own that the pixels were discarded.
  struct Ask {
    const char* slot;
    std::function<void(uint32_t)> call;
  } asks[] = {
      {"31", [](uint32_t id) { std::vector<uint8_t> px(64 * 4); DdiTextureBlt(id, px.data(), PIXEL_ARGB8888, 32, 0); }},
      {"32",
       [](uint32_t id) {
         std::vector<uint8_t> px(64 * 4);
         void* levels[1] = {px.data()};
         const int32_t point[2] = {0, 0}, rect[4] = {0, 0, 8, 8};
         const uint32_t size[2] = {8, 8}, pitch = 32;
         DdiTextureBltRect(id, levels, PIXEL_ARGB8888, point, size, &pitch, rect, 1);
       }},
      {"34",
       [](uint32_t id) {
         uint32_t size[2], levels, flags;
         GrTexCbGetSize(id, size, &levels, &flags);
       }},
  };
  for (const Ask& ask : asks) {
    SCOPED_TRACE(ask.slot);
    // Discarding drops the pixels but leaves the data marked resident. The next request clears
    // that mark and starts exactly one reload. It is not a forced one, so the data stays
    // non-resident until ReadNow below.
    GrTexCbDiscardPixels(d->id);
    EXPECT_EQ(d->pixels, nullptr);
    EXPECT_TRUE(d->resident);
    const int before = loader->reloads;
    ask.call(d->id);
    EXPECT_EQ(loader->reloads, before + 1);
    EXPECT_FALSE(d->resident);
    loader->ReadNow();  // the cache's later poll
    EXPECT_EQ(Texel(t, 1, 1), 0xFF445566u);
  }
  // Modifiable data is never discarded.
  HGrTexture kept = Solid(0xFF000000u);
  EXPECT_XQ_ASSERT(GrTexCbDiscardPixels(Id(kept)), "GrTexture");
}

TEST_F(GrTextureTest, DataAboutToChangeInPlaceLeavesTheCache) {
  for (bool pending : {false, true}) {
    SCOPED_TRACE(pending);
    auto* d = new CIGrTexture2dData(GR_TEX_MODIFIABLE);
    auto* loader = new FakeLoader;
    // Lives for one round of the loop and is written by the loader's destructor. That is why the
    // texture is closed inside the loop: left to TearDown, the destructor would write to a
    // variable that is gone.
    bool destroyed = false;
    loader->data = d;
    loader->destroyed = &destroyed;
    d->loader = loader;
    HGrTexture t = Keep(GrTexMakeHandle(new CIGrTexture(d, 0), "HGrTexture"));
    loader->ReadNow();
    // Set after ReadNow, which clears it.
    loader->pending = pending;
    GrTextureAdjustColor(t, 0.1f, 1, 0, 1, 1);
    // An idle loader is deleted as soon as the data is to change. One with a read under way has to
    // stay attached until the data goes, so it is only taken off the list.
    EXPECT_EQ(destroyed, !pending);
    EXPECT_EQ(d->loader != nullptr, pending);
    if (pending) EXPECT_TRUE(loader->unlisted);
    Close(t);
    EXPECT_TRUE(destroyed);  // the data owns its entry
  }
}

TEST_F(GrTextureTest, ForcedWorkReadsAnUnreadSourceFirst) {
  auto* d = new CIGrTexture2dData(GR_TEX_MODIFIABLE);
  auto* loader = new FakeLoader;
  loader->data = d;
  // No content has been set, so the source is not resident. That alone makes the copy queue here,
  // as this test leaves the budget unspent.
  loader->unread = true;
  d->loader = loader;
  HGrTexture pendingSrc = Keep(GrTexMakeHandle(new CIGrTexture(d, 0), "HGrTexture"));
  HGrTexture dst = Solid(0xFF000000u);
  GrTextureCopy(dst, {0, 0}, pendingSrc, 0);  // the source is not resident: queued
  EXPECT_NE(Data(dst)->queueFirst, nullptr);
  EXPECT_EQ(Texel(dst, 0, 0), 0xFF445566u);   // slot 34 forces: read now, then the blit
  EXPECT_EQ(loader->reads, 1);
}

TEST_F(GrTextureTest, ForcedWorkRunsTheSourcesEarlierWorkFirst) {
  // A dyed copy blended back: the copy's own work is queued before the blit
  // that reads it, and the copy's handle is gone by the time anyone reads.
  SpendBudget();
  HGrTexture dst = Solid(0xFF000000u);
  HGrTexture src = Solid(0xFF00FF00u);
  // Two queued steps, red into src and then src into dst. Running only the second would put green
  // into dst, so the red read below shows that the source's own work ran first. Closing src does
  // not cancel it, because the queued blit still needs that data.
  GrTextureCopy(src, {0, 0}, Solid(0xFFFF0000u), 0);
  GrTextureCopy(dst, {0, 0}, src, 0);
  Close(src);
  EXPECT_EQ(Texel(dst, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(GrTex2dTestPendingCount(), 0u);
}

// ---- Rewriting in place ---------------------------------------------------------------------------------
// An ARGB 8888 image of `levels` levels, every texel `argb`; freed by the caller.
ImgLevelTable RewriteImage(uint32_t argb, ImgSize size, uint32_t levels) {
  ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, size, levels, nullptr);
  // Each dimension stops at 1, as in a texture's own chain: 8x8 with four levels fills 64, 16, 4
  // and 1 texels.
  for (uint32_t k = 0; k < levels; ++k)
    std::fill_n(static_cast<uint32_t*>(mem[k]), std::max(1u, size.width >> k) * std::max(1u, size.height >> k), argb);
  return mem;
}

TEST_F(GrTextureTest, RewriteKeepsTheTextureAndADeviceUpdatesItsCopyInPlace) {
  HGrDevice device = MakeDevice();
  // Made without the modifiable flag: a rewrite does not ask for it, unlike blits and adjustments.
  HGrTexture t = Solid(0xFF0000FFu, {8, 8}, 0, PIXEL_ARGB8888, 4);
  const uint32_t id = Id(t);
  GrIdMarkUsed(GrDeviceFromHandle(device)->id, GR_ID_TEXTURE, id);
  Read(t);
  capture->Clear();
  capture->pulls.clear();
  capture->pulledPixels.clear();
  ImgLevelTable red = RewriteImage(0xFFFF0000u, {8, 8}, 4);
  const int done = GrTextureRewrite(t, red, PIXEL_ARGB8888, {8, 8}, 4);
  MemFree(red);
  ASSERT_EQ(done, 1);
  EXPECT_EQ(Id(t), id);
  for (uint32_t level = 0; level < 4; ++level) EXPECT_EQ(Texel(t, 0, 0, level), 0xFFFF0000u) << level;
  GrDeviceFlush(GrDeviceFromHandle(device));
  // Not forgotten and made again: the whole of level 0 is updated.
  EXPECT_TRUE(RecordsOf(GR_CMD_FORGET_OBJECT).empty());
  const auto updates = RecordsOf(GR_CMD_UPDATE_TEXTURE);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].fields, (std::vector<uint64_t>{id, 0, 0, 8, 8}));
  ASSERT_EQ(capture->pulls.size(), 1u);
  EXPECT_EQ(capture->pulls[0], "update of texture " + std::to_string(id) + " 0,0 to 8,8 format 0");
  std::vector<uint8_t> expect(8 * 8 * 4);
  // 0xFFFF0000 in memory order, lowest byte first: blue, green, red, alpha. The length is passed
  // explicitly because the string begins with zero bytes.
  for (size_t i = 0; i < expect.size(); i += 4) std::memcpy(&expect[i], "\x00\x00\xFF\xFF", 4);
  EXPECT_EQ(capture->pulledPixels[0], expect);
}

TEST_F(GrTextureTest, RewriteRefusesWhatItCannotWriteInPlace) {
  const auto plain = [this] { return Solid(0xFF0000FFu, {8, 8}, 0, PIXEL_ARGB8888, 4); };
  struct Case {
    const char* name;
    // A function instead of a handle, so that each texture is made inside the loop, when its case
    // runs.
    std::function<HGrTexture()> make;
    PixelFormat format;
    ImgSize size;
    uint32_t levels;
    // False for the render target, whose texels the test does not read.
    bool hasTexels;
  } cases[] = {
      {"another format", plain, PIXEL_XRGB8888, {8, 8}, 4, true},
      {"another size", plain, PIXEL_ARGB8888, {16, 16}, 4, true},
      {"another level count", plain, PIXEL_ARGB8888, {8, 8}, 2, true},
      {"data another texture shares",
       [this] {
         // Modifiable on purpose: that is what makes the duplicate a second texture on the same
         // data. Writing in place would change both.
         HGrTexture t = Solid(0xFF0000FFu, {8, 8}, GR_TEX_MODIFIABLE, PIXEL_ARGB8888, 4);
         Keep(GrTextureDuplicate(t));
         return t;
       },
       PIXEL_ARGB8888, {8, 8}, 4, true},
      {"a render target", [this] { return Keep(GrTextureCreateTarget({8, 8}, 1)); }, PIXEL_ARGB8888, {8, 8}, 1, false},
      {"pixels a file gave",
       [this] {
         auto* d = new CIGrTexture2dData(0);
         auto* loader = new FakeLoader;
         loader->data = d;
         d->loader = loader;
         loader->ReadNow();
         return Keep(GrTexMakeHandle(new CIGrTexture(d, 1), "HGrTexture"));
       },
       PIXEL_ARGB8888, {8, 8}, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HGrTexture t = c.make();
    const uint32_t before = c.hasTexels ? Texel(t, 0, 0) : 0;
    // Only the shape of the image matters, so its texels are left unfilled. The caller frees it
    // whether or not the rewrite is accepted.
    ImgLevelTable mem = ImgMemAlloc(c.format, c.size, c.levels, nullptr);
    EXPECT_EQ(GrTextureRewrite(t, mem, c.format, c.size, c.levels), 0);
    MemFree(mem);
    if (c.hasTexels) EXPECT_EQ(Texel(t, 0, 0), before);
  }
}

TEST_F(GrTextureTest, RewriteRunsPendingWorkBeforeIt) {
  HGrTexture green = Solid(0xFF00FF00u);
  HGrTexture target = Solid(0xFF000000u);
  SpendBudget();
  GrTextureCopy(target, {0, 0}, green, 0);  // no budget left: queued
  // The queued blit shows on the source as well as on the target. This is how a rewrite of green
  // can find work that still has to read its old pixels.
  ASSERT_NE(Data(green)->queueFirst, nullptr);
  ImgLevelTable red = RewriteImage(0xFFFF0000u, {8, 8}, 4);  // the full chain, as made
  // The waiting copy runs first although the budget is spent. In the other order the target would
  // turn red.
  const int done = GrTextureRewrite(green, red, PIXEL_ARGB8888, {8, 8}, 4);
  MemFree(red);
  ASSERT_EQ(done, 1);
  EXPECT_EQ(Data(green)->queueFirst, nullptr);
  EXPECT_EQ(Texel(target, 5, 5), 0xFF00FF00u);  // the copy read the pixels as they were
  EXPECT_EQ(Texel(green, 5, 5), 0xFFFF0000u);
}

// ---- Cube textures --------------------------------------------------------------------------------------
TEST_F(GrTextureTest, PendingCubeReachesTheBackEndAsSixPlaceholderFaces) {
  HGrDevice device = MakeDevice();
  // Data without content stands for a cube still being loaded. The prepare call returns 0, yet the
  // back end pulls a 4x4 placeholder for each of the six faces.
  auto* cubeData = new CIGrTextureCubeData(0);
  HGrTextureCube cube = Keep(GrTexMakeHandle(new CIGrTexture(cubeData, 1), "HGrTextureCube"));
  HGrTexture dup = Keep(GrTextureDuplicate(cube));
  EXPECT_EQ(GrTexFromHandle(dup), GrTexFromHandle(cube));
  EXPECT_EQ(GrTexCbGetType(Id(cube)), 2u);
  EXPECT_EQ(GrDevicePrepareTextures(device, 1, &dup), 0);
  ASSERT_EQ(capture->pulls.size(), 6u);
  for (uint32_t f = 0; f < 6; ++f) {
    EXPECT_EQ(capture->pulls[f],
              "cube face " + std::to_string(f) + " of " + std::to_string(Id(cube)) + " 4x4 format 15");
    EXPECT_EQ(capture->pulledPixels[f], std::vector<uint8_t>(8, 0xFF));
  }
  // Content arrives: each face's own texels.
  ImgLevelTable* faces = ImgMemAllocCube(PIXEL_ARGB8888, {4, 4}, 0);
  // The three levels take 64, 16 and 4 bytes, the shift dropping two bits a level. Each face has
  // its own byte value, so mixed-up faces would show.
  for (uint32_t f = 0; f < 6; ++f)
    for (uint32_t k = 0; k < 3; ++k) std::memset(faces[f][k], int(0x10 * (f + 1)), 4 * 16 >> (2 * k));
  cubeData->SetContent(faces, PIXEL_ARGB8888, {4, 4}, 1, 0, 1, nullptr);  // taken over
  EXPECT_EQ(cubeData->faces, faces);
  uint32_t texels[16];
  for (uint32_t f = 0; f < 6; ++f) {
    // The pitch of 16 bytes is wider than the 2x2 level needs, so only the first texel is
    // compared. Face 2, for example, is 0x30 in every byte, giving 0x30303030.
    DdiTextureCubeBlt(Id(dup), f, texels, PIXEL_ARGB8888, 16, 1);
    EXPECT_EQ(texels[0], 0x01010101u * (0x10 * (f + 1)));  // level 1 generated from level 0
  }
  EXPECT_XQ_ASSERT(DdiTextureCubeBlt(Id(cube), 0, texels, PIXEL_ARGB8888, 16, 3), "GrTexture");
  EXPECT_XQ_ASSERT(GrTexMakeWritable(GrTexFromHandle(cube)), "GrTexture");
}

// ---- Device operations -------------------------------------------------------------------------------------
TEST_F(GrTextureTest, DeviceTextureOperations) {
  HGrDevice device = MakeDevice();
  HGrTexture target = Keep(GrTextureCreateTarget({64, 64}, 1));
  EXPECT_EQ(Data(target)->flags, 0x10130u);
  const int32_t hot[2] = {0, 0};
  // The target change and the copy are refused here because a scene is open; the same calls on the
  // same target succeed further down, outside one.
  GrDeviceBeginScene(device);
  EXPECT_XQ_ASSERT(GrDeviceSetCursor(device, target, hot), "GrDev");
  EXPECT_XQ_ASSERT(GrDeviceSetRenderTarget(device, target, 1), "GrDev");
  EXPECT_XQ_ASSERT(GrDeviceCopyToTexture(device, target), "GrDev");
  GrDeviceEndScene(device);
  // The same call with 1 as its last argument is accepted below.
  EXPECT_XQ_ASSERT(GrDeviceSetRenderTarget(device, nullptr, 0), "GrDev");

  capture->Clear();
  // Setting a target opens a scene by itself and going back to none closes it, so no begin or end
  // call appears here.
  GrDeviceSetRenderTarget(device, target, 1);
  EXPECT_TRUE(GrDeviceFromHandle(device)->inScene);
  GrDeviceSetRenderTarget(device, nullptr, 1);
  EXPECT_FALSE(GrDeviceFromHandle(device)->inScene);
  // The switch back is executed before the call returns (and sends the first).
  const auto targets = RecordsOf(GR_CMD_SET_RENDER_TARGET);
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].fields, (std::vector<uint64_t>{Id(target), 1}));
  EXPECT_EQ(targets[1].fields, (std::vector<uint64_t>{GR_ID_NONE, 1}));

  // After a reset the owner resizes its target: every device drops its copy.
  GrIdMarkUsed(GrDeviceFromHandle(device)->id, GR_ID_TEXTURE, Id(target));
  Read(target);
  GrTextureResizeTarget(target, {128, 32}, PIXEL_XRGB8888);
  uint32_t size[2], levels, flags;
  GrTexCbGetSize(Id(target), size, &levels, &flags);
  EXPECT_EQ(size[0], 128u);
  EXPECT_EQ(size[1], 32u);
  EXPECT_EQ(levels, 1u);
  HGrTexture plain = Solid(0xFF000000u);
  EXPECT_XQ_ASSERT(GrTextureResizeTarget(plain, {8, 8}, PIXEL_XRGB8888), "GrTexture");

  // The forget record from the resize has not been sent yet, so it survives this clear and goes
  // out together with the copy.
  capture->Clear();
  EXPECT_EQ(GrDeviceCopyToTexture(device, target), 1);
  EXPECT_EQ(RecordsOf(GR_CMD_FORGET_OBJECT).size(), 1u);
  ASSERT_EQ(RecordsOf(GR_CMD_COPY_TO_TEXTURE).size(), 1u);
  EXPECT_EQ(RecordsOf(GR_CMD_COPY_TO_TEXTURE)[0].fields, std::vector<uint64_t>{Id(target)});

  HGrTexture a = Solid(0xFF000000u), b = Solid(0xFFFFFFFFu);
  const HGrTexture both[2] = {a, b};
  capture->Clear();
  EXPECT_EQ(GrDevicePrepareTextures(device, 2, both), 0);
  const auto prepare = RecordsOf(GR_CMD_PREPARE_TEXTURES);
  ASSERT_EQ(prepare.size(), 1u);
  std::vector<uint32_t> ids;
  // The tail is a bit set of ids, 32 to a word: id 37 would be bit 5 of word 1. Scanning it gives
  // ids in rising order, so the expected pair is sorted as well.
  for (uint32_t w = 0; w < prepare[0].tail.size(); ++w)
    for (uint32_t bit = 0; bit < 32; ++bit)
      if (prepare[0].tail[w] >> bit & 1) ids.push_back(32 * w + bit);
  EXPECT_EQ(ids, (std::vector<uint32_t>{std::min(Id(a), Id(b)), std::max(Id(a), Id(b))}));
}

}  // namespace
