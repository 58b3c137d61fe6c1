// A steady frame of recording and flushing takes nothing from the heap.
#include "Engine/Graphics/GrInternal.h"
#include "support/fakes/AllocCounter.h"
#include "support/graphics/GrFixture.h"

#include <memory>
#include <vector>

namespace {

struct Obj : CIGrObject {};

using GrSteadyTest = GrFixture;

uint32_t NullEntry(uint32_t, uint32_t, const void*) { return 0; }

void Frame(CIGrDevice* device, Obj* texture) {
  // Forget and texture-update notices, a prepare set, the frame's own records.
  GrIdMarkUsed(device->id, GR_ID_TEXTURE, texture->id);
  GrIdMarkChanged(GR_ID_TEXTURE, texture->id);
  GrIdMarkUsed(device->id, GR_ID_TEXTURE, texture->id);
  const uint32_t rect[4] = {0, 0, 4, 4};
  GrIdRecordTextureUpdate(texture->id, rect);
  uint32_t ids[40];
  for (uint32_t i = 0; i < 40; ++i) ids[i] = 100 + i;
  GrIdMarkPrepared(device->id, 40, ids, 0, 1.0f);
  for (int i = 0; i < 500; ++i) {
    uint8_t* rec = GrDeviceAppendCommand(device, GrRec::PART_BYTES);
    GrWr32(rec, GR_CMD_TYPE, GR_CMD_DRAW_GEOSET_PART);
  }
  EXPECT_EQ(GrDeviceFlush(device), 1);
}

TEST_F(GrSteadyTest, FramesAfterWarmUpAllocateNothing) {
  GrBackEndProc old = GrBackEndSetEntry(GR_BACKEND_D3D9, NullEntry);
  CIGrDevice device;
  GrDeviceStreamInit(&device, GR_BACKEND_D3D9);
  Obj texture;
  GrObjectRegister(&texture, GR_ID_TEXTURE);
  {
    // The counter sees the stream's own growth: the first frame allocates.
    AllocCounter warmUp;
    Frame(&device, &texture);
    EXPECT_GT(warmUp.Stop().allocs, 0u);
  }
  {
    AllocCounter counter;
    for (int i = 0; i < 5; ++i) Frame(&device, &texture);
    EXPECT_EQ(counter.Stop().allocs, 0u);
  }
  GrObjectReleaseId(&texture);
  device.commands[0].SetCount(0);
  GrDeviceStreamFree(&device);
  GrBackEndSetEntry(GR_BACKEND_D3D9, old);
}

// Array 1 keeps room for an update of every texture and a prepare record of
// every texture id, and the device's id sets a bit for every id: a frame
// that uses, updates or prepares more textures than any before, with ids
// past the sets' first step, makes no heap call.
TEST_F(GrSteadyTest, MoreTexturesUsedUpdatedOrPreparedThanBeforeMakeNoHeapCall) {
  constexpr uint32_t kSteadyTextures = 3000;
  GrBackEndProc old = GrBackEndSetEntry(GR_BACKEND_D3D9, NullEntry);
  CIGrDevice device;
  GrDeviceStreamInit(&device, GR_BACKEND_D3D9);
  std::unique_ptr<Obj[]> textures(new Obj[kSteadyTextures]);
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < kSteadyTextures; ++i) {
    GrObjectRegister(&textures[i], GR_ID_TEXTURE);
    ids.push_back(textures[i].id);
  }
  const uint32_t rect[4] = {0, 0, 4, 4};
  // The first frame uses, prepares and updates one.
  GrIdMarkUsed(device.id, GR_ID_TEXTURE, ids[0]);
  GrIdMarkPrepared(device.id, 1, ids.data(), 0, 1.0f);
  GrIdRecordTextureUpdate(ids[0], rect);
  EXPECT_EQ(GrDeviceFlush(&device), 1);
  AllocCounter counter;
  for (uint32_t id : ids) GrIdMarkUsed(device.id, GR_ID_TEXTURE, id);
  GrIdMarkPrepared(device.id, kSteadyTextures, ids.data(), 0, 1.0f);
  for (uint32_t id : ids) GrIdRecordTextureUpdate(id, rect);
  EXPECT_EQ(GrDeviceFlush(&device), 1);
  const MemTestCounts counts = counter.Stop();
  EXPECT_EQ(counts.allocs + counts.reallocs, 0u);
  for (uint32_t i = 0; i < kSteadyTextures; ++i) GrObjectReleaseId(&textures[i]);
  device.commands[0].SetCount(0);
  GrDeviceStreamFree(&device);
  GrBackEndSetEntry(GR_BACKEND_D3D9, old);
}

}  // namespace
