// The device command stream: arrays, redirection, the flush and its result.
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "support/TestAssert.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// These tests put records into a device's three command arrays, flush, and compare what reached
// the back end and what the flush returned. The fixture's capture stands in as that back end: it
// keeps each buffer it is given, answers record types as scripted, and calls onRecord while a
// flush is under way. All tests share the one device member, whose stream must be set up before
// Put reserves space in it and is freed before the base fixture goes.
class GrStreamTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    GrDeviceStreamInit(&device, GR_BACKEND_D3D9);
  }
  void TearDown() override {
    // A flush cut short by an expected assertion may not reach the point where it clears this mark
    // itself.
    device.flushing = GR_NOT_FLUSHING;
    GrDeviceStreamFree(&device);
    GrFixture::TearDown();
  }
  // A record of `type` (6, 17, 28, 32 or 33) with zero payload but the first word, in `array`.
  void Put(uint32_t array, uint32_t type, uint32_t value = 0) {
    // The header takes 8 bytes, with the type at offset 4. A forget record has two payload words
    // (8 + 2 * 4 = 16), the others one (8 + 4 = 12).
    uint32_t bytes = type == GR_CMD_FORGET_OBJECT ? 16 : 12;
    uint8_t* rec = GrDeviceReserveCommand(device.id, array, bytes);
    GrWr32(rec, GR_CMD_TYPE, type);
    for (uint32_t off = 8; off < bytes; off += 4) GrWr32(rec, off, 0);
    GrWr32(rec, 8, value);
  }

  CIGrDevice device;
};

// A result of 1 means that the answer to the last record of the last non-empty array counted as 0.
// Answers 0, 2 and 3 count so; 1, 7, 8 and 9 do not.
struct FlushCase {
  const char* name;
  std::vector<uint32_t> types[3];  // records put in arrays 0, 1, 2
  std::vector<std::pair<uint32_t, uint32_t>> answers;  // type -> scripted answer
  std::vector<std::vector<uint32_t>> calls;  // record types of each back-end call
  int result;
};

TEST_F(GrStreamTest, FlushSendsNonEmptyArraysInOrderAndAnswersTheLast) {
  const FlushCase cases[] = {
      {"all empty", {{}, {}, {}}, {}, {}, 1},
      {"array 2 answers 0", {{}, {}, {6}}, {}, {{6}}, 1},
      {"array 2 answers 1", {{}, {}, {17}}, {{17, 1}}, {{17}}, 0},
      {"device lost counts as 0", {{}, {}, {6}}, {{6, 2}}, {{6}}, 1},
      {"frame dropped counts as 0", {{}, {}, {6}}, {{6, 3}}, {{6}}, 1},
      {"order 0 1 2", {{28}, {33}, {6, 17}}, {}, {{28}, {33}, {6, 17}}, 1},
      {"only the last array counts", {{28}, {}, {6}}, {{28, 9}}, {{28}, {6}}, 1},
      {"a failing last array", {{28}, {}, {6}}, {{6, 7}}, {{28}, {6}}, 0},
      {"last record of a buffer counts", {{}, {}, {17, 6}}, {{17, 1}}, {{17, 6}}, 1},
      {"empty array 2 after a failing 1", {{}, {32}, {}}, {{32, 8}}, {{32}}, 0},
  };
  for (const FlushCase& c : cases) {
    SCOPED_TRACE(c.name);
    capture->Clear();
    for (auto [type, answer] : c.answers) capture->ScriptAnswer(type, answer);
    for (uint32_t a = 0; a < 3; ++a)
      for (uint32_t type : c.types[a]) Put(a, type);
    EXPECT_EQ(GrDeviceFlush(&device), c.result);
    ASSERT_EQ(capture->Buffers().size(), c.calls.size());
    for (size_t i = 0; i < c.calls.size(); ++i) {
      EXPECT_EQ(capture->Buffers()[i].device, device.id);
      EXPECT_EQ(GrCapture::Types(capture->Buffers()[i]), c.calls[i]);
    }
    // An answer must not carry over: 17 answers 1 in one case, yet in "order 0 1 2" it ends the
    // last buffer and the result must be 1.
    for (auto [type, answer] : c.answers) capture->ScriptAnswer(type, 0);
    EXPECT_EQ(device.flushing, GR_NOT_FLUSHING);
    for (const Array<uint8_t>& array : device.commands) EXPECT_TRUE(array.IsEmpty());
  }
}

TEST_F(GrStreamTest, FlushDuringFlushIsFatal) {
  Put(2, 6);
  // The callback runs while the outer flush is still handing over array 2, so its own flush is the
  // nested one.
  capture->onRecord = [&](uint32_t, uint32_t) { GrDeviceFlush(&device); };
  EXPECT_XQ_ASSERT(GrDeviceFlush(&device), "flush during a flush");
}

// A record cannot join the array being sent. Made during array 0 or 1 it goes out later in the
// same flush, as a buffer of its own; made during array 2 it waits in array 0 for the next flush.
TEST_F(GrStreamTest, RecordsMadeDuringAFlushAreRedirected) {
  struct Case {
    uint32_t flushed;     // array whose record triggers the callback
    uint32_t asked;       // array the callback asks for
    bool ownAppend;       // through the device's own append path instead
    bool sameFlush;       // whether the record runs later in the same flush
  } cases[] = {
      {0, 0, false, true},  {1, 1, false, true},  {2, 2, false, false},
      {0, 2, true, true},   {1, 2, true, true},   {2, 2, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flushed " << c.flushed << " asked " << c.asked << " own " << c.ownAppend);
    capture->Clear();
    Put(c.flushed, 32);
    bool made = false;
    capture->onRecord = [&](uint32_t, uint32_t type) {
      // The new record has type 6 and reaches this callback too when it is sent, so the type test
      // keeps it from making another.
      if (type != 32 || made) return;
      made = true;
      uint8_t* rec = c.ownAppend ? GrDeviceAppendCommand(&device, 12) : GrDeviceReserveCommand(device.id, c.asked, 12);
      GrWr32(rec, GR_CMD_TYPE, 6);
      GrWr32(rec, 8, 0);
    };
    GrDeviceFlush(&device);
    std::vector<std::vector<uint32_t>> calls;
    for (const GrCapturedBuffer& b : capture->Buffers()) calls.push_back(GrCapture::Types(b));
    if (c.sameFlush) {
      EXPECT_EQ(calls, (std::vector<std::vector<uint32_t>>{{32}, {6}}));
    } else {
      EXPECT_EQ(calls, (std::vector<std::vector<uint32_t>>{{32}}));
      EXPECT_EQ(device.commands[0].Count(), 12u);
      capture->onRecord = nullptr;
      capture->Clear();
      // Array 0 is sent before array 2, so the waiting record comes first and this one makes the
      // second buffer.
      Put(2, 6);
      GrDeviceFlush(&device);
      ASSERT_EQ(capture->Buffers().size(), 2u);
      EXPECT_EQ(GrCapture::Types(capture->Buffers()[0]), std::vector<uint32_t>{6});
    }
    // The callback holds references to made and c, which end with this pass of the loop.
    capture->onRecord = nullptr;
  }
}

TEST_F(GrStreamTest, ArrayNumberAboveTwoIsFatal) {
  EXPECT_XQ_ASSERT(GrDeviceReserveCommand(device.id, 3, 12), "array < GR_ARRAY_COUNT");
}

TEST_F(GrStreamTest, StubBackEndAnswersSevenToEveryType) {
  for (uint32_t type = 0; type < 40; ++type) {
    uint8_t rec[12] = {};
    GrWr32(rec, GR_CMD_SIZE, 12);
    GrWr32(rec, GR_CMD_TYPE, type);
    EXPECT_EQ(DdiStubProcess(1, sizeof rec, rec), 7u) << type;
  }
  device.backEnd = GR_BACKEND_STUB;
  Put(2, 6);
  // 7 is not among the answers that count as 0, so the flush returns 0.
  EXPECT_EQ(GrDeviceFlush(&device), 0);
  EXPECT_TRUE(capture->Buffers().empty());
}

// With no entry set, the lookup still returns a function that can be called. The record is a bare
// header: size 8, type 13.
TEST_F(GrStreamTest, KindOneWithoutABackEndAnswersDirect3DUnavailable) {
  GrBackEndProc mine = GrBackEndSetEntry(GR_BACKEND_D3D9, nullptr);
  uint8_t rec[8] = {8, 0, 0, 0, 13, 0, 0, 0};
  EXPECT_EQ(GrBackEndGetEntry(GR_BACKEND_D3D9)(1, sizeof rec, rec), GR_DDI_NO_DIRECT3D);
  GrBackEndSetEntry(GR_BACKEND_D3D9, mine);
}

TEST_F(GrStreamTest, OtherBackEndKindIsFatalOnlyWhenThereIsSomethingToSend) {
  device.backEnd = GR_BACKEND_NONE;
  EXPECT_EQ(GrDeviceFlush(&device), 1);
  Put(2, 6);
  EXPECT_XQ_ASSERT(GrDeviceFlush(&device), "backEnd");
  // Drops the record that no back end took, before TearDown frees the stream.
  device.commands[2].SetCount(0);
}

}  // namespace

namespace {

TEST_F(GrStreamTest, TexturePreFlushRunsAfterThePrepareRecord) {
  // The hook is a plain function pointer, so its lambda can capture nothing and reads the device
  // id from a static.
  static uint32_t s_device;
  s_device = device.id;
  GrIdMarkUsed(device.id, GR_ID_TEXTURE, 5);
  const uint32_t id = 5;
  GrIdMarkPrepared(device.id, 1, &id, 1, 0.0f);
  GrFlushSetHook(GR_FLUSH_HOOK_TEX2D_PRE, [](uint32_t dev) {
    EXPECT_EQ(dev, s_device);
    const uint32_t rect[4] = {0, 0, 1, 1};
    GrIdRecordTextureUpdate(5, rect);
  });
  GrDeviceFlush(&device);
  // Puts the regular hook back, or later flushes would go on recording updates for texture 5.
  GrFlushSetHook(GR_FLUSH_HOOK_TEX2D_PRE, GrTex2dPreFlush);
  ASSERT_EQ(capture->Buffers().size(), 1u);
  EXPECT_EQ(GrCapture::Types(capture->Buffers()[0]),
            (std::vector<uint32_t>{GR_CMD_PREPARE_TEXTURES, GR_CMD_UPDATE_TEXTURE}));
}

}  // namespace
