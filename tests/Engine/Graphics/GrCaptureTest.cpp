// The record layouts as the renderer writes them against the capture's own
// field lists, and the capture's checker and answers.
#include "Engine/Graphics/GrInternal.h"
#include "support/TestAssert.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

using namespace GrRec;

// One field of a record: where the renderer puts it, counted from the record's start, and its
// width, which is 8 bytes for an address and 4 otherwise.
struct Field {
  uint32_t offset;
  uint32_t width;
};
struct Layout {
  uint32_t type;
  // The whole record with its size and type words, so a record without fields has 8 bytes.
  uint32_t bytes;
  std::vector<Field> fields;  // the renderer's offsets, in the record's field order
};

// Every fixed-size record, field by field through the renderer's constants.
const Layout kLayouts[] = {
    {0, CLEAR_BYTES, {{CLEAR_FLAGS, 4}, {CLEAR_COLOR, 4}}},
    {2, DESTROY_WINDOW_BYTES, {}},
    {3, COPY_TEX_BYTES, {{COPY_TEX_ID, 4}}},
    {4, CURSOR_BYTES, {{CURSOR_TEX_ID, 4}, {CURSOR_HOT_X, 4}, {CURSOR_HOT_Y, 4}}},
    {5, DESTROY_DEVICE_BYTES, {}},
    {6, FEATURES_BYTES, {{FEATURES_MASK, 4}}},
    {7, INFO_BYTES, {{INFO_OUT_FLAG, 8}, {INFO_NAME_LEN, 4}, {INFO_NAME_BUF, 8}}},
    {8, WINDOW_BYTES, {{WINDOW_OUT, 8}}},
    {9, FOG_BYTES, {{FOG_COLOR, 4}, {FOG_START, 4}, {FOG_END, 4}, {FOG_APPLY_NOW, 4}}},
    {10, FADE_BYTES, {{FADE_START, 4}, {FADE_END, 4}, {FADE_APPLY_NOW, 4}}},
    {11, IME_BYTES, {{IME_OP, 4}, {IME_VALUE1, 4}, {IME_VALUE2, 4}}},
    {12, CREATE_BYTES, {{CREATE_INDEX, 4}, {CREATE_CALLBACKS, 8}}},
    {13, RESET_BYTES, {}},
    {14, PERF_OVERLAY_BYTES, {{PERF_OVERLAY_ON, 4}}},
    {15, PRESENT_BYTES, {{PRESENT_WAS_RESET, 4}}},
    {16, CAPTURE_BYTES,
     {{CAPTURE_ROUTINE, 8}, {CAPTURE_FORMAT, 4}, {CAPTURE_WIDTH, 4}, {CAPTURE_HEIGHT, 4}, {CAPTURE_PIXELS, 8}}},
    {17, APPLY_BYTES, {{APPLY_MASK, 4}}},
    {18, TARGET_BYTES, {{TARGET_TEX_ID, 4}, {TARGET_DEPTH, 4}}},
    {20, VIEWPORT_BYTES,
     {{VIEWPORT_X0, 4}, {VIEWPORT_Y0, 4}, {VIEWPORT_X1, 4}, {VIEWPORT_Y1, 4}, {VIEWPORT_APPLY_NOW, 4}}},
    {21, BATCH_BYTES, {{BATCH_AMBIENT, 4}, {BATCH_TOTAL, 4}}},
    {22, STATE_BYTES, {{STATE_TEX_LIST, 4}, {STATE_DEPTH, 4}}},
    {23, PART_BYTES,
     {{PART_MODEL, 4}, {PART_INDEX, 4}, {PART_GEOMETRY, 4}, {PART_CAMERA, 4}, {PART_FLAGS, 4}, {PART_COLOR, 4},
      {PART_GROUP, 4}, {PART_LIGHT_MASK, 4}, {PART_CONSTANTS, 8}, {PART_CONSTANT_COUNT, 4}}},
    {25, MATERIAL_BYTES, {{MATERIAL_STATE, 4}, {MATERIAL_FLAGS, 4}}},
    {26, QUERY_BYTES,
     {{QUERY_INDEX, 4}, {QUERY_NAME_LEN, 4}, {QUERY_NAME_BUF, 8}, {QUERY_FEATURES, 8}, {QUERY_VIDEO_MEMORY, 8}}},
    {27, MODES_BYTES,
     {{MODES_INDEX, 4}, {MODES_MODE, 4}, {MODES_WIDTH, 8}, {MODES_HEIGHT, 8}, {MODES_BITS, 8}, {MODES_REFRESH, 8}}},
    {28, FORGET_BYTES, {{FORGET_KIND, 4}, {FORGET_ID, 4}}},
    {29, LIGHT_BYTES,
     {{LIGHT_SLOT, 4}, {LIGHT_TYPE, 4}, {LIGHT_DIFFUSE, 4}, {LIGHT_DIFFUSE + 4, 4}, {LIGHT_DIFFUSE + 8, 4},
      {LIGHT_AMBIENT, 4}, {LIGHT_AMBIENT + 4, 4}, {LIGHT_AMBIENT + 8, 4}, {LIGHT_POSITION, 4},
      {LIGHT_POSITION + 4, 4}, {LIGHT_POSITION + 8, 4}, {LIGHT_RANGE, 4}, {LIGHT_RADIUS, 4}}},
    {30, GRAPH_BYTES, {{GRAPH_ID, 4}, {GRAPH_SAMPLES, 8}}},
    {32, VALIDATE_BYTES, {{VALIDATE_STATE, 4}}},
    {34, UPDATE_BYTES, {{UPDATE_TEX_ID, 4}, {UPDATE_LEFT, 4}, {UPDATE_TOP, 4}, {UPDATE_RIGHT, 4}, {UPDATE_BOTTOM, 4}}},
};

TEST(GrCaptureLayout, RecordsWrittenByTheRendererDecodeToTheValuesWritten) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.type);
    // Distinct values, with the high half of an address set, so that a field
    // read at another offset or width shows.
    std::vector<uint8_t> bytes(layout.bytes + 4, 0xEE);  // a misaligned start
    uint8_t* rec = bytes.data() + 4;
    GrWr32(rec, GR_CMD_SIZE, layout.bytes);
    GrWr32(rec, GR_CMD_TYPE, layout.type);
    GrTypedRecord expect{layout.type, {}, {}};
    // Each field adds 0x11, so the first holds 0x111 and the second 0x122. An address carries that
    // number in its upper half, which a read of only 4 bytes would lose.
    uint64_t value = 0x100;
    for (const Field& f : layout.fields) {
      value += 0x11;
      uint64_t v = f.width == 8 ? (value << 32 | 0xABC0) : value;
      if (f.width == 8) GrWrAddr(rec, f.offset, reinterpret_cast<void*>(uintptr_t(v)));
      else GrWr32(rec, f.offset, uint32_t(v));
      expect.fields.push_back(v);
    }
    // The second field of a batch is a length, so a made-up value won't do: it gets the record's
    // own size, a batch with nothing after its head.
    if (layout.type == GR_CMD_DRAW_BATCH) expect.fields[1] = layout.bytes, GrWr32(rec, BATCH_TOTAL, layout.bytes);
    GrTypedRecord got;
    std::string error;
    // Decoding starts at byte 4, past the extra bytes, and must succeed before the values mean
    // anything.
    ASSERT_TRUE(GrDecode(bytes.data(), bytes.size(), 4, &got, &error)) << error;
    EXPECT_EQ(got, expect);
    // Encoding must give back every byte, which also proves that the field list leaves no gap in
    // the record.
    EXPECT_EQ(GrEncode(got), std::vector<uint8_t>(bytes.begin() + 4, bytes.end()));
  }
}

TEST(GrCaptureLayout, VariableRecordsCarryTheirCountAndRoundTrip) {
  const GrTypedRecord cases[] = {
      {GR_CMD_SET_PLANES, {1, 0}, {}},
      {GR_CMD_SET_PLANES, {0, 2}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {GR_CMD_PREPARE_TEXTURES, {0}, {}},
      {GR_CMD_PREPARE_TEXTURES, {3}, {7, 0, 0x80000000u}},
  };
  for (const GrTypedRecord& r : cases) {
    std::vector<uint8_t> bytes = GrEncode(r);
    // The size is a fixed base plus 4 bytes for each word of the tail. Two planes are eight words
    // and so add 32 bytes, while an empty tail leaves the base alone.
    EXPECT_EQ(bytes.size(), r.type == GR_CMD_SET_PLANES ? PLANES_BYTES_BASE + 4 * r.tail.size()
                                                          : PREPARE_BYTES_BASE + 4 * r.tail.size());
    GrTypedRecord back;
    std::string error;
    ASSERT_TRUE(GrDecode(bytes.data(), bytes.size(), 0, &back, &error)) << error;
    EXPECT_EQ(back, r);
  }
  // A count that disagrees with the size is refused.
  std::vector<uint8_t> bytes = GrEncode(GrTypedRecord{GR_CMD_SET_PLANES, {0, 2}, {1, 2, 3, 4}});
  GrTypedRecord back;
  std::string error;
  EXPECT_FALSE(GrDecode(bytes.data(), bytes.size(), 0, &back, &error));
}

GrTypedRecord Rec(uint32_t type, std::vector<uint64_t> fields = {}) {
  // Missing fields are filled with zeros up to the number the type has, so a test names only those
  // it cares about. The type must be one the capture has a spec for.
  const GrRecordSpec* spec = GrCaptureSpec(type);
  fields.resize(spec->fields.size(), 0);
  return {type, fields, {}};
}
// The total includes the batch's own head, not just the records that follow.
GrTypedRecord Batch(uint32_t total) { return Rec(21, {0, total}); }

TEST(GrCaptureCheck, BadStreamsAreReportedAtTheirPosition) {
  // The head, the 25 and the 22 take 16 bytes each and a part 52. In a complete batch the records
  // therefore begin at bytes 0, 16, 32 and 48, and the batch ends at 100: the positions in the
  // messages below are these sums.
  const uint32_t P = PART_BYTES, M = MATERIAL_BYTES, S = STATE_BYTES, B = BATCH_BYTES;
  struct Case {
    const char* name;
    std::vector<GrTypedRecord> records;
    // Whether the device counts as existing when the buffer begins. Records such as a clear are
    // reported when it is false, unless a 17 earlier in the buffer was answered 0.
    bool ready;  // a 17 was answered 0 before
    // Compared whole and in order, so one report too many fails as well. A batch cut short at 16 +
    // 16 + 8 = 40 ends inside the 22 at byte 32, and every record from there on then counts as
    // outside.
    std::vector<std::string> problems;
  } cases[] = {
      {"a good batch", {Batch(B + M + S + P), Rec(25), Rec(22), Rec(24)}, true, {}},
      {"a draw outside a batch", {Rec(17), Rec(24)}, true,
       {"record at byte 12: Encountered draw command outside of draw batch"}},
      {"a state outside a batch", {Rec(22)}, true, {"record at byte 0: Encountered draw command outside of draw batch"}},
      {"a batch ends inside a record", {Batch(B + M + 8), Rec(25), Rec(22), Rec(24)}, true,
       {"record at byte 32: the batch's total length does not land on a record boundary",
        "record at byte 32: Encountered draw command outside of draw batch",
        "record at byte 48: Encountered draw command outside of draw batch"}},
      {"a batch longer than the buffer", {Batch(B + M + S + P + 4), Rec(25), Rec(22), Rec(24)}, true,
       {"record at byte 0: the batch's total length 104 does not fit",
        "record at byte 32: Encountered draw command outside of draw batch",
        "record at byte 48: Encountered draw command outside of draw batch"}},
      {"a batch without its 25", {Batch(B + S + P), Rec(22), Rec(24)}, true,
       {"record at byte 16: a batch does not begin with a 25", "record at byte 32: a batch's second record is not a 22",
        "record at byte 32: a draw without a 25 and a 22 before it in its batch"}},
      {"a batch without its 22", {Batch(B + M + P), Rec(25), Rec(23)}, true,
       {"record at byte 32: a batch's second record is not a 22",
        "record at byte 32: a draw without a 25 and a 22 before it in its batch"}},
      {"a record after a create", {Rec(12), Rec(6)}, false,
       {"record at byte 20: a record follows a create or destroy record in one buffer"}},
      {"a record after a destroy", {Rec(5), Rec(28)}, true,
       {"record at byte 8: a record follows a create or destroy record in one buffer"}},
      {"a clear before the device exists", {Rec(0)}, false, {"record at byte 0: type 0 before the Direct3D device exists"}},
      {"a viewport applied now before the device", {Rec(20, {0, 0, 0, 0, 1}), Rec(20)}, false,
       {"record at byte 0: type 20 before the Direct3D device exists"}},
      {"a clear after a 17 answered 0", {Rec(17), Rec(0), Rec(15)}, false, {}},
      {"a texture update", {Rec(34, {7, 0, 4, 8, 12})}, false, {}},
      {"a texture update without width", {Rec(34, {7, 8, 0, 8, 4})}, true,
       {"record at byte 0: a texture update with an empty rectangle"}},
      {"a texture update turned upside down", {Rec(34, {7, 0, 4, 8, 0})}, true,
       {"record at byte 0: a texture update with an empty rectangle"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = GrEncode(c.records);
    // Keyed by device number, and made anew for each case, because the check may change it when a
    // record creates or loses the device.
    std::map<uint32_t, bool> ready{{1, c.ready}};
    // One answer for each record in order, all 0 here, with room for more records than any case
    // has.
    std::vector<uint32_t> answers(16, 0);
    EXPECT_EQ(GrCapture::Check(1, bytes, &ready, &answers), c.problems);
  }
  // A record whose size is not its type's.
  std::vector<uint8_t> bytes = GrEncode(std::vector<GrTypedRecord>{Rec(6)});
  // The buffer and the size word are enlarged together, so the record agrees with itself and only
  // the rule for its type, 12 bytes, is broken.
  bytes.resize(16, 0);
  GrWr32(bytes.data(), GR_CMD_SIZE, 16);
  std::map<uint32_t, bool> ready{{1, true}};
  EXPECT_EQ(GrCapture::Check(1, bytes, &ready, nullptr),
            std::vector<std::string>{"record at byte 0: size 16 where type 6 needs 12"});
  // A 17 answered 1 leaves the device without Direct3D.
  bytes = GrEncode({Rec(17), Rec(0)});
  // Set back to false, so that only the 17 in this buffer could make the device ready.
  ready[1] = false;
  // The 17 is answered 1 this time. With 0 the clear after it would have been accepted, as in the
  // table above.
  std::vector<uint32_t> failed = {1, 0};
  EXPECT_EQ(GrCapture::Check(1, bytes, &ready, &failed),
            std::vector<std::string>{"record at byte 12: type 0 before the Direct3D device exists"});
}

class GrCaptureTest : public GrFixture {
 protected:
  // Sends the records through the back end's entry as one buffer for device 1, and returns the
  // single answer the whole buffer gets. The bytes live only as long as the call.
  uint32_t Send(const std::vector<GrTypedRecord>& records) {
    std::vector<uint8_t> bytes = GrEncode(records);
    return GrBackEndGetEntry(GR_BACKEND_D3D9)(1, uint32_t(bytes.size()), bytes.data());
  }
};

TEST_F(GrCaptureTest, AnswersFoldAndBatchesAreSteppedWhole) {
  // Both kinds of draw, the 24 and the 23, have the size of a part, hence twice PART_BYTES.
  const uint32_t total = BATCH_BYTES + MATERIAL_BYTES + STATE_BYTES + 2 * PART_BYTES;
  struct Case {
    const char* name;
    std::vector<GrTypedRecord> records;
    std::vector<std::pair<uint32_t, uint32_t>> answers;
    // What the buffer answers: the last record's answer alone, with 2 and 3 turned into 0. A 17
    // that answered 1 is thus hidden by a 6 that answered 0, whereas a 7 or an 8 comes through.
    uint32_t result;
  } cases[] = {
      {"last record's answer", {Rec(17), Rec(6)}, {{17, 1}}, 0},
      {"a failing last record", {Rec(17), Rec(6)}, {{6, 7}}, 7},
      {"lost counts as 0", {Rec(17), Rec(6)}, {{6, 2}}, 0},
      {"dropped counts as 0", {Rec(17), Rec(21, {0, 16})}, {{21, 3}}, 0},
      {"a batch's answer, not its parts'", {Rec(17), Batch(total), Rec(25), Rec(22), Rec(24), Rec(23)},
       {{21, 8}}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto [type, answer] : c.answers) capture->ScriptAnswer(type, answer);
    EXPECT_EQ(Send(c.records), c.result);
    // Scripted answers are kept by type and outlast the call, so they are set back to 0 or they
    // would leak into the next case.
    for (auto [type, answer] : c.answers) capture->ScriptAnswer(type, 0);
  }
  // The record after a batch begins exactly its total length after the head.
  capture->Clear();
  Send({Rec(17), Batch(total), Rec(25), Rec(22), Rec(24), Rec(23), Rec(6)});
  // The records inside the batch are not listed: the reader goes from the 17 at byte 0 to the
  // batch, and then steps over its total length to the 6.
  EXPECT_EQ(GrCapture::Types(capture->Buffers()[0]), (std::vector<uint32_t>{17, 21, 6}));
}

TEST_F(GrCaptureTest, UnhandledTypesAnswerNine) {
  for (uint32_t type : {19u, 31u, 35u}) {
    // Built by hand as a bare header, because Rec needs a type that has a field list.
    uint8_t rec[8];
    GrWr32(rec, GR_CMD_SIZE, 8);
    GrWr32(rec, GR_CMD_TYPE, type);
    EXPECT_EQ(GrBackEndGetEntry(GR_BACKEND_D3D9)(1, 8, rec), GR_DDI_NO_HANDLER) << type;
  }
  // A 25 is known only as a part of a batch. Standing alone it has no handler either.
  EXPECT_EQ(Send({Rec(25)}), GR_DDI_NO_HANDLER);
}

TEST_F(GrCaptureTest, QueryEnumWindowAndCaptureAnswerFromTheScript) {
  capture->adapters = {{u"First", 0x40000, 1u << 28, {{640, 480, 24, 60}, {800, 600, 24, 75}}}};
  // Filled with ones and not zeros, so the terminator found later must have been written by the
  // call.
  char16_t name[4] = {1, 1, 1, 1};
  uint32_t features = 0, memory = 0;
  EXPECT_EQ(Send({Rec(26, {0, 4, uintptr_t(name), uintptr_t(&features), uintptr_t(&memory)})}), 0u);
  // Room for four units holds three letters and the terminator: the name is cut to fit, and the
  // end is always marked.
  EXPECT_EQ(std::u16string(name), u"Fir");
  EXPECT_EQ(features, 0x40000u);
  EXPECT_EQ(memory, 1u << 28);
  // There is only one adapter, so index 1 is past the end. The addresses are zero, as nothing is
  // to be written.
  EXPECT_EQ(Send({Rec(26, {1, 0, 0, 0, 0})}), GR_DDI_NO_DEVICE);

  uint32_t mode[4] = {};
  EXPECT_EQ(Send({Rec(27, {0, 1, uintptr_t(&mode[0]), uintptr_t(&mode[1]), uintptr_t(&mode[2]), uintptr_t(&mode[3])})}),
            0u);
  EXPECT_EQ(std::vector<uint32_t>(mode, mode + 4), (std::vector<uint32_t>{800, 600, 24, 75}));
  // An adapter that exists but has no such mode gets a different answer from an adapter that
  // doesn't exist, which is what the next line asks for.
  EXPECT_EQ(Send({Rec(27, {0, 2, 0, 0, 0, 0})}), GR_DDI_BAD_MODE);
  EXPECT_EQ(Send({Rec(27, {3, 0, 0, 0, 0, 0})}), GR_DDI_NO_DEVICE);

  uintptr_t window = 0;
  EXPECT_EQ(Send({Rec(8, {uintptr_t(&window)})}), 0u);
  EXPECT_EQ(window, capture->windowValue);

  // Static because the callback has to be a plain function pointer, and a lambda that captures
  // cannot become one.
  static const void* s_src;
  static uint32_t s_size[2];
  static uint32_t s_calls;
  auto done = +[](void*, uint32_t, uint32_t* dstSize, const void* src, uint32_t, uint32_t*, uint32_t) {
    s_src = src;
    s_size[0] = dstSize[0];
    s_size[1] = dstSize[1];
    ++s_calls;
  };
  // Statics keep their values when the test is repeated within one process, so the count starts
  // again here.
  s_calls = 0;
  capture->capturePixels = {1, 2, 3, 4};
  Send({Rec(17), Rec(16, {uintptr_t(done), 21, 8, 6, 0})});
  EXPECT_EQ(s_calls, 1u);
  // The callback gets the address of the script's own pixels, not of a copy.
  EXPECT_EQ(s_src, capture->capturePixels.data());
  EXPECT_EQ(s_size[0], 8u);
  EXPECT_EQ(s_size[1], 6u);
  capture->capturePixels.clear();
  // Without pixels the callback is still called, with a null source, so a caller waiting for its
  // capture always hears back.
  Send({Rec(16, {uintptr_t(done), 21, 8, 6, 0})});
  EXPECT_EQ(s_calls, 2u);
  EXPECT_EQ(s_src, nullptr);
}

TEST_F(GrCaptureTest, PullsThroughTheTableAndRefusesANullSlot) {
  // A copy, so that the renderer's real table keeps its entries. It is static because the record
  // below passes only its address, which must still be good in the later sends.
  static DdiCallbacks table = g_grDdiCallbacks;
  // Answers any list with the single texture 9, whose size and format the next entries supply.
  // That is the chain the capture follows for a 22.
  table.matGetState = [](uint32_t, uint32_t* count, const uint32_t** ids) {
    static const uint32_t s_ids[] = {9};
    *count = 1;
    *ids = s_ids;
  };
  table.texGetSize = [](uint32_t, uint32_t size[2], uint32_t* levels, uint32_t* flags) {
    size[0] = 4, size[1] = 2, *levels = 1, *flags = 0;
  };
  table.texGetUploadFormat = [](uint32_t, uint32_t, uint32_t* format, uint32_t* bits) {
    *format = 21, *bits = 32;
    return 1;
  };
  table.texBlt = [](uint32_t, void*, uint32_t, uint32_t, uint32_t) {};
  table.cameraMatrices = nullptr;  // the empty slot the last record needs
  const uint32_t total = BATCH_BYTES + MATERIAL_BYTES + STATE_BYTES;
  // The table must be handed over first, and in a buffer of its own, since no record may follow a
  // create.
  Send({Rec(12, {0, uintptr_t(&table)})});
  // This batch contains no draw, so nothing asks for the camera and the null slot does no harm
  // yet.
  Send({Rec(17), Batch(total), Rec(25), Rec(22, {3, 0})});
  EXPECT_EQ(capture->pulls, (std::vector<std::string>{"texture list 3: 1", "texture 9 4x2"}));

  // The added 24 is the first record that needs the camera. The capture must report the empty slot
  // by number as a test failure instead of calling through it.
  EXPECT_NONFATAL_FAILURE(Send({Rec(17), Batch(total + PART_BYTES), Rec(25), Rec(22, {3, 0}), Rec(24)}),
                          "callback slot 38, which is null");
}

}  // namespace
