// Field codes, registration checks and the channel registry.
#include "Net/Msg/MsgApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A field code is one word: the type sits in bits 0 to 3, the nibble in bits 4 to 7 and the
// parameter from bit 8 up. F(MSG_FIELD_STRING, 1, 32) is 32 x 256 + 1 x 16 + 7, the 0x2017
// expected below.
constexpr uint32_t F(uint32_t type, uint32_t nibble, uint32_t param) { return MsgFieldCode(type, nibble, param); }
constexpr uint32_t kInt4 = F(MSG_FIELD_INT, 0, 4);
constexpr uint32_t kStr32 = F(MSG_FIELD_STRING, 1, 32);
constexpr uint32_t kArray = F(MSG_FIELD_ARRAY, 0, 0);

int Handler(void*, void*) { return 1; }

TEST(MsgFieldCode, ValuesAndSizes) {
  EXPECT_EQ(F(MSG_FIELD_INT, 0, 4), 0x404u);
  EXPECT_EQ(F(MSG_FIELD_STRING, 1, 32), 0x2017u);
  EXPECT_EQ(F(MSG_FIELD_DWORD, 1, 0), 0x10u);
  EXPECT_EQ(F(MSG_FIELD_VEC2, 1, 0), 0x12u);
  EXPECT_EQ(F(MSG_FIELD_COUNT, 2, 16), 0x102Bu);

  // The size is that of the unpacked record and starts with 4 bytes for the message id. A string
  // maximum of 32 takes 64 bytes, byte fields take their exact length with no padding, and a count
  // takes 4 bytes followed by maximum x (1 << nibble): 16 x 4 for nibble 2, 5 x 1 for nibble 0.
  struct Case {
    std::vector<uint32_t> format;
    uint32_t size;
  };
  // A group has room for one element more than its maximum, so GROUP 4 over two integers counts 5
  // x 8 bytes and GROUP 1 over one integer counts 2 x 4.
  const Case cases[] = {
      {{7}, 4},
      {{7, F(MSG_FIELD_GROUP, 0, 4), kInt4, kInt4}, 48},  // 4 + 4 + 8 x 5
      {{7, F(0, 1, 0), F(1, 0, 0), F(2, 1, 0), F(3, 0, 0)}, 4 + 4 + 4 + 8 + 12},
      {{7, kStr32, F(MSG_FIELD_BYTES, 0, 20), F(MSG_FIELD_BYTES_ALT, 0, 3)}, 4 + 64 + 20 + 3},
      {{7, F(MSG_FIELD_COUNT, 2, 16), kArray, F(MSG_FIELD_COUNT, 0, 5), F(MSG_FIELD_ARRAY_ALT, 0, 0)}, 4 + 4 + 64 + 4 + 5},
      {{7, kInt4, F(MSG_FIELD_GROUP, 0, 1), F(MSG_FIELD_INT_ALT, 0, 1)}, 4 + 4 + 4 + 4 * 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MsgDefCheckSize(c.format.data(), static_cast<uint32_t>(c.format.size()), 512), c.size) << c.format.size();
}

// Each row breaks one rule; registering it is fatal.
TEST(MsgChannelRegister, RefusesBrokenDefinitions) {
  enum Dir { kOut, kIn };
  struct Case {
    const char* what;
    uint32_t channel;
    uint32_t side;
    Dir dir;
    std::vector<uint32_t> format;
    const char* message;
  };
  // The two size rows go over by little. 4 + 4096 + 4096 + 4 is 8200, and the group row needs 4 +
  // 4 + 129 x 64 = 8264, because the spare element is counted as well.
  const std::vector<Case> cases = {
      {"odd string maximum", 0x1000, 0, kOut, {1, F(MSG_FIELD_STRING, 1, 31)}, "string maximum"},
      {"string nibble 0", 0x1001, 0, kOut, {1, F(MSG_FIELD_STRING, 0, 32)}, "string maximum"},
      {"count then int", 0x1002, 0, kOut, {1, F(MSG_FIELD_COUNT, 2, 4), kInt4}, "count not followed"},
      {"count last", 0x1003, 0, kOut, {1, kInt4, F(MSG_FIELD_COUNT, 2, 4)}, "count as the last"},
      {"array without count", 0x1004, 0, kOut, {1, kArray}, "array without a count"},
      {"two counts in a row", 0x1005, 0, kOut, {1, F(MSG_FIELD_COUNT, 0, 4), F(MSG_FIELD_COUNT, 0, 4), kArray},
       "count not followed"},
      {"int width 5", 0x1006, 0, kOut, {1, F(MSG_FIELD_INT, 0, 5)}, "integer width"},
      {"int width 0", 0x1006, 0, kOut, {1, F(MSG_FIELD_INT_ALT, 0, 0)}, "integer width"},
      {"600 bytes to the server", 0x1007, 0, kOut, {1, F(MSG_FIELD_BYTES, 0, 600)}, "byte count"},
      {"600 bytes into a server's view", 0x1007, 1, kIn, {1, F(MSG_FIELD_BYTES_ALT, 0, 600)}, "byte count"},
      {"count over the limit", 0x1008, 0, kOut, {1, F(MSG_FIELD_COUNT, 2, 129), kArray}, "count maximum"},
      {"type 13", 0x1009, 0, kIn, {1, 13}, "type above 12"},
      {"two groups", 0x100A, 0, kIn, {1, F(MSG_FIELD_GROUP, 0, 2), kInt4, F(MSG_FIELD_GROUP, 0, 2), kInt4},
       "second group"},
      {"group of 129", 0x100B, 0, kIn, {1, F(MSG_FIELD_GROUP, 0, 129), kInt4}, "group maximum"},
      {"empty group", 0x100C, 0, kIn, {1, kInt4, F(MSG_FIELD_GROUP, 0, 4)}, "empty group"},
      {"over 8192 bytes", 0x100D, 0, kIn, {1, F(MSG_FIELD_BYTES, 0, 4096), F(MSG_FIELD_BYTES, 0, 4096), kInt4},
       "over 8192"},
      {"group over 8192 bytes", 0x100E, 0, kIn, {1, F(MSG_FIELD_GROUP, 0, 128), F(MSG_FIELD_BYTES, 0, 64)},
       "over 8192"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MsgFormatEntry out{c.format.data(), static_cast<uint32_t>(c.format.size())};
    // The incoming row carries a real handler, so a refusal must come from the format and not from
    // the check for a missing handler. The message text then tells which rule fired.
    const MsgHandlerEntry in{c.format.data(), static_cast<uint32_t>(c.format.size()), Handler};
    if (c.dir == kOut)
      EXPECT_XQ_ASSERT(MsgChannelRegister(c.channel, c.side, &out, 1, nullptr, 0), c.message);
    else
      EXPECT_XQ_ASSERT(MsgChannelRegister(c.channel, c.side, nullptr, 0, &in, 1), c.message);
    // Some rows share a channel and side, such as the two integer widths on 0x1006, so whatever a
    // refused registration left must go before the next row. Unregistering where nothing is
    // registered has no effect.
    MsgChannelUnregister(c.channel, c.side);
  }
}

// The same 600-byte field that the table above sees refused is accepted here, either because it
// travels from server to client or because bit 7 of the channel is set: 0x1090 has it, 0x1010 does
// not.
TEST(MsgChannelRegister, FieldLimitsByDirectionSideAndChannelBit7) {
  const uint32_t big[] = {2, F(MSG_FIELD_BYTES, 0, 600)};
  const MsgFormatEntry out{big, 2};
  const MsgHandlerEntry in{big, 2, Handler};
  struct Case {
    uint32_t channel, side;
    bool outgoing;
  };
  const Case accepted[] = {
      {0x1010, 0, false},  // server to client
      {0x1090, 0, true},   // bit 7 lifts the client-to-server limit
      {0x1011, 1, true},   // the server's view sends to the client
      {0x1091, 1, false},
  };
  for (const Case& c : accepted) {
    // The bool doubles as the row count: true passes one outgoing row and no incoming ones, false
    // the reverse.
    MsgChannelRegister(c.channel, c.side, c.outgoing ? &out : nullptr, c.outgoing, c.outgoing ? nullptr : &in,
                       !c.outgoing);
    uint32_t largest = 0;
    MsgChannel* channel = MsgChannelAcquire(c.channel, c.side, &largest);
    ASSERT_NE(channel, nullptr);
    // The largest size covers incoming records alone, 4 for the id + 600 here. A channel with
    // outgoing rows only reports 0.
    EXPECT_EQ(largest, c.outgoing ? 0u : 604u);
    MsgChannelRelease(channel);
    MsgChannelUnregister(c.channel, c.side);
  }
}

TEST(MsgChannelRegister, RowsAndLookups) {
  const uint32_t f3[] = {3, kInt4};
  const uint32_t f5[] = {5, kStr32};
  const uint32_t f1[] = {1};
  // The ids are given out of order and with a gap at 2, so the lookups below show that a row is
  // found by its id and not by its position.
  const MsgFormatEntry out[] = {{f3, 2}, {f1, 1}};
  const MsgHandlerEntry in[] = {{f5, 2, Handler}};
  MsgChannelRegister(0x1020, 0, out, 2, in, 1);
  uint32_t largest = 0;
  MsgChannel* channel = MsgChannelAcquire(0x1020, 0, &largest);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(largest, 68u);
  // This compares pointers, not contents: the channel refers to the caller's format array, which
  // therefore has to outlive the registration.
  EXPECT_EQ(MsgChannelOutDef(channel, 3)->format, f3);
  EXPECT_EQ(MsgChannelOutDef(channel, 1)->words, 1u);
  // A missing id is treated differently by direction. Sending an undefined message is a
  // programming error and fatal, both in the gap and past the highest id, while an incoming id
  // comes from the peer, so the handler lookup returns null.
  EXPECT_XQ_ASSERT(MsgChannelOutDef(channel, 2), "no outgoing definition");
  EXPECT_XQ_ASSERT(MsgChannelOutDef(channel, 4), "no outgoing definition");
  EXPECT_EQ(MsgChannelHandler(channel, 5)->handler, Handler);
  EXPECT_EQ(MsgChannelHandler(channel, 4), nullptr);
  EXPECT_EQ(MsgChannelHandler(channel, 6), nullptr);
  EXPECT_EQ(MsgChannelAcquire(0x1020, 1, nullptr), nullptr);  // the other side is another channel
  // This reference has to go before the registrations on 0x1020 below, since extending a channel
  // is fatal while a connection holds it.
  MsgChannelRelease(channel);

  // Rows without a format or a handler.
  const MsgFormatEntry noWords[] = {{f3, 0}};
  const MsgHandlerEntry noHandler[] = {{f3, 2, nullptr}};
  EXPECT_XQ_ASSERT(MsgChannelRegister(0x1021, 0, noWords, 1, nullptr, 0), "without a format");
  EXPECT_XQ_ASSERT(MsgChannelRegister(0x1021, 0, nullptr, 0, noHandler, 1), "without a handler");
  MsgChannelUnregister(0x1021, 0);

  // A second module's table with an id already taken; another id still goes in.
  const uint32_t other3[] = {3, kInt4, kInt4};
  const MsgFormatEntry dup[] = {{other3, 3}};
  EXPECT_XQ_ASSERT(MsgChannelRegister(0x1020, 0, dup, 1, nullptr, 0), "registered twice");
  const uint32_t f9[] = {9, kInt4};
  const MsgFormatEntry more[] = {{f9, 2}};
  MsgChannelRegister(0x1020, 0, more, 1, nullptr, 0);
  channel = MsgChannelAcquire(0x1020, 0, nullptr);
  // The refused table must leave the first definition of id 3 in place, and the later table must
  // add id 9 beside it.
  EXPECT_EQ(MsgChannelOutDef(channel, 3)->format, f3);
  EXPECT_EQ(MsgChannelOutDef(channel, 9)->format, f9);

  // While a connection holds the channel, it may not be extended.
  EXPECT_XQ_ASSERT(MsgChannelRegister(0x1020, 0, more, 1, nullptr, 0), "a connection holds");
  MsgChannelRelease(channel);
  MsgChannelUnregister(0x1020, 0);
}

TEST(MsgChannelRefs, AcquireReleaseUnregisterInEveryOrder) {
  const uint32_t f1[] = {1, kInt4};
  const MsgHandlerEntry in[] = {{f1, 2, Handler}};
  constexpr uint32_t kId = 0x1030;

  // Release before unregister: the registry's reference keeps the channel.
  MsgChannelRegister(kId, 0, nullptr, 0, in, 1);
  MsgChannel* a = MsgChannelAcquire(kId, 0, nullptr);
  MsgChannel* b = MsgChannelAcquire(kId, 0, nullptr);
  ASSERT_EQ(a, b);
  // Three references: one held by the registry since registration and one for each of the two
  // acquires, which return the same object.
  EXPECT_EQ(MsgChannelRefCount(a), 3);
  MsgChannelRelease(a);
  MsgChannelRelease(b);
  EXPECT_EQ(MsgChannelRefCount(a), 1);
  // With both acquires paid back, the one reference left belongs to the registry. A further
  // release must be refused before it changes the count, or the unregister below would work on a
  // freed channel.
  EXPECT_XQ_ASSERT(MsgChannelRelease(a), "below zero");
  EXPECT_EQ(MsgChannelRefCount(a), 1);
  MsgChannelUnregister(kId, 0);
  EXPECT_EQ(MsgChannelAcquire(kId, 0, nullptr), nullptr);

  // Unregister first: the last release frees the channel (AddressSanitizer
  // watches the rest), and a new registration makes a new channel.
  MsgChannelRegister(kId, 0, nullptr, 0, in, 1);
  MsgChannel* held = MsgChannelAcquire(kId, 0, nullptr);
  MsgChannelUnregister(kId, 0);
  EXPECT_EQ(MsgChannelAcquire(kId, 0, nullptr), nullptr);
  // Unregistering gave up the registry's reference and took the channel out of the lookup, so the
  // holder's own reference is the one left.
  EXPECT_EQ(MsgChannelRefCount(held), 1);
  EXPECT_EQ(MsgChannelHandler(held, 1)->handler, Handler);  // still usable while held
  MsgChannelRegister(kId, 0, nullptr, 0, in, 1);             // no clash with the unlinked one
  MsgChannelRelease(held);
  MsgChannelUnregister(kId, 0);
  MsgChannelUnregister(kId, 0);  // nothing left: no effect
}

}  // namespace
