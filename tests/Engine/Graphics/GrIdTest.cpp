// Renderer object ids: managers, per-device used bits, forget notices,
// prepare sets and texture updates.
#include "Engine/Graphics/GrInternal.h"
#include "support/TestAssert.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives the id managers through two device streams and reads back what they queue. Marking an
// object as used sets a bit for that device, kind and id; a later release, change or texture
// update then appends a record only to streams whose bit is set. Forget notices land in command
// array 0 and texture updates in array 1. The tests decode those arrays directly, or flush the
// stream and compare the captured buffers. A test that queues records without flushing them
// empties the array itself before teardown.
struct Obj : CIGrObject {};

// The (type, word 8, word 12) of every record of an array.
std::vector<std::vector<uint32_t>> Records(const Array<uint8_t>& array) {
  // Each inner vector takes all the words after the size word, so a 28-byte record gives six: the
  // type at offset 4 and the five words behind it.
  std::vector<std::vector<uint32_t>> out;
  for (uint32_t at = 0; at < array.Count();) {
    const uint8_t* rec = array.Data() + at;
    uint32_t size = GrRd32(rec, GR_CMD_SIZE);
    std::vector<uint32_t> words;
    for (uint32_t off = 4; off < size; off += 4) words.push_back(GrRd32(rec, off));
    out.push_back(words);
    // The size counts the whole record, its own word included, so adding it lands on the next
    // record. A size of zero would hold the walk in place for ever.
    at += size;
  }
  return out;
}

class GrIdTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    GrDeviceStreamInit(&dev1, GR_BACKEND_D3D9);
    GrDeviceStreamInit(&dev2, GR_BACKEND_D3D9);
  }
  void TearDown() override {
    // The streams go in reverse order and before the base fixture, which was set up ahead of them.
    GrDeviceStreamFree(&dev2);
    GrDeviceStreamFree(&dev1);
    GrFixture::TearDown();
  }
  CIGrDevice dev1, dev2;
};

TEST_F(GrIdTest, ReleasedIdIsReusedAndEveryDeviceThatUsedItForgetsItOnce) {
  Obj first;
  GrObjectRegister(&first, GR_ID_GEOSET);
  // Copied now because the release resets the id inside the object.
  uint32_t id = first.id;
  GrIdMarkUsed(dev1.id, GR_ID_GEOSET, id);
  GrIdMarkUsed(dev2.id, GR_ID_GEOSET, id);
  GrObjectReleaseId(&first);
  EXPECT_EQ(first.id, GR_ID_NONE);
  EXPECT_EQ(first.kind, GR_ID_NONE_KIND);

  Obj second;
  GrObjectRegister(&second, GR_ID_GEOSET);
  EXPECT_EQ(second.id, id);
  // A change of the new object reaches nobody: the used bits went with the notices.
  GrIdMarkChanged(GR_ID_GEOSET, id);
  for (CIGrDevice* dev : {&dev1, &dev2}) {
    // Had a used bit outlived the release, the change above would have queued a second record
    // here, although neither device has seen the new object.
    EXPECT_EQ(Records(dev->commands[0]), (std::vector<std::vector<uint32_t>>{{GR_CMD_FORGET_OBJECT, GR_ID_GEOSET, id}}));
    EXPECT_TRUE(dev->commands[1].IsEmpty());
    EXPECT_TRUE(dev->commands[2].IsEmpty());
  }
  // The notice runs before the frame's own commands.
  uint8_t* rec = GrDeviceAppendCommand(&dev1, 12);
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_CLEAR_FEATURES);
  GrWr32(rec, 8, 0);
  GrDeviceFlush(&dev1);
  // Array 0 and the frame's commands leave as separate buffers, the notices first, so a device
  // drops the old object before a command can name the reused id.
  ASSERT_EQ(capture->Buffers().size(), 2u);
  EXPECT_EQ(GrCapture::Types(capture->Buffers()[0]), std::vector<uint32_t>{GR_CMD_FORGET_OBJECT});
  GrObjectReleaseId(&second);
  // This stream was never flushed, so its forget notice is still queued.
  dev2.commands[0].SetCount(0);
}

TEST_F(GrIdTest, ChangeReachesOnlyDevicesThatUsedTheObjectOfThatKind) {
  Obj tex;
  GrObjectRegister(&tex, GR_ID_TEXTURE);
  GrIdMarkChanged(GR_ID_TEXTURE, tex.id);  // no device uses the kind yet
  GrIdMarkUsed(dev2.id, GR_ID_TEXTURE, tex.id);
  // Ids are numbered per kind, so the same number under another kind must not count as use of the
  // texture.
  GrIdMarkUsed(dev1.id, GR_ID_MAT_STATE, tex.id);  // same number, another kind
  GrIdMarkChanged(GR_ID_TEXTURE, tex.id);
  EXPECT_TRUE(dev1.commands[0].IsEmpty());
  EXPECT_EQ(Records(dev2.commands[0]).size(), 1u);
  GrIdMarkChanged(GR_ID_TEXTURE, tex.id);  // the bit was cleared with the notice
  EXPECT_EQ(Records(dev2.commands[0]).size(), 1u);
  dev2.commands[0].SetCount(0);
  GrObjectReleaseId(&tex);
}

TEST_F(GrIdTest, TextureUpdateGoesToArrayOneOfHoldingDevicesOnly) {
  // Neither 70 nor 71 is registered here: the used bit alone decides who gets the update.
  GrIdMarkUsed(dev1.id, GR_ID_TEXTURE, 70);
  const uint32_t rect[4] = {1, 2, 30, 40};
  GrIdRecordTextureUpdate(70, rect);
  GrIdRecordTextureUpdate(71, rect);
  EXPECT_EQ(Records(dev1.commands[1]),
            (std::vector<std::vector<uint32_t>>{{GR_CMD_UPDATE_TEXTURE, 70, 1, 2, 30, 40}}));
  EXPECT_TRUE(dev2.commands[1].IsEmpty());
  dev1.commands[1].SetCount(0);
}

TEST_F(GrIdTest, PrepareMarksByMaskOrWholeAndSendsZeroWordsAfterwards) {
  struct Case {
    const char* name;
    uint32_t count;
    uint32_t mask;
    // Bit n of the set stands for id n. Mask 0x5 picks ids 1 and 5 out of {1, 9, 5}, giving 0x22.
    // Ids 1 to 32 fill bits 1 to 31 of word 0 and bit 0 of word 1.
    std::vector<uint32_t> words;  // expected prepare set
  } cases[] = {
      {"mask picks entries 0 and 2", 3, 0x5, {(1u << 1) | (1u << 5)}},
      {"32 entries ignore the mask", 32, 0, {0xFFFFFFFEu, 1u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrIdTestResetRows();
    capture->Clear();
    std::vector<uint32_t> ids;
    if (c.count == 3) ids = {1, 9, 5};
    else
      for (uint32_t i = 0; i < 32; ++i) ids.push_back(i + 1);
    // This entry lies past the count passed below, so it must not show up in the set.
    ids.push_back(GR_ID_NONE);
    GrIdMarkPrepared(dev1.id, c.count, ids.data(), c.mask, 0.0f);
    GrDeviceFlush(&dev1);
    ASSERT_EQ(capture->Buffers().size(), 1u);
    // Three header words (size, type, word count) come before the set, so two words of set make a
    // 20-byte record.
    std::vector<uint32_t> expect = {uint32_t(12 + 4 * c.words.size()), GR_CMD_PREPARE_TEXTURES,
                                    uint32_t(c.words.size())};
    expect.insert(expect.end(), c.words.begin(), c.words.end());
    std::vector<uint32_t> got(capture->Buffers()[0].bytes.size() / 4);
    std::memcpy(got.data(), capture->Buffers()[0].bytes.data(), got.size() * 4);
    EXPECT_EQ(got, expect);
    // Later flushes keep the set's size and send it zeroed.
    for (int i = 0; i < 2; ++i) {
      capture->Clear();
      GrDeviceFlush(&dev1);
      ASSERT_EQ(capture->Buffers().size(), 1u);
      std::vector<uint32_t> zero = {expect[0], GR_CMD_PREPARE_TEXTURES, uint32_t(c.words.size())};
      // The header stays and the rest is filled with zeros: the one-word case expects 16, the
      // type, 1, 0.
      zero.resize(expect.size(), 0);
      std::memcpy(got.data(), capture->Buffers()[0].bytes.data(), got.size() * 4);
      EXPECT_EQ(got, zero);
    }
  }
  // The priority is checked even when there are no ids to mark.
  EXPECT_XQ_ASSERT(GrIdMarkPrepared(dev1.id, 0, nullptr, 0, -1.0f), "negative priority");
}

TEST_F(GrIdTest, LookupAndExistsAndBrokenInvariants) {
  GrIdManager* mgr = GrIdManagerOf(GR_ID_MODEL);
  // Id 0 means no object and gives null without an assert, unlike the stale and out-of-range ids
  // below.
  EXPECT_EQ(GrIdLookup(mgr, 0), nullptr);
  Obj model;
  GrObjectRegister(&model, GR_ID_MODEL);
  uint32_t id = model.id;
  EXPECT_EQ(GrIdLookup(mgr, id), &model);
  EXPECT_EQ(GrIdExists(mgr, id), 1);
  GrObjectReleaseId(&model);
  EXPECT_EQ(GrIdExists(mgr, id), 0);
  // GrIdExists answers 0 for numbers on which GrIdLookup asserts, so it can be asked about an id
  // of unknown state.
  EXPECT_EQ(GrIdExists(mgr, 100000), 0);
  EXPECT_XQ_ASSERT(GrIdLookup(mgr, id), "id not in use");
  EXPECT_XQ_ASSERT(GrIdLookup(mgr, 100000), "id out of range");
  EXPECT_XQ_ASSERT(GrIdRelease(mgr, id), "id not in use");
  EXPECT_XQ_ASSERT(GrIdRegister(mgr, nullptr), "null object");
  // The first release left the object without a kind, so a second one has no manager to go to.
  EXPECT_XQ_ASSERT(GrObjectReleaseId(&model), "grint");
  EXPECT_XQ_ASSERT(GrIdManagerOf(11), "grint");
  EXPECT_XQ_ASSERT(GrIdMarkUsed(dev1.id, 11, 1), "kind");
}

}  // namespace
