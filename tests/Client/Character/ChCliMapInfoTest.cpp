// The character client's map information: the band-coded map-cell grid (its
// decoder on byte buffers, its download through messages 139 and 138), the
// cells message 140 uncovers, markers, the waypoint, compass notices, the
// progress sets, location tags and sounds at map points, through the
// world-state kit.
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Base/rtl/FileApi.h"
#include "Engine/Sound/SndCacheApi.h"
#include "support/FuzzSeeds.h"
#include "support/TestAssert.h"
#include "support/worldstate/ChCliKit.h"
#include "support/worldstate/WsSeeds.h"

#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using MapFields = std::vector<LoopbackFieldValue>;

std::string MapFloat(float f) { return std::to_string(std::bit_cast<uint32_t>(f)); }

// Writes bytes in the form the kit reads for byte fields: two lower-case digits each, high half
// first, so {2, 0, 0, 255} becomes "hex:020000ff".
std::string MapHex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s = "hex:";
  for (uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// Puts the low byte of each word first, the order of the message's bytes: 0xFFFE0003 becomes
// "hex:0300feff".
std::string MapHexWords(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> (8 * i)));
  return MapHex(bytes);
}

// The set bits of a bit array, as [first, last] ranges.
using MapRanges = std::vector<std::pair<uint32_t, uint32_t>>;
// Bit k is bit k % 32 of word k / 32, counted from the lowest. A range grows while the next set
// bit follows directly, also across a word's border: the words {0x80000000, 1} give the one range
// {31, 32}.
MapRanges MapSetRanges(const uint32_t* words, uint32_t count) {
  MapRanges out;
  for (uint32_t k = 0; k < count * 32; ++k) {
    if (!(words[k / 32] >> (k % 32) & 1)) continue;
    if (!out.empty() && out.back().second + 1 == k)
      out.back().second = k;
    else
      out.push_back({k, k});
  }
  return out;
}

// Two bands, each its length 2 and the runs 0 and 255: bits 0 to 255 of each set.
const std::vector<uint8_t> kMapTwoBands = {2, 0, 0, 255, 2, 0, 0, 255};

class ChCliMapInfoTest : public ChCliKit {
 public:
  // The size is the number of coded bytes that the 138 messages will bring, not the number of
  // cells.
  void Begin(uint32_t width, uint32_t height, uint32_t size) {
    Send(139, {{1, std::to_string(width)}, {2, std::to_string(height)}, {3, std::to_string(size)}});
  }
  void Data(const std::vector<uint8_t>& bytes) { Send(138, {{2, MapHex(bytes)}}); }
  MapRanges GridRanges() {
    const ChCliBits bits = ChCliGetMapCellBits();
    return MapSetRanges(bits.words, bits.count);
  }
  // The numbers of the changed markers in the order of their events. Events dropped by Take are no
  // longer among them.
  std::vector<uint32_t> MarkerEvents() {
    std::vector<uint32_t> out;
    for (const GameEvtKept* e : events.Of<GameEvtCharMarkerChanged>()) out.push_back(e->Value());
    return out;
  }
};

TEST(ChCliGridDecodeTest, BandsOfRunsBecomeBits) {
  struct Case {
    const char* name;
    uint32_t width, height;
    std::vector<uint8_t> bytes;
    MapRanges set;
  };
  // A band covers 16 rows and starts with a two-byte length, low byte first. In the second case
  // 255 + 255 + 10 gives 520 clear cells, then 23 + 1 set ones, 520 to 543. In the third the last
  // run covers 33 to 64, but bit 64 alone does not fill its word, so the set stops at 63. In the
  // sixth a band is 512 cells: the run of 766 ends there, and the next band starts anew at 512.
  const std::vector<Case> cases = {
      {"two bands of 0 then 255 + 1 set", 64, 32, kMapTwoBands, {{0, 255}, {1024, 1279}}},
      {"255, 255, 10 is one run of 520", 64, 16, {4, 0, 255, 255, 10, 23}, {{520, 543}}},
      {"every run after the first is one longer", 64, 16, {4, 0, 0, 31, 0, 31}, {{0, 31}, {33, 63}}},
      {"a run ending inside a word leaves it unstored", 64, 16, {2, 0, 0, 9}, {}},
      {"a band length past the buffer is cut", 64, 16, {100, 0, 0, 63}, {{0, 63}}},
      {"a run stops at its band's end", 32, 32, {4, 0, 0, 255, 255, 255, 2, 0, 1, 30}, {{0, 511}, {513, 543}}},
      {"bands past the height are not read", 32, 16, kMapTwoBands, {{0, 255}}},
      {"a buffer of one byte leaves the grid clear", 64, 32, {7}, {}},
      {"no buffer leaves the grid clear", 64, 32, {}, {}},
      {"a band header cut in half ends the bands", 32, 32, {2, 0, 0, 255, 2}, {{0, 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled with 80 words, more than the 64 of the largest case, so the decoder has to shrink the
    // array as well as overwrite what it held.
    Array<uint32_t> bits;
    for (int i = 0; i < 80; ++i) bits.Add(0xA5A5A5A5u);  // what a previous grid left
    // A block of the buffer's own size, so that a read past it is seen.
    std::vector<uint8_t> buffer(c.bytes);
    // An empty buffer is passed as a null pointer with size 0, which the decoder must accept.
    ChCliGridDecode(buffer.empty() ? nullptr : buffer.data(), uint32_t(buffer.size()), c.width, c.height, &bits);
    ASSERT_EQ(bits.Count(), c.width * c.height / 32);
    EXPECT_EQ(MapSetRanges(bits.Data(), bits.Count()), c.set);
  }
}

// The band code of a grid: per band of 16 rows its byte count, then runs
// alternating clear and set from clear, each after the first one shorter by
// 1, each written as 255s and the rest.
std::vector<uint8_t> MapEncode(const std::vector<bool>& cells, uint32_t width, uint32_t height) {
  // Rows past the last whole band of 16 are left out, as height / 16 rounds down.
  std::vector<uint8_t> out;
  const size_t band = size_t{width} * 16;
  for (uint32_t b = 0; b < height / 16; ++b) {
    std::vector<uint8_t> runs;
    // Each band starts again from clear. A band whose first cell is set therefore opens with a run
    // of length 0.
    bool value = false, first = true;
    size_t k = band * b;
    while (k < band * (b + 1)) {
      size_t n = 0;
      while (k < band * (b + 1) && cells[k] == value) ++n, ++k;
      // This cannot wrap below 0: a later run starts at a cell that ended the one before it, so it
      // holds at least that cell. Just the first run of a band can be empty.
      if (!first) --n;  // a later run is at least 1 long
      // A byte of 255 means that the run goes on, so a rest is written even when it is 0: 255
      // becomes 255, 0 and 520 becomes 255, 255, 10.
      for (; n >= 255; n -= 255) runs.push_back(255);
      runs.push_back(uint8_t(n));
      first = false;
      value = !value;
    }
    // The length goes out as 16 bits, low byte first, so a band's runs must take fewer than 65536
    // bytes. The widest grid encoded here has 4096 cells in a band, which stays well below that.
    out.push_back(uint8_t(runs.size()));
    out.push_back(uint8_t(runs.size() >> 8));
    out.insert(out.end(), runs.begin(), runs.end());
  }
  return out;
}

// A fuzz input: width, height and size, the words per data message, the buffer.
std::vector<uint8_t> MapFuzzInput(uint32_t width, uint32_t height, uint32_t size, uint8_t piece,
                                  const std::vector<uint8_t>& buffer) {
  // The layout is 13 bytes of head, three words with the low byte first and the piece byte, and
  // then the coded buffer up to the end.
  std::vector<uint8_t> in;
  for (uint32_t w : {width, height, size})
    for (int i = 0; i < 4; ++i) in.push_back(uint8_t(w >> (8 * i)));
  in.push_back(piece);
  in.insert(in.end(), buffer.begin(), buffer.end());
  return in;
}

// Grids of random runs, encoded, decode to themselves; they seed the fuzzer.
TEST(ChCliGridDecodeTest, EncodedGridsDecodeToThemselves) {
  // A fixed start value gives the same grids on each run, which the seed comparison at the end
  // needs. The draws are reduced with % because the standard library's distributions may differ
  // between implementations, while this generator's numbers are fixed by the standard.
  std::mt19937 random(206);
  std::vector<FuzzSeed> seeds = {{"two-bands", MapFuzzInput(64, 32, 8, 1, kMapTwoBands)}};
  // 96 x 40 is the size with rows left over: two bands cover 32 rows and the last 8 are not coded.
  const uint32_t sizes[][2] = {{32, 16}, {64, 48}, {96, 40}, {256, 64}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(width);
    std::vector<bool> cells(size_t{width} * height);
    for (size_t k = 0; k < cells.size();) {
      const bool value = random() % 2;
      // Runs are 1 to 600 cells long, so some need more than one byte. Two draws in a row may pick
      // the same value and then form one longer run.
      for (size_t n = 1 + random() % 600; n > 0 && k < cells.size(); --n) cells[k++] = value;
    }
    const std::vector<uint8_t> coded = MapEncode(cells, width, height);
    Array<uint32_t> bits;
    ChCliGridDecode(coded.data(), uint32_t(coded.size()), width, height, &bits);
    ASSERT_EQ(bits.Count(), width * height / 32);
    // Rows past the last whole band are not coded: they stay clear.
    const size_t coded16 = size_t{width} * (height / 16 * 16);
    // Wrong cells are counted and checked once, so that a broken decoder gives one failure per
    // grid instead of thousands.
    size_t wrong = 0;
    for (size_t k = 0; k < cells.size(); ++k)
      wrong += (k < coded16 && cells[k]) != bool(bits[uint32_t(k / 32)] >> (k % 32) & 1);
    EXPECT_EQ(wrong, 0u);
    // The piece byte is drawn from the same generator as the cells. Adding, removing or moving a
    // draw changes the grids that follow and with them the seeds.
    seeds.push_back({"random-" + std::to_string(width) + "x" + std::to_string(height),
                     MapFuzzInput(width, height, uint32_t(coded.size()), uint8_t(random() % 64), coded)});
  }
  ExpectFuzzSeedsCurrent("MapCellGrid", seeds);
}

// 139 announces, 138s fill; the grid is decoded once the size is reached.
TEST_F(ChCliMapInfoTest, GridDownloadDecodesOnceComplete) {
  std::vector<uint8_t> coded = kMapTwoBands;
  coded.push_back(0xEE);  // a byte past the bands: the size counts it
  coded.push_back(0xEE);
  // The announced size is 10 bytes: eight of bands and two extra. The pieces bring 4, 4 and 4, so
  // the size is reached in the middle of the third.
  Begin(64, 32, uint32_t(coded.size()));
  Data({coded.begin(), coded.begin() + 4});
  Data({coded.begin() + 4, coded.begin() + 8});
  EXPECT_EQ(ChCliGetMapCellBits().count, 0u) << "nothing decoded before the size is reached";
  Data({0xEE, 0xEE, 0x11, 0x22});  // only two of its bytes are the grid's
  uint32_t w = 0, h = 0;
  ChCliGetMapCellGridSize(&w, &h);
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(h, 32u);
  EXPECT_EQ(GridRanges(), (MapRanges{{0, 255}, {1024, 1279}}));
  // Capacity is checked rather than count, because an emptied array could still hold its memory.
  EXPECT_EQ(ctx->grid.bytes.Capacity(), 0u) << "the buffer is freed";

  // Data past the size is dropped.
  Data({4, 0, 255, 255});
  EXPECT_EQ(log.Count("ChCliGridData"), 1u);
  EXPECT_EQ(GridRanges(), (MapRanges{{0, 255}, {1024, 1279}}));

  // A size of 0 clears the grid at once.
  Begin(32, 16, 0);
  ChCliGetMapCellGridSize(&w, &h);
  EXPECT_EQ(w, 32u);
  // 32 x 16 cells at 32 to a word make 16 words, present but clear.
  EXPECT_EQ(ChCliGetMapCellBits().count, 16u);
  EXPECT_TRUE(GridRanges().empty());
}

TEST_F(ChCliMapInfoTest, GridAnnouncementsPastTheBoundsAreRefused) {
  // Leaves a clear grid of 64 words, against which each refused row is checked for not having
  // touched it.
  Begin(64, 32, 0);
  struct Refused {
    const char* name;
    uint32_t width, height, size;
  };
  // The third row is there for the multiplication: 2^31 * 2^4 is 2^35, which becomes 0 in 32 bits
  // and would then look like an empty grid within the bounds.
  const Refused rows[] = {
      {"width not a multiple of 32", 40, 16, 8},
      {"2^25 cells", 1u << 13, 1u << 12, 8},
      {"width x height past 32 bits", 1u << 31, 1u << 4, 8},
      {"8 MiB", 64, 32, 8u << 20},
  };
  for (const Refused& r : rows) {
    SCOPED_TRACE(r.name);
    const size_t before = log.Count("ChCliGridBegin");
    Begin(r.width, r.height, r.size);
    EXPECT_EQ(log.Count("ChCliGridBegin") - before, 1u);
    // Its data is ignored, quietly, until the next announcement.
    Data(kMapTwoBands);
    EXPECT_EQ(log.Count("ChCliGridData"), 0u);
    EXPECT_EQ(ChCliGetMapCellBits().count, 64u) << "the last grid stays";
    EXPECT_TRUE(GridRanges().empty());
    EXPECT_EQ(ctx->grid.bytes.Capacity(), 0u);
  }
  // A refusal lasts until an announcement within the bounds, which must start a full download
  // again.
  Begin(64, 32, uint32_t(kMapTwoBands.size()));
  Data(kMapTwoBands);
  EXPECT_EQ(GridRanges().size(), 2u) << "the next announcement is taken";
}

TEST_F(ChCliMapInfoTest, UncoveringSetsTheCellAndItsNeighboursInsideTheGrid) {
  Send(140, {{1, "0"}, {2, "0"}});
  EXPECT_TRUE(events.Of<GameEvtCharMapCellsUncovered>().empty()) << "no grid yet";
  struct Case {
    const char* name;
    uint32_t x, y;
    std::vector<std::pair<uint32_t, uint32_t>> cells;  // (column, row)
  };
  // Both outside rows would hit something if unchecked. Column 64 of row 0 has the same bit number
  // as column 0 of row 1, and row 4000000000 times the width wraps around in 32 bits. The cells
  // are listed row by row, because the comparison below depends on that order.
  const std::vector<Case> cases = {
      {"origin", 0, 0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {"far corner", 63, 31, {{62, 30}, {63, 30}, {62, 31}, {63, 31}}},
      {"inside", 5, 7, {{4, 6}, {5, 6}, {6, 6}, {4, 7}, {5, 7}, {6, 7}, {4, 8}, {5, 8}, {6, 8}}},
      {"a column outside", 64, 0, {}},
      {"a row outside", 0, 4000000000u, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Size 0 gives each case a fresh clear grid without any data message.
    Begin(64, 32, 0);
    events.Take();
    Send(140, {{1, std::to_string(c.x)}, {2, std::to_string(c.y)}});
    MapRanges want;
    for (auto [x, y] : c.cells) want.push_back({y * 64 + x, y * 64 + x});
    MapRanges got;
    // Joined ranges are split into single bits to match the wanted list: at the origin {0, 1} and
    // {64, 65} become 0, 1, 64 and 65.
    for (auto [a, b] : GridRanges())
      for (uint32_t k = a; k <= b; ++k) got.push_back({k, k});
    EXPECT_EQ(got, want);
    EXPECT_EQ(events.Of<GameEvtCharMapCellsUncovered>().size(), c.cells.empty() ? 0u : 1u);
  }
  // One line for each of the two cells outside the grid; the 140 sent before there was a grid adds
  // none.
  EXPECT_EQ(log.Count("ChCliGridUncover"), 2u);
  // Five cells from column 60 would reach column 64, one past the last. The next call shows that
  // an empty run is not allowed either.
  EXPECT_XQ_ASSERT(ChCliGridSetRun(60, 0, 5), "outside the grid");
  EXPECT_XQ_ASSERT(ChCliGridSetRun(0, 0, 0), "outside the grid");
}

TEST_F(ChCliMapInfoTest, MarkersChangeOnlyTheirOwnEntries) {
  // Field 1 is the number that also picks the table entry, field 2 the point, 3 its plane, 4 the
  // kind, 5 and 6 the two values and 7 the name.
  Send(141, {{1, "5"}, {2, MapFloat(1.5f)}, {3, "2"}, {4, "7"}, {5, "8"}, {6, "9"}, {7, "\"Gate\""}});
  Send(141, {{1, "2"}, {2, MapFloat(4.0f)}});
  // Events come in the order of the messages, while the iteration below goes by entry and gives 2
  // before 5.
  EXPECT_EQ(MarkerEvents(), (std::vector<uint32_t>{5, 2}));
  ChCliMarkerInfo m;
  ASSERT_EQ(ChCliGetMarker(5, &m), 1);
  EXPECT_EQ(m.number, 5u);
  EXPECT_EQ(m.point.x, 1.5f);
  EXPECT_EQ(m.point.plane, 2u);
  EXPECT_EQ(m.kind, 7u);
  EXPECT_EQ(m.valueA, 8u);
  EXPECT_EQ(m.valueB, 9u);
  EXPECT_EQ(std::u16string(m.name), u"Gate");
  EXPECT_EQ(ChCliGetMarker(3, &m), 0);
  // The same m held marker 5 just before, so this shows that a failed lookup clears the caller's
  // record.
  EXPECT_EQ(m.number + m.kind, 0u);
  EXPECT_EQ(ChCliGetMarker(99, &m), 0);

  // The iteration skips the empty entries.
  std::vector<uint32_t> seen;
  uint32_t cursor = 0;
  while (ChCliNextMarker(&cursor, &m)) seen.push_back(m.number);
  EXPECT_EQ(seen, (std::vector<uint32_t>{2, 5}));

  // 143 for an entry that holds another number, 144 and 145 past the table,
  // and 141 past the numbers the table takes change nothing.
  events.Take();
  // Marker 5 made the table six entries long. Entry 3 lies inside it but is empty, and 9 lies past
  // its end.
  Send(143, {{1, "3"}});
  Send(144, {{1, "9"}, {2, "1"}});
  Send(145, {{1, "9"}, {2, "1"}});
  Send(141, {{1, "65536"}});
  EXPECT_TRUE(events.Events().empty());
  EXPECT_EQ(log.Count("ChCliMarkerSet"), 1u);
  // Still six: the refused number 65536 must not have made the table grow.
  EXPECT_EQ(ctx->markers.Count(), 6u);

  Send(144, {{1, "5"}, {2, "3"}});
  Send(145, {{1, "5"}, {2, "44"}});
  ASSERT_EQ(ChCliGetMarker(5, &m), 1);
  EXPECT_EQ(m.kind, 3u);
  EXPECT_EQ(m.valueB, 44u);
  Send(143, {{1, "5"}});
  EXPECT_EQ(ChCliGetMarker(5, &m), 0);
  // One event each for 144, 145 and 143; those of the first two 141s went with the Take above.
  EXPECT_EQ(MarkerEvents(), (std::vector<uint32_t>{5, 5, 5}));
}

TEST_F(ChCliMapInfoTest, WaypointAndCompassNotices) {
  Send(103, {{1, MapFloat(-3.0f)}, {2, "4"}});
  AgPos w;
  ChCliGetWaypoint(&w);
  EXPECT_EQ(w.x, -3.0f);
  EXPECT_EQ(w.plane, 4u);
  auto way = events.Of<GameEvtCharWaypointSet>();
  ASSERT_EQ(way.size(), 1u);
  EXPECT_EQ(way[0]->RecordAs<GameEvtCharWaypointSet>()->plane, 4u);

  // Each word is split into two signed 16-bit halves. 0xFFFE0003 gives low 3 and high -2, and
  // 0x0000FFFF gives low -1 and high 0.
  Send(146, {{1, "3"}, {2, "9"}, {4, MapHexWords({0xFFFE0003u, 0x0000FFFFu})}});
  auto notice = events.Of<GameEvtCharCompassNotice>();
  ASSERT_EQ(notice.size(), 1u);
  const auto* r = notice[0]->RecordAs<GameEvtCharCompassNotice>();
  EXPECT_EQ(r->first, 3u);
  EXPECT_EQ(r->second, 9u);
  ASSERT_EQ(r->count, 2u);
  EXPECT_EQ(r->pairs[0].low, 3);
  EXPECT_EQ(r->pairs[0].high, -2);
  EXPECT_EQ(r->pairs[1].low, -1);
  EXPECT_EQ(r->pairs[1].high, 0);

  // The same split on a single word: 0xFFFF is -1, and 0x8000 is the smallest 16-bit value,
  // -32768.
  Send(147, {{1, std::to_string(0x8000FFFFu)}, {2, "6"}});
  auto notice2 = events.Of<GameEvtCharCompassNotice2>();
  ASSERT_EQ(notice2.size(), 1u);
  const auto* r2 = notice2[0]->RecordAs<GameEvtCharCompassNotice2>();
  EXPECT_EQ(r2->low, -1);
  EXPECT_EQ(r2->high, -32768);
  EXPECT_EQ(r2->second, 6u);
}

TEST_F(ChCliMapInfoTest, ProgressSetsFollowTheirMessages) {
  // Copies a set with its length, so that the checks also see whether a set grew or shrank.
  auto words = [](ChCliBits b) { return std::vector<uint32_t>(b.words, b.words + b.count); };
  // Field 8 is left out, so the set it would fill, C, comes out empty.
  Send(149, {{2, MapHexWords({1})}, {4, MapHexWords({2, 0, 0x10})}, {6, MapHexWords({4})}, {10, MapHexWords({5})}});
  EXPECT_EQ(words(ChCliGetBitSetB()), std::vector<uint32_t>{1});
  EXPECT_EQ(words(ChCliGetProgressBitsP2()), (std::vector<uint32_t>{2, 0, 0x10}));
  EXPECT_EQ(words(ChCliGetBitSetA()), std::vector<uint32_t>{4});
  EXPECT_TRUE(words(ChCliGetBitSetC()).empty());
  EXPECT_EQ(words(ChCliGetProgressBitsP5()), std::vector<uint32_t>{5});
  // A pair test adds 2 for a bit in the pair's first set and 1 for a bit in its second. Pair A is
  // B and P2: bit 0 is in B alone and gives 2, bit 1 is in P2 alone and gives 1. Pair B is A and
  // C, where bit 2 is in A alone.
  EXPECT_EQ(ChCliTestBitPairA(0), 2u);
  EXPECT_EQ(ChCliTestBitPairA(1), 1u);
  EXPECT_EQ(ChCliTestBitPairB(2), 2u);
  EXPECT_EQ(ChCliTestBitPairA(5000), 0u) << "past a set's end reads clear";

  // Clearing the only set bit of P2's last word shrinks P2 to its last non-zero word.
  Send(150, {{1, "68"}, {2, "1"}});
  // Bit 68 is bit 4 of word 2. The value 1 has bit 0 set and bit 1 clear, so 68 is set in B, which
  // grows to three words, and cleared in P2.
  EXPECT_EQ(words(ChCliGetProgressBitsP2()), std::vector<uint32_t>{2});
  EXPECT_EQ(words(ChCliGetBitSetB()), (std::vector<uint32_t>{1, 0, 0x10}));
  // Bit 2 picks P3 and P4; a clear outside the set does nothing.
  Send(150, {{1, "33"}, {2, "6"}});
  // The value 6 has bits 1 and 2 set: bit 2 picks the second pair, bit 0 being clear clears 33 in
  // A, and bit 1 sets it in C. 33 is bit 1 of word 1, hence {0, 2}.
  EXPECT_EQ(words(ChCliGetBitSetA()), std::vector<uint32_t>{4});
  EXPECT_EQ(words(ChCliGetBitSetC()), (std::vector<uint32_t>{0, 2}));
  EXPECT_EQ(ChCliTestBitPairB(33), 1u);
  // One event for 149 and one for each 150, including the one that cleared a bit its set did not
  // have.
  EXPECT_EQ(events.Of<GameEvtCharProgressPairs>().size(), 3u);

  Send(154, {{1, "40"}, {2, "7"}});
  // Bit 40 is bit 8 of word 1, so P5 grows by a word. The 7 goes into the event and not into the
  // set.
  EXPECT_EQ(words(ChCliGetProgressBitsP5()), (std::vector<uint32_t>{5, 1u << 8}));
  auto p5 = events.Of<GameEvtCharProgressP5>();
  ASSERT_EQ(p5.size(), 1u);
  EXPECT_EQ(p5[0]->RecordAs<GameEvtCharProgressP5>()->map, 40u);
  EXPECT_EQ(p5[0]->RecordAs<GameEvtCharProgressP5>()->value, 7u);

  Send(251, {{2, MapHexWords({8, 8})}});
  Send(252, {{1, "1"}, {2, "11"}, {3, "12"}});
  // 252 sets bit 1 in the first word that 251 brought, 8 | 2 = 10, and leaves the second word as
  // it was.
  EXPECT_EQ(words(ChCliGetProgressBitsP6()), (std::vector<uint32_t>{10, 8}));
  auto p6 = events.Of<GameEvtCharProgressP6>();
  ASSERT_EQ(p6.size(), 1u);
  const auto* list = p6[0]->RecordAs<GameEvtCharProgressP6>();
  EXPECT_EQ(list->zero, 0u);
  ASSERT_EQ(list->n, 1u);
  EXPECT_EQ(list->item->four, 4u);
  EXPECT_EQ(list->item->a, 11u);
  EXPECT_EQ(list->item->b, 0u);
  EXPECT_EQ(list->item->c, 12u);
}

TEST_F(ChCliMapInfoTest, LocationTagsAreHandedOverThenEmptied) {
  for (uint32_t i = 1; i <= 3; ++i)
    Send(153, {{1, std::to_string(i)}, {2, std::to_string(10 * i)}, {3, "0"}, {4, std::to_string(100 + i)}});
  Send(152, {{1, "9"}, {2, "\"Here\""}});
  Send(152, {{1, "1"}});
  // Both records are read after the second 152, so the first one must still have its three tags
  // although the live list is empty by then.
  auto got = events.Of<GameEvtCharLocationTags>();
  ASSERT_EQ(got.size(), 2u);
  const auto* r = got[0]->RecordAs<GameEvtCharLocationTags>();
  EXPECT_EQ(std::u16string(r->text), u"Here");
  EXPECT_EQ(r->value, 9u);
  ASSERT_EQ(r->count, 3u);
  EXPECT_EQ(r->tags[2].kind, 3u);
  EXPECT_EQ(r->tags[2].a, 30u);
  EXPECT_EQ(r->tags[2].c, 103u);
  const auto* empty = got[1]->RecordAs<GameEvtCharLocationTags>();
  EXPECT_EQ(empty->count, 0u);
  EXPECT_EQ(empty->tags, nullptr);

  // Past the bound the tags are dropped with one log line, until the next delivery.
  for (uint32_t i = 0; i < CH_CLI_LOCATION_TAGS_MAX + 5; ++i) Send(153, {{1, "1"}});
  // Five tags are over the bound, yet one line is logged for all of them.
  EXPECT_EQ(log.Count("ChCliLocationTagAdd"), 1u);
  Send(152, {{1, "1"}});
  EXPECT_EQ(events.Of<GameEvtCharLocationTags>().back()->RecordAs<GameEvtCharLocationTags>()->count,
            CH_CLI_LOCATION_TAGS_MAX);
}

// What the sound system was asked to play: the cache's instance factory is
// wrapped while a test looks.
struct MapSoundAsked {
  std::u16string name;
  uint32_t flags;
  SndVoiceDesc voice;
};
// The factory hook is a plain function pointer, so the wrapper cannot capture the test's locals
// and reaches them through these two globals. They are set while the wrapper is in place.
std::vector<MapSoundAsked>* g_mapSoundsAsked = nullptr;
SndCacheUser* (*g_mapSoundsFactory)(SndCacheEntry*, CSoundHandle*, const SndPlayDesc*, uint32_t) = nullptr;

// 169 plays the file at the map's altitude under the point; the reset
// closes it and keeps what the account holds across maps.
TEST_F(ChCliMapInfoTest, PointSoundsPlayAtTheAltitudeAndEndWithTheMap) {
  sound.Start();
  std::vector<MapSoundAsked> asked;
  g_mapSoundsAsked = &asked;
  // The real factory has to be saved before the hook is replaced, or the wrapper would end up
  // calling itself.
  g_mapSoundsFactory = SndGetCacheHooks()->createInstance;
  SndGetCacheHooks()->createInstance = [](SndCacheEntry* e, CSoundHandle* h, const SndPlayDesc* d, uint32_t flags) {
    g_mapSoundsAsked->push_back({std::u16string(e->Name()), flags, d->voice});
    // Passes the request on, so that a real sound is made; the pointSounds check and the reset
    // further down need it.
    return g_mapSoundsFactory(e, h, d, flags);
  };
  world.map.altitude = -7.5f;
  Send(169, {{1, MapFloat(12.0f)}, {2, "1"}, {3, "258"}});
  // Put back right after the message and before the first ASSERT: a failed one leaves the test,
  // and the hook would go on pointing to a vector that no longer exists.
  SndGetCacheHooks()->createInstance = g_mapSoundsFactory;
  g_mapSoundsAsked = nullptr;

  std::vector<MsgRecordedCall> alt;
  for (const MsgRecordedCall& call : world.map.calls.list)
    if (call.op == "MapGetAltitude") alt.push_back(call);
  ASSERT_EQ(alt.size(), 1u);
  // Argument 0 is the point's x and argument 2 its plane, recorded as a float.
  EXPECT_EQ(alt[0].args[0].f, 12.0f);
  EXPECT_EQ(alt[0].args[2].f, 1.0f);
  ASSERT_EQ(asked.size(), 1u);
  wchar name[FILE_NAME_CHARS];
  // The message names the file by its number, but the cache is asked by name, so 258 is turned
  // into a name in the same way for the comparison.
  FileIdToName(258, name);
  EXPECT_EQ(asked[0].name, std::u16string(name));
  EXPECT_EQ(asked[0].voice.position.x, 12.0f);
  EXPECT_EQ(asked[0].voice.position.y, 0.0f);
  EXPECT_EQ(asked[0].voice.position.z, -7.5f);
  // The mask keeps the category, the 3D flag and the own-scale flag, so other flags may change
  // without failing this. The wanted value leaves out own scale.
  EXPECT_EQ(asked[0].flags & (SND_PLAY_CATEGORY_MASK | SND_PLAY_3D | SND_PLAY_OWN_SCALE), 1u | SND_PLAY_3D)
      << "category 1, 3D, the default distance scale";
  ASSERT_EQ(ctx->pointSounds.Count(), 1u);

  // Puts something into each place the reset is checked for: the quest bits, the progress sets,
  // the grid, a marker and a location tag.
  Send(74, {{1, "3"}});
  Send(150, {{1, "2"}, {2, "3"}});
  Send(252, {{1, "1"}, {2, "0"}, {3, "0"}});
  Send(139, {{1, "32"}, {2, "16"}, {3, "0"}});
  Send(141, {{1, "4"}});
  Send(153, {{1, "1"}});
  ChCliReset();
  // Point sounds, markers and location tags end with the map, while the bit sets and the map-cell
  // grid stay.
  EXPECT_EQ(ctx->pointSounds.Count(), 0u);
  EXPECT_EQ(ChCliGetQuestDoneBits().count, 1u);
  // 150 with the value 3 set bit 2 in both sets of the pair, so the test gives 2 + 1.
  EXPECT_EQ(ChCliTestBitPairA(2), 3u);
  EXPECT_EQ(ChCliGetProgressBitsP6().count, 1u);
  EXPECT_EQ(ChCliGetMapCellBits().count, 16u);
  ChCliMarkerInfo m;
  EXPECT_EQ(ChCliGetMarker(4, &m), 0);
  EXPECT_EQ(ctx->locationTags.Count(), 0u);
}

}  // namespace

namespace {

// A session of the quest and map messages, refusals among them, for the
// game session's fuzz target.
TEST_F(ChCliMapInfoTest, GameSessionSeeds) {
  // The order matters, as many messages need what earlier ones made. The refusals include an
  // unknown quest 99, a column of 300 in a grid 64 wide, a grid width of 40 and marker number
  // 70000. The two 138s after the first 139 bring its 8 bytes exactly, so the third is data past
  // the size.
  const std::vector<std::pair<uint32_t, MapFields>> session = {
      {73, {{1, "5"}, {2, MapFloat(1.0f)}, {4, "3"}, {6, "\"Q\""}}},
      {80, {{1, "6"}, {3, "\"R\""}}},
      {80, {{1, "7"}, {2, "1"}}},
      {76, {{1, "5"}, {2, "\"a\""}, {3, "\"b\""}}},
      {84, {{1, "5"}, {2, "\"c\""}}},
      {77, {{1, "6"}, {2, MapFloat(2.0f)}, {4, "4"}}},
      {81, {{1, "5"}, {2, MapFloat(3.0f)}, {4, "4"}}},
      {83, {{1, "6"}, {2, MapFloat(4.0f)}, {4, "4"}}},
      {76, {{1, "99"}, {2, "\"a\""}}},
      {74, {{1, "5"}}},
      {74, {{1, "4000000000"}}},
      {75, {{2, MapHexWords({1, 2})}}},
      {82, {{1, "6"}}},
      {188, {{1, "2"}, {2, "1"}, {3, "\"m\""}}},
      {189, {{1, "2"}}},
      {190, {{1, "2"}, {2, "\"n\""}}},
      {139, {{1, "64"}, {2, "32"}, {3, "8"}}},
      {138, {{2, MapHex({2, 0, 0, 255})}}},
      {138, {{2, MapHex({2, 0, 0, 255})}}},
      {138, {{2, MapHex({1, 2, 3, 4})}}},
      {140, {{1, "3"}, {2, "4"}}},
      {140, {{1, "300"}, {2, "4"}}},
      {139, {{1, "40"}, {2, "16"}, {3, "8"}}},
      {138, {{2, MapHex({2, 0, 0, 255})}}},
      {141, {{1, "3"}, {2, MapFloat(5.0f)}, {7, "\"M\""}}},
      {141, {{1, "70000"}}},
      {143, {{1, "2"}}},
      {144, {{1, "3"}, {2, "1"}}},
      {145, {{1, "3"}, {2, "2"}}},
      {143, {{1, "3"}}},
      {103, {{1, MapFloat(6.0f)}, {2, "1"}}},
      {146, {{1, "1"}, {2, "2"}, {4, MapHexWords({0xFFFF0001u})}}},
      {147, {{1, "3"}, {2, "4"}}},
      {149, {{2, MapHexWords({1})}, {4, MapHexWords({2})}}},
      {150, {{1, "40"}, {2, "5"}}},
      {150, {{1, "40"}, {2, "0"}}},
      {153, {{1, "1"}, {2, "2"}}},
      {152, {{1, "1"}, {2, "\"t\""}}},
      {154, {{1, "9"}, {2, "1"}}},
      {251, {{2, MapHexWords({4})}}},
      {252, {{1, "7"}, {2, "1"}, {3, "2"}}},
      {169, {{1, MapFloat(7.0f)}, {3, "258"}}},
  };
  std::vector<std::vector<uint8_t>> records;
  for (const auto& [id, fields] : session) {
    // Each message is run through the client and also kept as record bytes built from the same
    // table, so the seeds hold the session that was checked here.
    Send(id, fields);
    records.push_back(wsseeds::Record(rig.table, id, fields));
  }
  EXPECT_EQ(ChCliGetQuestDoneBits().count, 2u);
  // 64 words is the 64 x 32 grid: the refused announcement of width 40 and its data have not
  // replaced it.
  EXPECT_EQ(ChCliGetMapCellBits().count, 64u);
  const std::vector<uint8_t> stream = wsseeds::Stream(rig.table, records);
  ASSERT_FALSE(stream.empty());
  // The same session is given twice, once whole and once cut, so that the fuzz target also starts
  // from a stream that breaks off.
  ExpectFuzzSeedsCurrent("GameSession", {{"character-quests-maps", wsseeds::Whole(stream)},
                                         {"character-quests-maps-cut", wsseeds::Cut(stream)}});
}

}  // namespace
