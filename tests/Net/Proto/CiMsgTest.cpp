// The cinematic protocol block (its rows reach the cinematic client, the
// recording fake in slot 12; message 105 reaches the server) and the
// command descriptors the script reader follows.
#include "CiProto.h"
#include "CiProtoFake.h"
#include "support/proto/GameMsgRig.h"
#include "Net/Proto/CiCommandApi.h"
#include "Net/Proto/CiMsgApi.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

using namespace gamemsg;

const RowTable kCi = {g_CiRows, g_CiRowCount};

class CiMsgTest : public ClientMsgTest<CiClient, CiClientRecorder, CiClientGet, CiClientSet> {
 protected:
  CiMsgTest() : ClientMsgTest(kCi) {}
};

// One word means the id alone. The comparison runs both ways: the four ids listed must have no
// fields, and every other row must have some.
TEST(CiMsgTable, IdsAndFormatsWithoutFields) {
  EXPECT_EQ(kCi.InOrder(true), Range(256, 263));
  EXPECT_EQ(kCi.InOrder(false), std::vector<uint32_t>{105});
  const std::set<uint32_t> bare = {256, 261, 263, 105};
  for (uint32_t i = 0; i < g_CiRowCount; ++i)
    EXPECT_EQ(g_CiRows[i].words == 1, bare.count(g_CiRows[i].id) == 1) << g_CiRows[i].id;
}

TEST_F(CiMsgTest, EveryIncomingIdReachesItsOperation) {
  // The operations here are named after the message id, so the expected name is built from it,
  // without a map of exceptions.
  EveryIncomingRowReaches(145, [](const MsgRowDesc& row) -> std::string {
    return "CiCliRecvMsg" + std::to_string(row.id);
  });
}

// Builds message 262: the id, a byte count, then the bytes in a room of 1024. The record has its
// full 4 + 4 + 1024 bytes even for an empty piece, so the count alone tells how many are meant.
// The caller must pass no more than 1024 bytes.
std::vector<uint8_t> Piece(const std::vector<uint8_t>& bytes) {
  Rec r(262);
  r.W(uint32_t(bytes.size())).B(bytes);
  return r.Pad(4 + 4 + 1024).b;
}

TEST_F(CiMsgTest, HandlersPassTheirFields) {
  // The text of 260 has 79 characters for a slot of 80. The three-byte piece has a zero in the
  // middle, which shows that a piece is passed on by its count and does not end at a zero byte.
  // The empty piece still makes a call, with a count of 0.
  RunInCases({
      {"256", Rec(256).b, "CiCliRecvMsg256", {}},
      {"257", Rec(257).W(Wide(1)).W(Wide(2)).b, "CiCliRecvMsg257", {U(Kept(1, 1)), U(Kept(2, 1))}},
      {"258", Rec(258).W(Wide(1)).b, "CiCliRecvMsg258", {U(Kept(1, 1))}},
      {"259", Rec(259).W(Wide(1)).b, "CiCliRecvMsg259", {U(Kept(1, 1))}},
      {"260", Rec(260).W(Wide(1)).W(Wide(2)).T(std::u16string(79, u'c'), 80).b, "CiCliRecvMsg260",
       {U(Kept(1, 4)), U(Kept(2, 2)), Tx(std::u16string(79, u'c'))}},
      {"261", Rec(261).b, "CiCliRecvMsg261", {}},
      {"262, an empty piece ends the script", Piece({}), "CiCliRecvMsg262", {U(0), Bs({})}},
      {"262 with three bytes", Piece({9, 0, 8}), "CiCliRecvMsg262", {U(3), Bs({9, 0, 8})}},
      {"263", Rec(263).b, "CiCliRecvMsg263", {}},
  });
}

// A script of 2,500 bytes arrives whole in pieces of 1,024, 1,024 and 452
// bytes and an empty piece.
TEST_F(CiMsgTest, ScriptInPieces) {
  std::vector<uint8_t> script(2500);
  // The values run through the whole byte range, zero included (index 73 gives 512, stored as 0),
  // so the script can't pass as a text that stops early.
  for (size_t i = 0; i < script.size(); ++i) script[i] = uint8_t(i * 7 + 1);
  // The last step starts at 2048 and is cut at the script's end, 2500, which leaves 452 bytes.
  for (size_t at = 0; at < script.size(); at += 1024)
    Deliver(Piece({script.begin() + long(at), script.begin() + long(std::min(at + 1024, script.size()))}));
  Deliver(Piece({}));
  const std::vector<MsgRecordedCall> calls = TakeCalls();
  ASSERT_EQ(calls.size(), 4u);
  std::vector<uint8_t> joined;
  std::vector<uint32_t> counts;
  for (const MsgRecordedCall& c : calls) {
    // The count argument is kept apart from the recorded bytes, so a wrong count shows even when
    // the joined bytes are right.
    counts.push_back(c.args[0].u32);
    joined.insert(joined.end(), c.args[1].bytes.begin(), c.args[1].bytes.end());
  }
  EXPECT_EQ(counts, (std::vector<uint32_t>{1024, 1024, 452, 0}));
  EXPECT_EQ(joined, script);
}

TEST_F(CiMsgTest, SendsMessage105) {
  EXPECT_EQ(CiSendMsg105(), 1);
  // Sent hands over what has gone out so far, so the check at the end sees only what came after
  // this call.
  const std::vector<std::vector<uint8_t>> got = Sent();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], Rec(105).b);
  GcGameTestSetConnection(nullptr);
  EXPECT_EQ(CiSendMsg105(), 0);
  GcGameTestSetConnection(client);
  EXPECT_TRUE(Sent().empty());
}

// ---- Command descriptors --------------------------------------------------------------------

// The bytes of each command's own values in the script (0: a text), as the
// script reader's command table lists them; commands 8 and 9 begin with the
// command byte alone, every other with the command byte, the extra byte,
// track and time.
const std::map<uint32_t, std::vector<uint32_t>> kOperandBytes = {
    {1, {4}},        {8, {1, 4, 4, 4}}, {9, {1, 4, 4}},    {10, {2}},       {11, {2}},       {12, {2, 1}},
    {13, {1, 1, 2}}, {14, {4, 1}},      {15, {4, 4, 1}},   {16, {4, 1}},    {17, {4, 4, 1}}, {18, {4, 1}},
    {19, {4, 4, 1}}, {20, {2, 2, 2}},   {21, {1, 4}},      {22, {1, 1, 4}}, {23, {2, 2, 1, 1}}, {24, {1}},
    {25, {1, 1}},    {26, {1}},         {27, {4}},         {28, {}},        {29, {1, 1}},    {30, {1, 1}},
    {31, {1, 1, 1}}, {32, {1}},         {33, {1}},         {34, {0, 1}},    {37, {4, 1, 2}}, {40, {4, 0}},
    {41, {4, 0, 0}}, {44, {4, 1}},      {50, {4, 4}},      {51, {4, 4}},    {52, {4, 4, 4}}, {53, {4, 4, 4}},
    {54, {4}},       {55, {4, 4}},      {56, {4, 4}},      {57, {4, 4, 1}}, {58, {4, 4}},    {76, {0, 0, 2}},
    {82, {2}},       {83, {1}},         {84, {1, 1}},      {85, {2}},       {86, {1, 1, 1}}, {89, {1}},
    {90, {1}},
};

// Turns an encoding into the widths used in kOperandBytes. Both four-byte encodings give 4, so
// this can't tell them apart; FieldsAndSharing does. An unknown encoding gives 99, a width no
// command lists, so it fails the comparison.
uint32_t Bytes(uint32_t encoding) {
  switch (encoding) {
    case CI_ENC_U8: return 1;
    case CI_ENC_U16: return 2;
    case CI_ENC_U32:
    case CI_ENC_U32B: return 4;
    case CI_ENC_TEXT: return 0;
  }
  return 99;
}

TEST(CiCommandTable, DescriptorsMatchTheScriptCommands) {
  // Entries are index, field and encoding. The standard prefix fills fields 0, 23, 1 and 2 for the
  // command byte, extra byte, track and time; commands 8 and 9 have the first entry alone.
  const std::vector<CiCommandEntry> standard = {{0, 0, 0}, {23, 23, 0}, {1, 1, 0}, {2, 2, 2}};
  const std::vector<CiCommandEntry> byteOnly = {{0, 0, 0}};
  auto same = [](const CiCommandEntry& a, const CiCommandEntry& b) {
    return a.index == b.index && a.field == b.field && a.encoding == b.encoding;
  };
  for (uint32_t n = 0; n < CI_COMMAND_COUNT; ++n) {
    SCOPED_TRACE("command " + std::to_string(n));
    const CiCommandEntry* d = CiCommandGet(n);
    EXPECT_EQ(d, CiCommandTable[n]);
    const auto want = kOperandBytes.find(n);
    // A command that kOperandBytes doesn't list must have no descriptor, so a new command has to
    // be entered in both places.
    if (want == kOperandBytes.end()) {
      EXPECT_EQ(d, nullptr);
      continue;
    }
    ASSERT_NE(d, nullptr);
    const std::vector<CiCommandEntry>& prefix = n == 8 || n == 9 ? byteOnly : standard;
    for (size_t i = 0; i < prefix.size(); ++i) EXPECT_TRUE(same(d[i], prefix[i])) << "prefix entry " << i;
    std::vector<uint32_t> bytes;
    size_t i = prefix.size();
    // The limit of 16 entries keeps a descriptor without an end entry from being followed on and
    // on; the assertion after the loop reports it.
    for (; i < 16 && d[i].field != CI_FIELD_END; ++i) {
      // A command's own values are numbered from 3 whatever its prefix: entry 4 after the standard
      // one and entry 1 after the short one both have index 3.
      EXPECT_EQ(d[i].index, 3 + i - prefix.size());
      bytes.push_back(Bytes(d[i].encoding));
    }
    ASSERT_LT(i, 16u) << "no end entry";
    EXPECT_TRUE(same(d[i], {24, 24, 5}));
    EXPECT_EQ(bytes, want->second);
  }
  std::set<uint32_t> none;
  for (uint32_t n = 0; n < CI_COMMAND_COUNT; ++n)
    if (!CiCommandGet(n)) none.insert(n);
  // The 49 commands of kOperandBytes and these 46 make 95, so 95 is the first number past the
  // table. It and the larger ones below must give null and not read beyond the end.
  EXPECT_EQ(none.size(), 46u);
  for (uint32_t n : {95u, 255u, 0xFFFFFFFFu}) EXPECT_EQ(CiCommandGet(n), nullptr) << n;
}

// The fields each value fills, the commands that share one descriptor, and
// the sounds whose file is the second encoding of four bytes.
TEST(CiCommandTable, FieldsAndSharing) {
  // Lists the fields in entry order, prefix included. The command must have a descriptor, and that
  // descriptor an end entry, since nothing else stops the loop.
  auto fields = [](uint32_t n) {
    std::vector<uint32_t> f;
    for (const CiCommandEntry* e = CiCommandGet(n); e->field != CI_FIELD_END; ++e) f.push_back(e->field);
    return f;
  };
  EXPECT_EQ(fields(28), (std::vector<uint32_t>{0, 23, 1, 2}));
  EXPECT_EQ(fields(8), (std::vector<uint32_t>{0, 19, 20, 21, 22}));
  EXPECT_EQ(fields(9), (std::vector<uint32_t>{0, 19, 20, 21}));
  EXPECT_EQ(fields(23), (std::vector<uint32_t>{0, 23, 1, 2, 7, 8, 9, 10}));
  EXPECT_EQ(fields(24), (std::vector<uint32_t>{0, 23, 1, 2, 10}));
  EXPECT_EQ(fields(25), (std::vector<uint32_t>{0, 23, 1, 2, 11, 12}));
  EXPECT_EQ(fields(26), (std::vector<uint32_t>{0, 23, 1, 2, 12}));
  EXPECT_EQ(fields(29), (std::vector<uint32_t>{0, 23, 1, 2, 14, 13}));
  EXPECT_EQ(fields(31), (std::vector<uint32_t>{0, 23, 1, 2, 14, 13, 15}));
  EXPECT_EQ(fields(32), (std::vector<uint32_t>{0, 23, 1, 2, 13}));
  EXPECT_EQ(fields(33), (std::vector<uint32_t>{0, 23, 1, 2, 14}));
  EXPECT_EQ(fields(41), (std::vector<uint32_t>{0, 23, 1, 2, 16, 17, 18}));

  const std::vector<std::vector<uint32_t>> shared = {
      {1, 27, 54}, {10, 11, 82, 85}, {14, 16, 18}, {15, 17, 19}, {29, 30}, {50, 51, 55, 56, 58}, {52, 53}, {83, 89, 90}};
  // Commands that share a descriptor return the same pointer, so the address is the key. Equal
  // contents at two addresses would count as two.
  std::map<const CiCommandEntry*, std::vector<uint32_t>> byDesc;
  for (uint32_t n = 0; n < CI_COMMAND_COUNT; ++n)
    if (CiCommandGet(n)) byDesc[CiCommandGet(n)].push_back(n);
  std::vector<std::vector<uint32_t>> groups;
  for (const auto& [desc, commands] : byDesc)
    if (commands.size() > 1) groups.push_back(commands);
  // The map is ordered by address, which can differ from build to build, so the groups are sorted
  // before comparing. Inside a group the commands already ascend.
  std::sort(groups.begin(), groups.end());
  EXPECT_EQ(groups, shared);
  // The 8 groups cover 25 of the 49 commands; the other 24 have their own descriptor, and 24 + 8 =
  // 32.
  EXPECT_EQ(byDesc.size(), 32u);

  // Entry 4 is the first value after the standard prefix. For 14, 16 and 18 it is the file; 15, 17
  // and 19 have another four-byte value there, which moves the file to entry 5.
  for (uint32_t n : {14u, 16u, 18u}) EXPECT_EQ(CiCommandGet(n)[4].encoding, CI_ENC_U32B) << n;
  for (uint32_t n : {15u, 17u, 19u}) {
    EXPECT_EQ(CiCommandGet(n)[4].encoding, CI_ENC_U32) << n;
    EXPECT_EQ(CiCommandGet(n)[5].encoding, CI_ENC_U32B) << n;
  }
}

}  // namespace
