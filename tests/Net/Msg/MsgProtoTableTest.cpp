// The code made from a protocol table: formats, both sides' registration,
// thunks and the recording fake.
#include "MsgTestProto.h"
#include "MsgTestProtoFake.h"
#include "Net/Msg/MsgApi.h"
#include "support/MsgRandomRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

// The rows written by hand.
int TstRecvGroupByHand(void*, void*) { return 1; }
// Like the handler above, it returns 1 but records nothing in the fake, so the random test
// compares handler addresses to leave both out of its recording checks.
int TstRecvTableByHand(void*, void*) { return 1; }

namespace {

// The id alone does not pick a row: id 1 is used once in each direction, with different formats.
// Returns null when no row matches, so callers check before reading the row.
const MsgRowDesc* Row(uint32_t id, bool incoming) {
  for (uint32_t i = 0; i < g_MsgTestRowCount; ++i)
    if (g_MsgTestRows[i].id == id && (g_MsgTestRows[i].incoming != 0) == incoming) return &g_MsgTestRows[i];
  return nullptr;
}

TEST(MsgProtoTable, FieldCodesAndSizes) {
  struct Case {
    uint32_t id;
    bool incoming;
    // The message id comes first, then the field codes; a message without fields, such as 7, is
    // one word.
    std::vector<uint32_t> words;
    uint32_t size;
  };
  // Each size starts with 4 bytes for the id. In row 2, 0x2017 is a text of 0x20 characters, 32 x
  // 2 = 64 bytes, followed by 8 and 20 raw bytes. A repeated group is sized for one element more
  // than its limit: in row 11, 0x800C gives 128, an element is 4 + 16 = 20 bytes, and the total is
  // 4 + 4 + 20 x 129.
  const Case cases[] = {
      {1, true, {1, 0x50, 0x01, 0x12, 0x204, 0x03}, 4 + 4 + 4 + 8 + 4 + 12},
      {2, true, {2, 0x2017, 0x805, 0x1409}, 4 + 64 + 8 + 20},
      {3, true, {3, 0x104, 0x102B, 0x6}, 4 + 4 + 4 + 64},
      {5, true, {5, 0x404, 0x404, 0x404, 0x108}, 20},
      {6, true, {6, 0x104, 0x40C, 0x404, 0x404}, 4 + 4 + 4 + 8 * 5},
      {7, true, {7}, 4},
      {10, true, {10, 0x404, 0x80017, 0x400B, 0xA}, 4 + 4 + 4096 + 4 + 64},  // a string at the incoming limit
      {11, true, {11, 0x800C, 0x104, 0x1005}, 4 + 4 + 20 * 129},
      {1, false, {1, 0x404, 0x404, 0x10017}, 4 + 8 + 512},  // a string at the outgoing limit
      {4, false, {4, 0x80C, 0x204, 0x817}, 4 + 4 + 20 * 9},
  };
  for (const Case& c : cases) {
    const MsgRowDesc* row = Row(c.id, c.incoming);
    ASSERT_NE(row, nullptr) << c.id;
    EXPECT_EQ(std::vector<uint32_t>(row->format, row->format + row->words), c.words) << c.id;
    EXPECT_EQ(MsgDefCheckSize(row->format, row->words, MSG_FIELD_LIMIT_TO_CLIENT), c.size) << c.id;
  }
}

// Registered at start-up from a static initialiser (the library is linked
// whole), and the server's view registers from the same rows.
TEST(MsgProtoTable, BothSidesRegister) {
  uint32_t largest = 0;
  MsgChannel* client = MsgChannelAcquire(MSGTEST_CHANNEL, MSG_SIDE_CLIENT, &largest);
  ASSERT_NE(client, nullptr);
  // This is the size of row 10, the largest message the client can receive.
  EXPECT_EQ(largest, 4u + 4 + 4096 + 4 + 64);
  EXPECT_EQ(MsgChannelOutDef(client, 2)->words, 4u);
  EXPECT_NE(MsgChannelHandler(client, 11), nullptr);

  MsgTestProtoRegisterServer(TstRecvTableByHand);
  MsgChannel* server = MsgChannelAcquire(MSGTEST_CHANNEL, MSG_SIDE_SERVER, &largest);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(largest, 4u + 8 + 512);  // the client's largest outgoing message
  // What the client receives the server sends, and the reverse, so the lookup swaps with the
  // direction. The format pointers are compared, not the words, which shows that both sides use
  // the same row data.
  for (uint32_t i = 0; i < g_MsgTestRowCount; ++i) {
    const MsgRowDesc& row = g_MsgTestRows[i];
    if (row.incoming) {
      EXPECT_EQ(MsgChannelOutDef(server, row.id)->format, row.format);
    } else {
      EXPECT_EQ(MsgChannelHandler(server, row.id)->format, row.format);
    }
  }
  // The server channel is given back before its registration is removed, so this test holds no
  // server channel at that point.
  MsgChannelRelease(server);
  MsgTestProtoUnregisterServer();
  MsgChannelRelease(client);
}

// A record laid out as the parser writes it.
struct Record {
  std::vector<uint8_t> bytes;
  explicit Record(uint32_t id) { U32(id); }
  Record& U32(uint32_t v) { return Raw(&v, 4); }
  Record& F32(float v) { return Raw(&v, 4); }
  // Appends without padding, as the slots of a record are packed: after the 4-byte id, a 3-byte
  // field puts the next slot at offset 7.
  Record& Raw(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
  }
  // Writes a fixed slot of max UTF-16 units, zero-filled past the text. The text must be shorter
  // than max, since the copy loop has no bound of its own and the reader needs the terminator.
  // With "seven" and 8, the slot is 16 bytes: 10 of text and 6 of zeros.
  Record& Text(const char16_t* s, size_t max) {
    std::vector<char16_t> slot(max, 0);
    for (size_t i = 0; s[i]; ++i) slot[i] = s[i];
    return Raw(slot.data(), max * 2);
  }
};

template <typename T>
bool Aligned(const T* p) {
  // Tests the address against the type's own alignment; a byte pointer passes anywhere, which is
  // why the overrides below leave out their uint8_t arguments.
  return reinterpret_cast<uintptr_t>(p) % alignof(T) == 0;
}

// Records as the fake does, and checks that every pointer a thunk passes
// can be read as its type: Deliver puts each record one byte off, and the
// odd rows' slots follow an odd-length bytes field.
class AlignedClient : public MsgTestClientRecorder {
 public:
  void TstRecvText(const wchar* a0, const uint8_t* a1, const uint8_t* a2) override {
    EXPECT_TRUE(Aligned(a0));
    // Passing the call on to the recorder keeps it in the list, where Deliver looks for it.
    MsgTestClientRecorder::TstRecvText(a0, a1, a2);
  }
  void TstRecvOdd(const uint8_t* a0, const wchar* a1, const uint32_t* a2, const float* a3, uint32_t a4,
                  const uint32_t* a5, uint32_t a6, const uint16_t* a7, const uint32_t* a8) override {
    EXPECT_TRUE(Aligned(a1) && Aligned(a2) && Aligned(a3) && Aligned(a5) && Aligned(a7) && Aligned(a8));
    MsgTestClientRecorder::TstRecvOdd(a0, a1, a2, a3, a4, a5, a6, a7, a8);
  }
  void TstRecvOddGroup(const uint32_t* a0) override {
    EXPECT_TRUE(Aligned(a0));
    MsgTestClientRecorder::TstRecvOddGroup(a0);
  }
};

struct ThunkFixture : testing::Test {
  void SetUp() override {
    MsgTestClientSet(&fake);
    channel = MsgChannelAcquire(MSGTEST_CHANNEL, MSG_SIDE_CLIENT, nullptr);
    ASSERT_NE(channel, nullptr);
  }
  void TearDown() override {
    // The fake is a member of the fixture, so it must stop being the client before it is
    // destroyed.
    MsgTestClientSet(nullptr);
    MsgChannelRelease(channel);
  }
  // Finds the handler by the id in the first four bytes, runs it on a shifted copy and returns the
  // newest recorded call. It needs a client to be set and a row whose thunk records, or the list
  // has no new last entry. The reference points into the fake's list, so a test that needs a
  // result after another Deliver should copy it.
  const MsgRecordedCall& Deliver(Record& rec) {
    uint32_t id;
    std::memcpy(&id, rec.bytes.data(), 4);
    const MsgHandlerEntry* entry = MsgChannelHandler(channel, id);
    EXPECT_NE(entry, nullptr);
    // Off by one byte: record slots have no alignment.
    std::vector<uint8_t> shifted(rec.bytes.size() + 1);
    std::memcpy(shifted.data() + 1, rec.bytes.data(), rec.bytes.size());
    EXPECT_EQ(entry->handler(shifted.data() + 1, nullptr), 1);
    std::memset(shifted.data(), 0xCC, shifted.size());  // the fake kept no address
    return fake.calls.list.back();
  }
  AlignedClient fake;
  MsgChannel* channel = nullptr;
};

TEST_F(ThunkFixture, PointFloatsAndVectors) {
  Record rec(1);
  rec.U32(0xABCD).F32(1.5f).F32(2.0f).F32(-3.0f).U32(7).F32(4.0f).F32(5.0f).F32(6.0f);
  const MsgRecordedCall& call = Deliver(rec);
  EXPECT_EQ(call.op, "TstRecvPoint");
  ASSERT_EQ(call.args.size(), 4u);
  EXPECT_EQ(call.args[0].u32, 0xABCDu);
  EXPECT_EQ(call.args[1].f, 1.5f);
  uint32_t x, y;
  const float fx = 2.0f, fy = -3.0f;
  std::memcpy(&x, &fx, 4);
  std::memcpy(&y, &fy, 4);
  // The thunk joins the two floats and the word after them into one four-word argument. The last 0
  // is not in the record; the floats are compared by their bits.
  EXPECT_EQ(call.args[2].words, (std::vector<uint32_t>{x, y, 7, 0}));
  EXPECT_EQ(call.args[3].floats, (std::vector<float>{4.0f, 5.0f, 6.0f}));
}

TEST_F(ThunkFixture, TextsBytesAndArraysByValue) {
  Record text(2);
  const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t twenty[20];
  for (int i = 0; i < 20; ++i) twenty[i] = static_cast<uint8_t>(100 + i);
  text.Text(u"thirty-one characters, at most", 32).Raw(eight, 8).Raw(twenty, 20);
  const MsgRecordedCall& t = Deliver(text);
  EXPECT_EQ(t.args[0].text, u"thirty-one characters, at most");
  EXPECT_EQ(t.args[1].bytes, std::vector<uint8_t>(eight, eight + 8));
  EXPECT_EQ(t.args[2].bytes, std::vector<uint8_t>(twenty, twenty + 20));

  Record list(3);
  list.U32(9).U32(3);
  // Three elements are real and the other 13 slots hold filler, which would show up in the
  // recorded bytes if the thunk ignored the count.
  for (uint32_t i = 0; i < 16; ++i) list.U32(i < 3 ? 0x11111111u * (i + 1) : 0xDEADBEEF);
  const MsgRecordedCall& l = Deliver(list);
  EXPECT_EQ(l.op, "TstRecvList");
  EXPECT_EQ(l.args[1].u32, 3u);
  EXPECT_EQ(l.args[2].bytes.size(), 12u);  // the count's elements, not the slot
  EXPECT_EQ(l.args[2].bytes[4], 0x22);

  Record bits(4);
  // The slot is a count followed by eight words, of which two are in use.
  bits.U32(2).U32(0x80000001).U32(0x7F);
  for (int i = 0; i < 6; ++i) bits.U32(0);
  const MsgRecordedCall& b = Deliver(bits);
  EXPECT_EQ(b.args[0].u32, 8u);  // 4 x the count: a byte length
  // The bytes are in little-endian order, so 0x80000001 reads 1, 0, 0, 0x80.
  EXPECT_EQ(b.args[1].bytes, (std::vector<uint8_t>{1, 0, 0, 0x80, 0x7F, 0, 0, 0}));
}

TEST_F(ThunkFixture, RecordsConstantsAndSharedTargets) {
  Record rec(5);
  rec.U32(10).U32(20).U32(30).U32(0xFF);
  const MsgRecordedCall& r = Deliver(rec);
  // The record's second value, 20, travels as its own argument, and a constant 0 takes its place
  // in the array.
  EXPECT_EQ(r.args[0].words, (std::vector<uint32_t>{10, 0, 30, 0xFF}));
  EXPECT_EQ(r.args[1].u32, 20u);

  Record shortForm(8), longForm(9);
  shortForm.U32(1).U32(2);
  longForm.U32(1).U32(2).U32(3);
  // Copied, not bound by reference, because the second Deliver adds to the same list. Rows 8 and 9
  // reach one client method, and the short form, which lacks the third value, passes 0 for it.
  const MsgRecordedCall s = Deliver(shortForm);
  const MsgRecordedCall l = Deliver(longForm);
  EXPECT_EQ(s.op, "TstRecvPair");
  EXPECT_EQ(l.op, "TstRecvPair");
  EXPECT_EQ(s.args[2].u32, 0u);
  EXPECT_EQ(l.args[2].u32, 3u);

  Record run(12);
  run.U32(0xA).U32(1).U32(2).U32(3).U32(0xFF).Text(u"seven", 8);
  const MsgRecordedCall& u = Deliver(run);
  EXPECT_EQ(u.args[1].words, (std::vector<uint32_t>{1, 2, 3, 0xFF}));  // the run as the record holds it
  // The 7 is a constant of the row: the record holds 3 after 1 and 2.
  EXPECT_EQ(u.args[2].words, (std::vector<uint32_t>{1, 2, 7}));
  EXPECT_EQ(u.args[3].text, u"seven");

  Record empty(7);
  EXPECT_TRUE(Deliver(empty).args.empty());
}

TEST_F(ThunkFixture, SlotsAtOddOffsetsReachTheClientAligned) {
  Record odd(13);
  const uint8_t three[3] = {7, 8, 9};
  odd.Raw(three, 3).Text(u"odd", 8).U32(0x01020304).U32(0x05060708).F32(1.5f).F32(-2.0f).F32(3.0f).U32(2);
  for (uint32_t i = 0; i < 4; ++i) odd.U32(i < 2 ? 0xA0A0A0A0u + i : 0);
  odd.U32(3);
  // The count before this slot is 3, so the fourth half is unused and the client gets 6 bytes, not
  // 8.
  const uint16_t halves[4] = {0x1111, 0x2222, 0x3333, 0};
  odd.Raw(halves, sizeof(halves));
  const MsgRecordedCall& c = Deliver(odd);
  EXPECT_EQ(c.op, "TstRecvOdd");
  ASSERT_EQ(c.args.size(), 9u);
  EXPECT_EQ(c.args[0].bytes, std::vector<uint8_t>(three, three + 3));
  EXPECT_EQ(c.args[1].text, u"odd");
  EXPECT_EQ(c.args[2].words, (std::vector<uint32_t>{0x01020304, 0x05060708}));
  EXPECT_EQ(c.args[3].floats, (std::vector<float>{1.5f, -2.0f, 3.0f}));
  EXPECT_EQ(c.args[5].bytes.size(), 8u);
  EXPECT_EQ(c.args[5].bytes[4], 0xA1);
  EXPECT_EQ(c.args[7].bytes, (std::vector<uint8_t>{0x11, 0x11, 0x22, 0x22, 0x33, 0x33}));
  // A one-word array made from the first word of the pair already passed as the third argument.
  EXPECT_EQ(c.args[8].words, (std::vector<uint32_t>{0x01020304}));

  Record group(14);
  const uint8_t one = 5;
  group.Raw(&one, 1).U32(2).U32(10).U32(11).U32(20).U32(21);
  const MsgRecordedCall& g = Deliver(group);
  // The group arrives as one array, with its count first and then two words for each element; the
  // leading byte 5 is not part of it.
  EXPECT_EQ(g.args[0].words, (std::vector<uint32_t>{2, 10, 11, 20, 21}));
}

TEST_F(ThunkFixture, NoClientDropsTheMessage) {
  MsgTestClientSet(nullptr);
  Record rec(8);
  rec.U32(1).U32(2);
  // Calls the handler directly, since Deliver would read the last entry of an empty list. The
  // handler still returns 1 without a client.
  EXPECT_EQ(MsgChannelHandler(channel, 8)->handler(rec.bytes.data(), nullptr), 1);
  EXPECT_TRUE(fake.calls.list.empty());
}

// Random in-range messages of every row with a thunk: the thunk and the fake
// read only the record (AddressSanitizer watches the exact-size buffer) and
// keep each text and array within its bounds.
TEST_F(ThunkFixture, RandomInRangeMessagesOfEveryRow) {
  // The fixed seed makes each run use the same messages, so a failure can be repeated.
  std::mt19937 rng(34);
  for (uint32_t i = 0; i < g_MsgTestRowCount; ++i) {
    const MsgRowDesc& row = g_MsgTestRows[i];
    // The client channel has handlers for incoming rows; outgoing ones have no thunk here.
    if (!row.incoming) continue;
    const MsgHandlerEntry* entry = MsgChannelHandler(channel, row.id);
    ASSERT_NE(entry, nullptr);
    for (int n = 0; n < 50; ++n) {
      std::vector<uint8_t> rec = MsgRandomRecord(row.format, row.words, rng);
      ASSERT_LE(rec.size(), MsgDefCheckSize(row.format, row.words, MSG_FIELD_LIMIT_TO_CLIENT)) << row.id;
      const size_t before = fake.calls.list.size();
      EXPECT_EQ(entry->handler(rec.data(), nullptr), 1);
      // The handlers written by hand are held to the size limit and the return value, but they add
      // no call to check.
      if (entry->handler == TstRecvGroupByHand || entry->handler == TstRecvTableByHand) continue;
      ASSERT_EQ(fake.calls.list.size(), before + 1) << row.id;
      for (const MsgRecordedArg& arg : fake.calls.list.back().args) {
        // The longest text slot is 4096 bytes, or 2048 units with the terminator, so a text has at
        // most 2047.
        EXPECT_LT(arg.text.size(), 2048u);
        EXPECT_LE(arg.bytes.size(), 64u);
      }
    }
  }
}

}  // namespace
